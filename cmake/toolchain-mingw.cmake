# Cross build for Windows with MinGW-w64 (the posix threads variant, which has
# std::thread and thread_local), tests run under Wine. SDK_MINGW_ARCH is the
# one choice: x86_64 (the default) or i686 (32-bit x86, under 32-bit Wine).
#
#   cmake --preset windows        (x86-64)
#   cmake --preset windows-x86    (x86)
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw.cmake [-DSDK_MINGW_ARCH=i686] ...
#
# The C and C++ runtimes and winpthread are linked statically into every DLL
# and executable, so the SDK and the tests need no MinGW DLLs beside them: the
# only imports left are Windows' own system DLLs and DSOVarnokUSB.dll.
# On x86 __stdcall is a real convention: the callee pops its arguments and the
# compiler decorates the symbols (_sdSearchDevice@4); the definition files give
# the exports their plain names.
if(NOT SDK_MINGW_ARCH)
    set(SDK_MINGW_ARCH x86_64)
endif()
set(SDK_MINGW_ARCH ${SDK_MINGW_ARCH} CACHE STRING "MinGW-w64 architecture: x86_64 or i686")
# The checks CMake compiles on its own read this file again: they see the
# same architecture.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SDK_MINGW_ARCH)

set(CMAKE_SYSTEM_NAME Windows)
if(SDK_MINGW_ARCH STREQUAL "x86_64")
    set(CMAKE_SYSTEM_PROCESSOR x86_64)
elseif(SDK_MINGW_ARCH STREQUAL "i686")
    set(CMAKE_SYSTEM_PROCESSOR x86)
    # SSE2 for the double arithmetic: the x87 unit's 80-bit intermediates would
    # round differently from every other build, and each result is specified
    # bit for bit. Every processor that runs a supported Windows has SSE2 (and
    # x86-64 compilers use it already).
    set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
    set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
else()
    message(FATAL_ERROR "SDK_MINGW_ARCH is x86_64 or i686, not \"${SDK_MINGW_ARCH}\"")
endif()

set(SDK_MINGW_TRIPLE ${SDK_MINGW_ARCH}-w64-mingw32)
set(CMAKE_C_COMPILER ${SDK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SDK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${SDK_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${SDK_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${SDK_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")
set(SDK_MINGW_DLLTOOL ${SDK_MINGW_TRIPLE}-dlltool CACHE FILEPATH "dlltool that writes import libraries")
set(SDK_MINGW_OBJDUMP ${SDK_MINGW_TRIPLE}-objdump CACHE FILEPATH "objdump that reads PE tables")

list(APPEND CMAKE_FIND_ROOT_PATH /usr/${SDK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Cross-built executables (tests, examples) run through Wine: the wrapper runs
# headless with a Wine prefix of its own under the build directory.
get_filename_component(SDK_WINE_RUN ${CMAKE_CURRENT_LIST_DIR}/../tests/windows/wine-run.sh ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${SDK_WINE_RUN} ${CMAKE_BINARY_DIR}/wineprefix)
