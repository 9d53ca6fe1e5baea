# Each subsystem of the SDK is an object library; the shared library
# SDKVarnokDLL is assembled from all of them, and the tests link the ones they
# need against the scripted fake driver.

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
        PUBLIC_HEADER "${PROJECT_SOURCE_DIR}/sdk/sdk_api.h;${PROJECT_SOURCE_DIR}/sdk/sdk_records.h")
    if(WIN32)
        target_sources(SDKVarnokDLL PRIVATE ${PROJECT_SOURCE_DIR}/sdk/SDKVarnokDLL.def)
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
