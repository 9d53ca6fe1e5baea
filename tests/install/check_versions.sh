#!/usr/bin/env bash
# The project's one version, held in the public header, is the version that
# the build, the pkg-config files, the scope command, its manual page and the
# Python package show.
#   check_versions.sh SOURCE_DIR BUILD_DIR CMAKE_VERSION [VARNOK_SCOPE]
set -euo pipefail
source_dir="$1"
build_dir="$2"
cmake_version="$3"
scope="${4:-}"
header="$source_dir/include/SDKVarnokDLL/sdk_api.h"

macro() { sed -n "s/^#define SDKVARNOK_VERSION_$1 \(.*\)$/\1/p" "$header"; }
string=$(macro STRING | tr -d '"')
parts="$(macro MAJOR).$(macro MINOR).$(macro PATCH)"
failed=0
expect() {  # expect WHAT VALUE
    if [ "$2" != "$string" ]; then
        echo "$1 says \"$2\", the header says \"$string\""
        failed=1
    fi
}

expect "SDKVARNOK_VERSION_MAJOR/MINOR/PATCH" "$parts"
expect "CMake's project version" "$cmake_version"
# Every shared C library writes its pkg-config file at the top of the build.
for pc in SDKVarnokDLL DSOVarnokUSB SdkSurfaces SdkMeasure SdkRecording SdkSession; do
    expect "$pc.pc" "$(sed -n 's/^Version: //p' "$build_dir/$pc.pc" 2>/dev/null)"
done
expect "the Python package" \
    "$(PYTHONPATH="$source_dir/bindings/python" python3 -c 'import sdkvarnok._version as v; print(v.__version__)')"
if [ -n "$scope" ]; then
    expect "varnok-scope --version" "$("$scope" --version | sed 's/^varnok-scope //')"
    expect "the manual page" \
        "$(sed -n 's/^\.TH [^"]*"[^"]*" "varnok-scope \([^"]*\)".*/\1/p' "$build_dir/apps/varnok-scope/varnok-scope.1")"
fi
[ "$failed" -eq 0 ] && echo "version $string everywhere"
exit "$failed"
