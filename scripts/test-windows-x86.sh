#!/usr/bin/env bash
# The 32-bit form of test-windows.sh: builds the x86 DLLs with MinGW-w64 i686
# (preset "windows-x86", in build/win-x86), runs every cross-built test under
# 32-bit Wine (unit, end-to-end, GDI drawing, the __stdcall calls through
# GetProcAddress, the objdump checks of the DLLs' tables, install and link),
# then compares the raster surface with 32-bit GDI's pixels on this machine
# (build/winhost-x86).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh

# 32-bit Wine is Debian's wine32 of the i386 architecture.
bash scripts/install-deps.sh \
    g++-mingw-w64-i686-posix mingw-w64-tools binutils-mingw-w64-i686 wine wine32:i386

jobs="$SDK_JOBS"
export WINEPREFIX="$PWD/build/win-x86/wineprefix"
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

# As for x86-64: no debug information in the cross build.
cmake --preset windows-x86 -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG"
cmake --build --preset windows-x86 -j "$jobs"
# As for x86-64: a test that fails under Wine runs once more before it counts.
ctest --preset windows-x86 -j "$jobs" --repeat until-pass:2

cmake -S . -B build/winhost-x86 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSDK_WARNINGS_AS_ERRORS=ON \
    -DSDK_GDI_REFERENCE_EXE="$PWD/build/win-x86/bin/gdi_reference.exe" \
    -DSDK_WINEPREFIX="$WINEPREFIX"
cmake --build build/winhost-x86 -j "$jobs" --target gdi_comparison_test screen_comparison_test varnok-scope
ctest --test-dir build/winhost-x86 -L '^gdi$' -j "$jobs" --output-on-failure --no-tests=error
# The scope screen, the scope command (shoot, record, serve) and CSV
# recording of the Windows build against this one's.
ctest --test-dir build/winhost-x86 -L '^wine_outputs$' -j "$jobs" --output-on-failure --no-tests=error
