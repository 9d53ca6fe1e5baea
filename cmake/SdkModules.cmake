# Each subsystem of the SDK is a static library of its own (position
# independent) that names the modules it builds on; the shared library
# SDKVarnokDLL takes every module whole, and a test links just the module it
# covers, which brings what that module needs.
include(${CMAKE_CURRENT_LIST_DIR}/SdkWarnings.cmake)

# 32-bit Windows decorates __stdcall names with their argument bytes
# (_sdSearchDevice@4): there the definition files are the .x86.def ones, which
# list the decorated names. The SDK is linked with --kill-at so that it exports
# the plain names; the driver's operations carry no names at all.
set(SDK_DEF_SUFFIX "")
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(SDK_DEF_SUFFIX ".x86")
endif()

# sdk_module(<target> SOURCES <files>... [DEPENDS <modules>...])
function(sdk_module target)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    add_library(${target} STATIC ${ARG_SOURCES})
    # The public headers as <SDKVarnokDLL/...>, the modules' own as
    # "acquisition/frame_readout.h", "core/records.h", ...
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/sdk)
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
    # <SDKVarnokDLL/sdk_api.h>; installed, "sdk_api.h" as well.
    target_include_directories(SDKVarnokDLL PUBLIC
        $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
        $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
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
        PUBLIC_HEADER "${PROJECT_SOURCE_DIR}/include/SDKVarnokDLL/sdk_api.h;${PROJECT_SOURCE_DIR}/include/SDKVarnokDLL/sdk_records.h")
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
            ${SDK_NO_UNDEFINED_FLAG})
        set_property(TARGET SDKVarnokDLL APPEND PROPERTY
            LINK_DEPENDS ${PROJECT_SOURCE_DIR}/sdk/SDKVarnokDLL.map)
    endif()
endfunction()

# sdk_add_test(<target> SOURCES <files>... LIBS <targets>... [LABELS <labels>...]
#              [PARTS]): a GoogleTest executable registered with CTest, its
# tests labelled LABELS ("unit;kernels" unless given). With PARTS the caller
# lists its tests part by part with sdk_label_tests() instead.
#
# The labels the scripts and presets select by:
#   unit            a module, library or program part on its own
#   e2e             the shipped libraries against the simulated device
#   kernels         rerun on the plain kernels (scripts/test.sh)
#   vector_kernels  the kernel tests and the end-to-end runs, rerun on each
#                   kernel set under Wine (scripts/test-windows*.sh)
#   threads         the tests that run threads (the tsan preset)
#   build           checks of what the build made: exports, headers, code
#   install         an outside program built against the installed tree
#                   (left out of sanitizer runs)
#   packaging       install, versions and manual page
#   python          the Python package's tests
#   webview         the live view
#   readers         files read back by the real readers (sigrok-cli, h5py)
#   windows, gdi    the Windows build's own tests; GDI against the raster
#   slow            the few that take several seconds
function(sdk_add_test target)
    cmake_parse_arguments(ARG "PARTS" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    # Tests reach every part: "tests/support/...", the public headers, and the
    # SDK's, the companion libraries' and the programs' own headers.
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include
        ${PROJECT_SOURCE_DIR}/sdk ${PROJECT_SOURCE_DIR}/libs ${PROJECT_SOURCE_DIR}/apps)
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    sdk_warnings(${target})
    if(NOT ARG_PARTS)
        if(NOT ARG_LABELS)
            set(ARG_LABELS unit kernels)
        endif()
        sdk_label_tests(${target} LABELS ${ARG_LABELS})
    endif()
endfunction()

# sdk_label_tests(<target> [FILTER <gtest filter>] LABELS <labels>...
#                 [PROPERTIES <name> <value>...]): registers the tests of
# <target> that FILTER selects (all without it), labelled LABELS.
function(sdk_label_tests target)
    cmake_parse_arguments(ARG "" "FILTER" "LABELS;PROPERTIES" ${ARGN})
    set(filter "")
    if(ARG_FILTER)
        set(filter TEST_FILTER ${ARG_FILTER})
    endif()
    set(properties "")
    if(ARG_PROPERTIES)
        set(properties PROPERTIES ${ARG_PROPERTIES})
    endif()
    get_property(part TARGET ${target} PROPERTY SDK_TEST_PARTS)
    if(NOT part)
        set(part 0)
    endif()
    math(EXPR part "${part} + 1")
    set_property(TARGET ${target} PROPERTY SDK_TEST_PARTS ${part})
    set(test_list ${target}_part${part}_TESTS)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 ${filter} TEST_LIST ${test_list}
        ${properties})
    # The discovery script would split a list of labels into separate
    # properties: the labels are set by a script of their own, which CTest
    # runs after the discovery, over the names it found.
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${test_list}_labels.cmake)
    file(WRITE ${script} "foreach(test IN LISTS ${test_list})\n"
        "    set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${ARG_LABELS}\")\n"
        "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
