#!/usr/bin/env bash
# Builds the Windows release archive, build/release/SDKVarnokDLL-<version>-windows.zip:
# both architectures' DLLs (presets "windows" and "windows-x86"), the header,
# MinGW import libraries, MSVC import libraries made from the definition files
# with LLVM's dlltool, the companion DLLs SdkSurfaces and SdkRecording with
# their headers and MinGW import libraries, the labels' font DejaVu Sans
# beside the DLLs with its licence, and the archive's README. Then checks the archive as a
# user receives it (tests/windows/check_release_archive.sh).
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

# arch, configure preset, its build folder, MinGW triple, LLVM machine, the
# definition file (the build makes it from sdk/SDKVarnokDLL.exports)
for target in "x64 windows build/win x86_64-w64-mingw32 i386:x86-64 SDKVarnokDLL.def" \
            "x86 windows-x86 build/win-x86 i686-w64-mingw32 i386 SDKVarnokDLL.x86.def"; do
    read -r arch preset build triple machine def <<<"$target"
    def="$build/exports/$def"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs" --target SDKVarnokDLL DSOVarnokUSB SdkSurfaces SdkRecording
    mkdir -p "$stage/$arch/bin" "$stage/$arch/lib"
    for dll in SDKVarnokDLL DSOVarnokUSB SdkSurfaces SdkRecording; do
        "$triple-strip" --strip-debug -o "$stage/$arch/bin/$dll.dll" "$build/bin/$dll.dll"
    done
    cp "$build/libSDKVarnokDLL.dll.a" "$stage/$arch/lib/"
    cp "$build/libs/surfaces/libSdkSurfaces.dll.a" "$build/libs/recording/libSdkRecording.dll.a" \
        "$stage/$arch/lib/"
    # The labels' font, where a program beside the DLLs finds it.
    cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$stage/$arch/bin/"
    cp "$def" "$stage/$arch/lib/SDKVarnokDLL.def"
    # MSVC's import library; on x86 it maps the decorated names onto the plain
    # exports (--kill-at), as the MinGW one does.
    kill_at=()
    if [ "$arch" = x86 ]; then kill_at=(-k); fi
    llvm-dlltool-14 -m "$machine" -d "$def" -D SDKVarnokDLL.dll "${kill_at[@]}" \
        -l "$stage/$arch/lib/SDKVarnokDLL.lib"
done
cp include/SDKVarnokDLL/sdk_api.h include/SDKVarnokDLL/sdk_records.h \
    include/SDKVarnokDLL/sdk_surfaces.h include/SDKVarnokDLL/sdk_recording.h "$stage/include/"
mkdir -p "$stage/licences"
sed 's/$/\r/' /usr/share/doc/fonts-dejavu-core/copyright >"$stage/licences/DejaVuSans.txt"
sed "s/@VERSION@/$version/" tools/packaging/windows/README.txt | sed 's/$/\r/' >"$stage/README.txt"
sed 's/$/\r/' LICENSE >"$stage/LICENSE.txt"

(cd "$out" && rm -f "$name.zip" && zip -q -r -X "$name.zip" "$name")
echo "written: build/release/$name.zip"

bash tests/windows/check_release_archive.sh "$out/$name.zip"
