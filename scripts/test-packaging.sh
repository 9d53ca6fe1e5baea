#!/usr/bin/env bash
# The builds and packages a user or a packager makes, from this source tree:
#  1. the library alone, with nothing but a compiler and CMake (no scope
#     command, no tests), once with libpng (the drawing surfaces come along)
#     and once without;
#  2. the release preset (Release, what packagers build), its Debian packages
#     made with CPack, their contents and dependencies checked;
#  3. the packages unpacked into a scratch root: the scope command runs from
#     there, and the README's C example is compiled against the unpacked files
#     with pkg-config and run;
#  4. in CI (CI set, as root, none of the packages installed beforehand): the
#     same with the packages installed by dpkg -i, then removed again.
# Run from anywhere: bash scripts/test-packaging.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
root_dir=$PWD

bash scripts/install-deps.sh dpkg-dev file

echo "== the library alone: no application or test dependencies"
without_apps=(-DSDK_BUILD_APPS=OFF -DSDK_BUILD_TESTS=OFF -DSDK_WARNINGS_AS_ERRORS=ON
              -DCMAKE_BUILD_TYPE=Release)
for package in GTest CLI11 nlohmann_json Freetype Fontconfig benchmark HDF5 PkgConfig; do
    without_apps+=("-DCMAKE_DISABLE_FIND_PACKAGE_$package=ON")
done
cmake -S . -B build/library-only "${without_apps[@]}" >/dev/null
cmake --build build/library-only -j "$SDK_JOBS" >/dev/null
test -f build/library-only/libs/surfaces/libSdkSurfaces.so.1
cmake -S . -B build/library-only-nopng "${without_apps[@]}" -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON >/dev/null
cmake --build build/library-only-nopng -j "$SDK_JOBS" >/dev/null
test -f build/library-only-nopng/libSDKVarnokDLL.so.1
test ! -e build/library-only-nopng/libs/surfaces/libSdkSurfaces.so.1
echo "built: SDK, simulated device and surfaces; without libpng, SDK and simulated device"

echo "== release build and its Debian packages"
cmake --preset release >/dev/null
cmake --build --preset release -j "$SDK_JOBS"
out="$root_dir/build/release/packages"
rm -rf "$out" && mkdir -p "$out"
(cd build/release && cpack -G DEB -B "$out" >/dev/null)
version=$(sed -n 's/^#define SDKVARNOK_VERSION_STRING "\(.*\)"$/\1/p' include/SDKVarnokDLL/sdk_api.h)
arch=$(dpkg --print-architecture)
runtime="$out/libsdkvarnok1_${version}_${arch}.deb"
dev="$out/libsdkvarnok-dev_${version}_${arch}.deb"
scope="$out/varnok-scope_${version}_${arch}.deb"
failed=0
fail() { echo "FAILED: $*"; failed=1; }

contents() { dpkg-deb -c "$1" | awk '{print $6}' | sed 's|^\./|/|'; }
expect_file() {  # expect_file DEB PATTERN
    contents "$1" | grep -qE "$2" || fail "$(basename "$1") has no file matching $2"
}
expect_no_file() {
    if contents "$1" | grep -qE "$2"; then fail "$(basename "$1") holds $2"; fi
}
for deb in "$runtime" "$dev" "$scope"; do
    [ -f "$deb" ] || { echo "missing package $deb"; ls "$out"; exit 1; }
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$(basename "$deb") is not version $version"
done
for lib in SDKVarnokDLL DSOVarnokUSB SdkSurfaces SdkRecording SdkMeasure SdkSession; do
    expect_file "$runtime" "^/usr/lib/.*/lib$lib\.so\.1\.[0-9.]+$"
    expect_file "$dev" "^/usr/lib/.*/lib$lib\.so$"
    expect_no_file "$runtime" "lib$lib\.so$"
done
expect_no_file "$runtime" "\.h$"
for header in sdk_api.h sdk_records.h sdk_surfaces.h dso_simulator.h sdk_recording.h sdk_measure.h sdk_session.h sim_front_end.h; do
    expect_file "$dev" "^/usr/include/SDKVarnokDLL/$header$"
done
expect_file "$dev" "/pkgconfig/SDKVarnokDLL\.pc$"
expect_file "$dev" "/pkgconfig/SdkSurfaces\.pc$"
expect_file "$dev" "/pkgconfig/SdkRecording\.pc$"
expect_file "$dev" "/pkgconfig/SdkMeasure\.pc$"
expect_file "$dev" "/pkgconfig/SdkSession\.pc$"
expect_file "$dev" "/cmake/SDKVarnokDLL/SDKVarnokDLLConfig\.cmake$"
expect_file "$scope" "^/usr/bin/varnok-scope$"
expect_file "$scope" "^/usr/share/man/man1/varnok-scope\.1$"

