#!/usr/bin/env bash
# Builds the Windows DLLs with MinGW-w64 (preset "windows", in build/win), runs
# every cross-built test under Wine (unit, end-to-end, GDI drawing, the
# objdump checks of the DLLs' export and import tables, install and link),
# then compares the raster surface with GDI's pixels and the scope screen
# with the Windows build's screens (pixels and bytes) on this machine
# (build/winhost).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh

bash scripts/install-deps.sh \
    g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64 wine wine64

jobs="$SDK_JOBS"
# The Wine prefix of the cross build's tests; the Wine server that the tests
# start in it is ended when this script ends.
export WINEPREFIX="$PWD/build/win/wineprefix"
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

# No debug information in the cross build: the tests under Wine have no use
# for it, it takes a quarter of the compile time and most of the link time,
# and the release archive strips it (GCC's code does not depend on -g).
cmake --preset windows -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG"
cmake --build --preset windows -j "$jobs"
# A test that fails under Wine is run once more before it counts as failed:
# Wine itself crashes now and then under a heavily loaded machine. The log
# shows every failed first attempt.
ctest --preset windows -j "$SDK_JOBS" --repeat until-pass:2
# The kernel tests and the end-to-end tests (label "vector_kernels") once
# more on each other kernel set (the DLL takes the best set it can run; a set
# this processor lacks falls back to it, so the run still passes there).
for kernels in plain avx2; do
    SDKVARNOK_KERNELS=$kernels ctest --preset windows -j "$SDK_JOBS" --repeat until-pass:2 \
        -L '^vector_kernels$'
done

cmake -S . -B build/winhost -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSDK_WARNINGS_AS_ERRORS=ON \
    -DSDK_GDI_REFERENCE_EXE="$PWD/build/win/bin/gdi_reference.exe" \
    -DSDK_WINEPREFIX="$WINEPREFIX"
cmake --build build/winhost -j "$jobs" --target gdi_comparison_test screen_comparison_test varnok-scope
ctest --test-dir build/winhost -L '^gdi$' -j "$jobs" --output-on-failure --no-tests=error
# The scope screen, the scope command (shoot, record, serve) and CSV
# recording of the Windows build against this one's.
ctest --test-dir build/winhost -L '^wine_outputs$' -j "$jobs" --output-on-failure --no-tests=error
