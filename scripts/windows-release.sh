#!/usr/bin/env bash
# Builds the Windows release archive, build/release/SDKVarnokDLL-<version>-windows.zip:
# both architectures' DLLs (presets "windows" and "windows-x86"), the header,
# MinGW import libraries, MSVC import libraries made from the definition files
# with LLVM's dlltool, the companion DLLs SdkSurfaces, SdkRecording, SdkMeasure
# and SdkSession with their headers and both toolchains' import libraries, the
# scope command varnok-scope.exe, the labels' font DejaVu Sans beside them with
# its licence, and the archive's README. Then checks the archive as a user
# receives it (tests/windows/check_release_archive.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh

bash scripts/install-deps.sh \
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools \
    binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 \
    llvm-14 lld-14 clang-14 zip unzip wine wine64 wine32:i386 fonts-dejavu-core libstb-dev

jobs="$SDK_JOBS"

version="$(sed -n 's/^#define SDKVARNOK_VERSION_STRING "\(.*\)"$/\1/p' include/SDKVarnokDLL/sdk_api.h)"
name="SDKVarnokDLL-${version}-windows"
out="$PWD/build/release"
stage="$out/$name"
rm -rf "$stage" "$out/$name.zip"
mkdir -p "$stage/include"

# The companion DLLs the archive carries beside the SDK's two.
companions="SdkSurfaces SdkRecording SdkMeasure SdkSession"
# arch, configure preset, its build folder, MinGW triple, LLVM machine; the
# build makes each library's definition files from its export list, x86's
# with the decorated __stdcall names.
for target in "x64 windows build/win x86_64-w64-mingw32 i386:x86-64" \
            "x86 windows-x86 build/win-x86 i686-w64-mingw32 i386"; do
    read -r arch preset build triple machine <<<"$target"
    def_suffix=""
    if [ "$arch" = x86 ]; then def_suffix=".x86"; fi
    def="$build/exports/SDKVarnokDLL$def_suffix.def"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs" --target SDKVarnokDLL DSOVarnokUSB $companions varnok-scope
    mkdir -p "$stage/$arch/bin" "$stage/$arch/lib"
    for dll in SDKVarnokDLL DSOVarnokUSB $companions; do
        "$triple-strip" --strip-debug -o "$stage/$arch/bin/$dll.dll" "$build/bin/$dll.dll"
    done
    "$triple-strip" --strip-debug -o "$stage/$arch/bin/varnok-scope.exe" "$build/bin/varnok-scope.exe"
    cp "$build/libSDKVarnokDLL.dll.a" "$stage/$arch/lib/"
    for lib in $companions; do
        cp "$(find "$build/libs" -name "lib$lib.dll.a" | head -1)" "$stage/$arch/lib/"
    done
    # The labels' font, where a program beside the DLLs finds it.
    cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$stage/$arch/bin/"
    cp "$def" "$stage/$arch/lib/SDKVarnokDLL.def"
    # MSVC's import libraries. On x86 a __stdcall library's decorated names
    # map onto its plain exports (--kill-at), as the MinGW one does; a cdecl
    # library's definition file carries no decoration and needs none.
    for lib in SDKVarnokDLL $companions; do
        lib_def="$build/exports/$lib$def_suffix.def"
        kill_at=()
        if grep -qE '^[[:space:]]+[A-Za-z_][A-Za-z0-9_]*@[0-9]+' "$lib_def"; then kill_at=(-k); fi
        llvm-dlltool-14 -m "$machine" -d "$lib_def" -D "$lib.dll" "${kill_at[@]}" \
            -l "$stage/$arch/lib/$lib.lib"
    done
done
cp include/SDKVarnokDLL/sdk_api.h include/SDKVarnokDLL/sdk_records.h \
    include/SDKVarnokDLL/sdk_surfaces.h include/SDKVarnokDLL/sdk_recording.h \
    include/SDKVarnokDLL/sdk_measure.h include/SDKVarnokDLL/sdk_session.h "$stage/include/"
mkdir -p "$stage/licences"
sed 's/$/\r/' /usr/share/doc/fonts-dejavu-core/copyright >"$stage/licences/DejaVuSans.txt"
sed "s/@VERSION@/$version/" tools/packaging/windows/README.txt | sed 's/$/\r/' >"$stage/README.txt"
sed 's/$/\r/' LICENSE >"$stage/LICENSE.txt"

(cd "$out" && rm -f "$name.zip" && zip -q -r -X "$name.zip" "$name")
echo "written: build/release/$name.zip"

bash tests/windows/check_release_archive.sh "$out/$name.zip"