# Dependencies: what the files link (dpkg-shlibdeps), our own runtime package,
# never a package that only the build needs.
for deb in "$runtime" "$dev" "$scope"; do
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "$(basename "$deb"): Depends: $depends"
    for dependency in $(echo "$depends" | tr ',|' '\n\n' | awk '{print $1}' | sort -u); do
        case "$dependency" in
            *-dev|cmake|g++*|gcc*|libgtest*|libgmock*|googletest|libbenchmark*|libcli11*|nlohmann*|pkg-config)
                fail "$(basename "$deb") depends on the build-only package $dependency" ;;
        esac
        case "$dependency" in
            libsdkvarnok*) ;;
            *) dpkg-query -W -f='${Status}' "$dependency" 2>/dev/null | grep -q "install ok installed" ||
                   fail "$(basename "$deb") depends on $dependency, which this machine does not have" ;;
        esac
    done
done
dpkg-deb -f "$runtime" Depends | grep -q "libpng16-16" || fail "the runtime package does not depend on libpng"
dpkg-deb -f "$scope" Depends | grep -q "libsdkvarnok1 (= $version)" || fail "varnok-scope does not depend on libsdkvarnok1 (= $version)"
dpkg-deb -f "$dev" Depends | grep -q "libsdkvarnok1 (= $version)" || fail "libsdkvarnok-dev does not depend on libsdkvarnok1 (= $version)"

# The README's C example, as a user copies it.
example="$root_dir/build/release/readme_example.c"
sed -n '/^## Using the library from C/,/^## /p' README.md | sed -n '/^```c$/,/^```$/p' | sed '1d;$d' > "$example"
[ -s "$example" ] || fail "no C example found in the README"

# check_installed USR_DIR: the scope command and the README example, on the
# files under USR_DIR (/usr, or a scratch root's usr).
check_installed() {
    local usr="$1" work
    work=$(mktemp -d)
    (
        cd "$work"
        "$usr/bin/varnok-scope" --version | grep -qx "varnok-scope $version"
        "$usr/bin/varnok-scope" --ch2 off > run.txt
        grep -q "^wrote scope.png" run.txt
        "$usr/bin/varnok-scope" record --frames 2 --ch2 off -o run.h5 | grep -q "^recorded 2 frames to run.h5"
        [ "$(head -c 4 scope.png | od -An -c | tr -d ' ')" = "211PNG" ]
        local pcdir
        pcdir=$(dirname "$(find "$usr/lib" -name SDKVarnokDLL.pc | head -1)")
        local rpath=""
        [ "$usr" = /usr ] || rpath="-Wl,-rpath,$(dirname "$pcdir")"
        # shellcheck disable=SC2046
        cc "$example" $(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs SDKVarnokDLL) $rpath -o readme_example
        ./readme_example | grep -q "^CH1 gain word [0-9]*, CH2 gain word [0-9]*$"
        # shellcheck disable=SC2046
        PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs SdkSurfaces >/dev/null
    ) || { rm -rf "$work"; return 1; }
    rm -rf "$work"
}

echo "== the packages unpacked into a scratch root"
scratch="$root_dir/build/release/scratch-root"
rm -rf "$scratch" && mkdir -p "$scratch"
for deb in "$runtime" "$dev" "$scope"; do dpkg-deb -x "$deb" "$scratch"; done
check_installed "$scratch/usr" && echo "scope command and README example ran from the scratch root" ||
    fail "the unpacked packages do not work"

ours=(varnok-scope libsdkvarnok-dev libsdkvarnok1)
installed_before=$(dpkg-query -W -f='${Package} ${Status}\n' "${ours[@]}" 2>/dev/null | grep -c "install ok installed" || true)
if [ "${CI:-}" = "true" ] && [ "$(id -u)" -eq 0 ] && [ "$installed_before" -eq 0 ]; then
    echo "== dpkg -i, run, dpkg -r"
    trap 'dpkg -r "${ours[@]}" >/dev/null 2>&1 || true' EXIT
    dpkg -i "$runtime" "$dev" "$scope" >/dev/null
    check_installed /usr && echo "scope command and README example ran from the installed packages" ||
        fail "the installed packages do not work"
    dpkg -r "${ours[@]}" >/dev/null
    trap - EXIT
    [ ! -e /usr/bin/varnok-scope ] || fail "dpkg -r left /usr/bin/varnok-scope behind"
else
    echo "(dpkg -i step only in CI, as root, with none of the packages installed)"
fi

[ "$failed" -eq 0 ] && echo "packages: all checks passed"
exit "$failed"
