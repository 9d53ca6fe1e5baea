# Cross build for 32-bit Windows (x86) with MinGW-w64 i686, the posix threads
# variant, tests run under 32-bit Wine.
#
#   cmake --preset windows-x86    (or -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw32.cmake)
#
# As on x86-64, the C and C++ runtimes and winpthread are linked statically, so
# the DLLs import nothing but Windows' own system DLLs and DSOVarnokUSB.dll.
# On x86 __stdcall is a real convention: the callee pops its arguments and the
# compiler decorates the symbols (_sdSearchDevice@4); the definition files give
# the exports their plain names.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(SDK_MINGW_TRIPLE i686-w64-mingw32)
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

# SSE2 for the double arithmetic: the x87 unit's 80-bit intermediates would
# round differently from every other build, and each result is specified bit
# for bit. Every processor that runs a supported Windows has SSE2.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

get_filename_component(SDK_WINE_RUN ${CMAKE_CURRENT_LIST_DIR}/../tests/windows/wine-run.sh ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${SDK_WINE_RUN} ${CMAKE_BINARY_DIR}/wineprefix)
