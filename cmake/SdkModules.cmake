# Each subsystem of the SDK is a static library of its own (position
# independent) that names the modules it builds on; the shared library
# SDKVarnokDLL takes every module whole, and a test links just the module it
# covers, which brings what that module needs.
include(${CMAKE_CURRENT_LIST_DIR}/SdkWarnings.cmake)

# sdk_module(<target> SOURCES <files>... [DEPENDS <modules>...])
function(sdk_module target)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    add_library(${target} STATIC ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    # Code built into the SDK, or linked with its modules in a test, sees the
    # sd... functions as its own, not as imports from the DLL.
    target_compile_definitions(${target} PUBLIC SDK_BUILDING_LIBRARY)
    target_compile_options(${target} PRIVATE ${SDK_COMPILE_WARNINGS})
    if(ARG_DEPENDS)
        target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
    endif()
    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    set_property(GLOBAL APPEND PROPERTY SDK_MODULE_TARGETS ${target})
endfunction()

# The shared library: every module whole, the platform sleep, the driver.
function(sdk_add_shared_library)
    get_property(modules GLOBAL PROPERTY SDK_MODULE_TARGETS)
    # The platform sleep is the one part that only the shipped library takes
    # (tests and tools bring a sleep of their own).
    add_library(SDKVarnokDLL SHARED $<TARGET_OBJECTS:sdk_thread_sleep>)
    # Modules are declared after the ones they build on: linked in the reverse
    # order, each comes once, after everything that uses it, and whole.
    list(REVERSE modules)
    target_link_libraries(SDKVarnokDLL PRIVATE ${modules})
    foreach(module IN LISTS modules)
        set_property(TARGET SDKVarnokDLL PROPERTY LINK_LIBRARY_OVERRIDE_${module} WHOLE_ARCHIVE)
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
            ${SDK_NO_UNDEFINED_FLAG})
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
    sdk_warnings(${target})
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
endfunction()
