#!/usr/bin/env bash
# The builds and packages a user or a packager makes, from this source tree:
#  1. the library alone, with nothing but a compiler and CMake (no scope
#     command, no tests), once with libpng (the drawing surfaces come along)
#     and once without;
#  2. the release preset (Release, what packagers build), its Debian packages
#     made with CPack, their contents, fields and dependencies checked, no
#     RPATH in their binaries, and lintian run over them (no error);
#  3. the packages unpacked into a scratch root: the scope command runs from
#     there, and the README's C example is compiled against the unpacked files
#     with pkg-config and run;
#  4. in CI (CI set, as root, none of the packages installed beforehand): the
#     same with the packages installed by dpkg -i; then a stand-in for a real
#     driver's package replaces the simulated device, and all is removed again.
# Run from anywhere: bash scripts/test-packaging.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
root_dir=$PWD

bash scripts/install-deps.sh dpkg-dev file lintian

echo "== the library alone: no application or test dependencies"
without_apps=(-DSDK_BUILD_APPS=OFF -DSDK_BUILD_TESTS=OFF -DSDK_WARNINGS_AS_ERRORS=ON
              -DCMAKE_BUILD_TYPE=Release)
for package in GTest CLI11 nlohmann_json Fontconfig benchmark HDF5 PkgConfig; do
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
simulator="$out/libdsovarnokusb-sim1_${version}_${arch}.deb"
dev="$out/libsdkvarnok-dev_${version}_${arch}.deb"
scope="$out/varnok-scope_${version}_${arch}.deb"
debs=("$runtime" "$simulator" "$dev" "$scope")
failed=0
fail() { echo "FAILED: $*"; failed=1; }

contents() { dpkg-deb -c "$1" | awk '{print $6}' | sed 's|^\./|/|'; }
expect_file() {  # expect_file DEB PATTERN
    contents "$1" | grep -qE "$2" || fail "$(basename "$1") has no file matching $2"
}
expect_no_file() {
    if contents "$1" | grep -qE "$2"; then fail "$(basename "$1") holds $2"; fi
}
field() { dpkg-deb -f "$1" "$2"; }
for deb in "${debs[@]}"; do
    [ -f "$deb" ] || { echo "missing package $deb"; ls "$out"; exit 1; }
    package=$(field "$deb" Package)
    [ "$(field "$deb" Version)" = "$version" ] || fail "$package is not version $version"
    expect_file "$deb" "^/usr/share/doc/$package/copyright$"
    field "$deb" Maintainer | grep -qx "SDKVarnokDLL maintainers <maintainers@sdkvarnok.org>" ||
        fail "$package: Maintainer is $(field "$deb" Maintainer)"
done
for deb in "$runtime" "$simulator" "$dev"; do
    [ "$(field "$deb" Multi-Arch)" = same ] || fail "$(basename "$deb") is not Multi-Arch: same"
done
for lib in SDKVarnokDLL SdkSurfaces SdkRecording SdkMeasure SdkSession; do
    expect_file "$runtime" "^/usr/lib/.*/lib$lib\.so\.1\.[0-9.]+$"
    expect_file "$dev" "^/usr/lib/.*/lib$lib\.so$"
    expect_no_file "$runtime" "lib$lib\.so$"
done
# The simulated device stands alone, as one provider of the driver library
# that the runtime package needs: a real driver's package takes its place.
expect_file "$simulator" "^/usr/lib/.*/libDSOVarnokUSB\.so\.1\.[0-9.]+$"
expect_file "$dev" "^/usr/lib/.*/libDSOVarnokUSB\.so$"
expect_no_file "$runtime" "libDSOVarnokUSB"
expect_no_file "$simulator" "\.h$|libDSOVarnokUSB\.so$"
for relation in Provides Conflicts Replaces; do
    [ "$(field "$simulator" $relation)" = libdsovarnokusb1 ] ||
        fail "the simulated device's package: $relation is '$(field "$simulator" $relation)', not libdsovarnokusb1"
done
field "$runtime" Depends | tr ',' '\n' | grep -qx " *libdsovarnokusb1" ||
    fail "libsdkvarnok1 does not depend on the driver library's virtual package libdsovarnokusb1"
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
expect_file "$scope" "^/usr/share/man/man1/varnok-scope\.1\.gz$"
expect_no_file "$scope" "^/usr/share/man/man1/varnok-scope\.1$"

# Dependencies: what the files link (dpkg-shlibdeps), our own runtime package,
# never a package that only the build needs.
for deb in "${debs[@]}"; do
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "$(basename "$deb"): Depends: $depends"
    for dependency in $(echo "$depends" | tr ',|' '\n\n' | awk '{print $1}' | sort -u); do
        case "$dependency" in
            *-dev|cmake|g++*|gcc*|libgtest*|libgmock*|googletest|libbenchmark*|libcli11*|nlohmann*|pkg-config)
                fail "$(basename "$deb") depends on the build-only package $dependency" ;;
        esac
        case "$dependency" in
            libsdkvarnok*|libdsovarnokusb*) ;;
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

