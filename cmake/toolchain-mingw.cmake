# Cross build for 64-bit Windows with MinGW-w64 (the posix threads variant,
# which has std::thread and thread_local), tests run under Wine.
#
#   cmake --preset windows        (or -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake)
#
# The C and C++ runtimes and winpthread are linked statically into every DLL
# and executable, so the SDK and the tests need no MinGW DLLs beside them: the
# only imports left are Windows' own system DLLs and DSOVarnokUSB.dll.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SDK_MINGW_TRIPLE x86_64-w64-mingw32)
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
