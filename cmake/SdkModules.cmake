# Each subsystem of the SDK is a static library of its own (position
# independent) that names the modules it builds on; the shared library
# SDKVarnokDLL takes the modules that sdk/CMakeLists.txt lists, each whole, and
# a test links just the module it covers, which brings what that module needs.
include(${CMAKE_CURRENT_LIST_DIR}/SdkWarnings.cmake)

include(${CMAKE_CURRENT_LIST_DIR}/SdkCLibrary.cmake)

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
    if(CMAKE_CROSSCOMPILING)
        # Under an emulator every process starts the emulator first (about a
        # second under Wine, more than most tests take): one test per
        # executable, or per filter, runs its cases in one process.
        set(name ${target})
        set(command ${target})
        if(ARG_FILTER)
            set(name ${target}/${part})
            list(APPEND command "--gtest_filter=${ARG_FILTER}")
        endif()
        add_test(NAME ${name} COMMAND ${command})
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" ${ARG_PROPERTIES})
        return()
    endif()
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
