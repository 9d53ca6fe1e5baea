# Each subsystem of the SDK is an object library; the shared library
# SDKVarnokDLL is assembled from all of them, and the tests link the ones they
# need against the scripted fake driver.

# 32-bit Windows decorates __stdcall names with their argument bytes
# (_sdSearchDevice@4): there the definition files are the .x86.def ones, which
# list the decorated names. The SDK is linked with --kill-at so that it exports
# the plain names; the driver's operations carry no names at all.
set(SDK_DEF_SUFFIX "")
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(SDK_DEF_SUFFIX ".x86")
endif()

# No SDK function may keep a stack frame above 64 KiB: applications call from
# threads with small stacks. GCC and Clang spell the error form differently.
set(SDK_COMPILE_WARNINGS -Wall -Wextra -Wframe-larger-than=65536)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    list(APPEND SDK_COMPILE_WARNINGS -Werror=frame-larger-than)
else()
    list(APPEND SDK_COMPILE_WARNINGS -Werror=frame-larger-than=65536)
endif()
if(SDK_WARNINGS_AS_ERRORS)
    list(APPEND SDK_COMPILE_WARNINGS -Werror)
endif()

# sdk_module(<target> <sources>...): one SDK subsystem, compiled for the shared
# library (hidden symbols, exports marked in sdk_api.h).
function(sdk_module target)
    add_library(${target} OBJECT ${ARGN})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_definitions(${target} PRIVATE SDK_BUILDING_LIBRARY)
    target_compile_options(${target} PRIVATE ${SDK_COMPILE_WARNINGS})
    set_target_properties(${target} PROPERTIES
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    set_property(GLOBAL APPEND PROPERTY SDK_MODULE_TARGETS ${target})
endfunction()

function(sdk_add_shared_library)
    get_property(modules GLOBAL PROPERTY SDK_MODULE_TARGETS)
    add_library(SDKVarnokDLL SHARED)
    foreach(module IN LISTS modules)
        target_sources(SDKVarnokDLL PRIVATE $<TARGET_OBJECTS:${module}>)
    endforeach()
    target_include_directories(SDKVarnokDLL PUBLIC
        $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/sdk>
        $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/SDKVarnokDLL>)
    if(WIN32)
        # By ordinal, through the import library made from DSOVarnokUSB.def; the
        # driver DLL is still built first so that it stands beside the SDK.
        target_link_libraries(SDKVarnokDLL PRIVATE sdk_driver_import)
        add_dependencies(SDKVarnokDLL DSOVarnokUSB)
    else()
        target_link_libraries(SDKVarnokDLL PRIVATE DSOVarnokUSB)
    endif()
    set_target_properties(SDKVarnokDLL PROPERTIES
        VERSION ${PROJECT_VERSION}
        SOVERSION ${PROJECT_VERSION_MAJOR}
        INSTALL_RPATH "$ORIGIN"
        PUBLIC_HEADER ${PROJECT_SOURCE_DIR}/sdk/sdk_api.h)
    if(WIN32)
        target_sources(SDKVarnokDLL PRIVATE ${PROJECT_SOURCE_DIR}/sdk/SDKVarnokDLL${SDK_DEF_SUFFIX}.def)
        if(SDK_DEF_SUFFIX)
            # The linker's own import library would carry the plain names,
            # which no 32-bit caller of a __stdcall function asks for: it is
            # replaced by one that maps _sdSearchDevice@4 onto sdSearchDevice.
            target_link_options(SDKVarnokDLL PRIVATE -Wl,--kill-at)
            add_custom_command(TARGET SDKVarnokDLL POST_BUILD
                COMMAND ${SDK_MINGW_DLLTOOL}
                    --input-def ${PROJECT_SOURCE_DIR}/sdk/SDKVarnokDLL.x86.def
                    --dllname SDKVarnokDLL.dll --kill-at
                    --output-lib $<TARGET_LINKER_FILE:SDKVarnokDLL>
                VERBATIM)
        endif()
    else()
        # Only the sd... exports leave the library.
        target_link_options(SDKVarnokDLL PRIVATE
            -Wl,--version-script=${PROJECT_SOURCE_DIR}/sdk/SDKVarnokDLL.map
            -Wl,--no-undefined)
        set_property(TARGET SDKVarnokDLL APPEND PROPERTY
            LINK_DEPENDS ${PROJECT_SOURCE_DIR}/sdk/SDKVarnokDLL.map)
    endif()
endfunction()

# sdk_add_test(<target> SOURCES <files>... LIBS <targets>...): a GoogleTest
# executable registered with CTest.
function(sdk_add_test target)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
endfunction()