echo "== lintian"
# Errors fail the run; the warnings and notes it prints are left to read.
if lintian --fail-on error "${debs[@]}" > "$out/lintian.txt" 2>&1; then
    echo "lintian: no errors ($(grep -c '^W: ' "$out/lintian.txt" || true) warnings)"
else
    cat "$out/lintian.txt"
    fail "lintian reports errors"
fi
grep '^W: ' "$out/lintian.txt" || true

echo "== the packages unpacked into a scratch root"
scratch="$root_dir/build/release/scratch-root"
rm -rf "$scratch" && mkdir -p "$scratch"
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$scratch"; done
# Installed in the system's folders, no library or program carries an RPATH.
while IFS= read -r -d '' binary; do
    if file -b "$binary" | grep -q '^ELF' && readelf -d "$binary" | grep -qE '\((RPATH|RUNPATH)\)'; then
        fail "${binary#"$scratch"} carries an RPATH: $(readelf -d "$binary" | grep -E 'R(UN)?PATH')"
    fi
done < <(find "$scratch/usr" -type f -print0)
# Unpacked elsewhere than /usr, the libraries are found through the loader's path.
multiarch_libdir=$(dirname "$(find "$scratch/usr/lib" -name 'libSDKVarnokDLL.so.1' | head -1)")
LD_LIBRARY_PATH="$multiarch_libdir" check_installed "$scratch/usr" &&
    echo "scope command and README example ran from the scratch root" ||
    fail "the unpacked packages do not work"

ours=(varnok-scope libsdkvarnok-dev libsdkvarnok1 libdsovarnokusb-sim1)
installed_before=$(dpkg-query -W -f='${Package} ${Status}\n' "${ours[@]}" 2>/dev/null | grep -c "install ok installed" || true)
if [ "${CI:-}" = "true" ] && [ "$(id -u)" -eq 0 ] && [ "$installed_before" -eq 0 ]; then
    echo "== dpkg -i, run, dpkg -r"
    stand_in=libdsovarnokusb-standin1
    trap 'dpkg -r "${ours[@]}" "$stand_in" >/dev/null 2>&1 || true' EXIT
    dpkg -i "${debs[@]}" >/dev/null
    check_installed /usr && echo "scope command and README example ran from the installed packages" ||
        fail "the installed packages do not work"

    # Another provider of the driver library (here the same library under
    # another package's name) replaces the simulated device's package; the
    # SDK stays. The scope command, which drives the simulated device, goes
    # first.
    dpkg -r varnok-scope >/dev/null
    standin_root="$out/standin" && rm -rf "$standin_root"
    dpkg-deb -x "$simulator" "$standin_root"
    rm -rf "$standin_root/usr/share/doc/libdsovarnokusb-sim1"
    mkdir -p "$standin_root/DEBIAN"
    printf '%s\n' "Package: $stand_in" "Version: $version" "Architecture: $arch" \
        "Maintainer: SDKVarnokDLL maintainers <maintainers@sdkvarnok.org>" \
        "Provides: libdsovarnokusb1" "Conflicts: libdsovarnokusb1" "Replaces: libdsovarnokusb1" \
        "Description: stand-in for a real driver's package" > "$standin_root/DEBIAN/control"
    dpkg-deb --root-owner-group -b "$standin_root" "$out/$stand_in.deb" >/dev/null
    # apt resolves the conflict as a user's install does: it removes the other
    # provider. (dpkg alone refuses to install a package that an installed one
    # conflicts with.)
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        "$out/$stand_in.deb" > "$out/standin.log" 2>&1 ||
        { cat "$out/standin.log"; fail "the stand-in driver package does not install over the simulated device"; }
    dpkg-query -W -f='${Status}' libdsovarnokusb-sim1 2>/dev/null | grep -q "install ok installed" &&
        fail "the simulated device's package is still installed beside another driver"
    dpkg-query -W -f='${Status}' libsdkvarnok1 2>/dev/null | grep -q "install ok installed" ||
        fail "libsdkvarnok1 went with the simulated device"
    # shellcheck disable=SC2046
    cc "$example" $(pkg-config --cflags --libs SDKVarnokDLL) -o "$out/readme_example" &&
        "$out/readme_example" | grep -q "^CH1 gain word" ||
        fail "the README example does not run on the other driver package"

    dpkg -r "${ours[@]}" "$stand_in" >/dev/null 2>&1
    trap - EXIT
    [ ! -e /usr/bin/varnok-scope ] || fail "dpkg -r left /usr/bin/varnok-scope behind"
    [ -z "$(find /usr/lib -name 'libDSOVarnokUSB.so*' -print -quit)" ] || fail "dpkg -r left libDSOVarnokUSB behind"
else
    echo "(dpkg -i step only in CI, as root, with none of the packages installed)"
fi

[ "$failed" -eq 0 ] && echo "packages: all checks passed"
exit "$failed"
