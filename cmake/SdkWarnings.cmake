# Warnings: every target of the tree takes its flags from here. Warnings are
# errors only where we develop (the presets and CI turn SDK_WARNINGS_AS_ERRORS
# on); anyone who builds the project with plain CMake or as a dependency gets
# the warnings without a failed build.
option(SDK_WARNINGS_AS_ERRORS "Treat compiler warnings as errors (on in the presets and CI)" OFF)

set(SDK_WARNING_FLAGS -Wall -Wextra)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 reports -Wrestrict inside std::string's own concatenation at -O2
    # and above (GCC bug 105329), a false positive in code that is not ours.
    list(APPEND SDK_WARNING_FLAGS $<$<COMPILE_LANGUAGE:CXX>:-Wno-restrict>)
endif()
if(SDK_WARNINGS_AS_ERRORS)
    list(APPEND SDK_WARNING_FLAGS -Werror)
endif()

# No SDK function may keep a stack frame above 64 KiB: applications call from
# threads with small stacks. That limit is an error in every build, whatever
# the option above; GCC and Clang spell the error form differently.
set(SDK_COMPILE_WARNINGS ${SDK_WARNING_FLAGS} -Wframe-larger-than=65536)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    list(APPEND SDK_COMPILE_WARNINGS -Werror=frame-larger-than)
else()
    list(APPEND SDK_COMPILE_WARNINGS -Werror=frame-larger-than=65536)
endif()

# Shared libraries must not leave symbols undefined, but under clang's
# sanitizers they cannot help it: clang links the sanitizer runtime into the
# executable, from which the libraries take it when loaded.
set(SDK_NO_UNDEFINED_FLAG -Wl,--no-undefined)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND "${CMAKE_CXX_FLAGS}" MATCHES "-fsanitize")
    set(SDK_NO_UNDEFINED_FLAG "")
endif()

# sdk_warnings(<target>...): the tree's warning flags on code that is not the
# SDK's own (tests, tools, applications).
function(sdk_warnings)
    foreach(target IN LISTS ARGN)
        target_compile_options(${target} PRIVATE ${SDK_WARNING_FLAGS})
    endforeach()
endfunction()
