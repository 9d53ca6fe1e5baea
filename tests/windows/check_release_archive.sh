#!/usr/bin/env bash
# check_release_archive.sh ARCHIVE.zip: checks the Windows release archive as a
# user receives it, unpacked into a scratch folder:
#  - it holds exactly the expected files, the headers are the tree's own, the
#    font is Debian's DejaVu Sans with its licence;
#  - the companion DLLs export only their surf..., rec..., meas... and ses...
#    names and import only Windows' own DLLs and the archive's;
#  - each architecture's DLLs are PE files of that architecture with the
#    export and import tables of tests/windows/check_pe_tables.cmake;
#  - the MSVC import library (llvm-readobj, llvm-nm) and the MinGW one name
#    SDKVarnokDLL.dll and define exactly the 23 imports, on x86 by the
#    decorated __stdcall names with the plain names as import names;
#  - each companion DLL's MSVC import library defines exactly its exports (on
#    x86 the __stdcall ones by their decorated names) and names its DLL;
#  - a program linked against each import library (MSVC's by lld-link, MinGW's
#    by gcc) finds the simulated device through the archive's DLLs under Wine,
#    and one calls into each companion DLL through its import libraries;
#  - varnok-scope.exe imports only Windows' DLLs and the archive's, and run
#    from the unpacked archive under Wine writes a screen in the font beside it.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
archive="$(realpath "$1")"

work="$root/build/release/check"
rm -rf "$work/unpacked" "$work/consumer"
mkdir -p "$work/unpacked" "$work/consumer"
(cd "$work/unpacked" && unzip -q "$archive")
top="$(ls "$work/unpacked")"
pkg="$work/unpacked/$top"

failures=0
fail() {
    echo "release archive: $*" >&2
    failures=$((failures + 1))
}

# ---- The file list ----
companions="SdkSurfaces SdkRecording SdkMeasure SdkSession"
headers="sdk_api.h sdk_records.h sdk_surfaces.h sdk_recording.h sdk_measure.h sdk_session.h"
expected="$(
    printf '%s\n' README.txt LICENSE.txt licences/DejaVuSans.txt
    for header in $headers; do printf '%s\n' "include/$header"; done
    for arch in x64 x86; do
        printf '%s\n' "$arch/bin/SDKVarnokDLL.dll" "$arch/bin/DSOVarnokUSB.dll" \
            "$arch/lib/SDKVarnokDLL.lib" "$arch/lib/libSDKVarnokDLL.dll.a" "$arch/lib/SDKVarnokDLL.def" \
            "$arch/bin/DejaVuSans.ttf" "$arch/bin/varnok-scope.exe"
        for dll in $companions; do
            printf '%s\n' "$arch/bin/$dll.dll" "$arch/lib/$dll.lib" "$arch/lib/lib$dll.dll.a"
        done
    done | sort
)"
expected="$(printf '%s\n' "$expected" | sort)"
actual="$(cd "$pkg" && find . -type f | sed 's|^\./||' | sort)"
if [ "$actual" != "$expected" ]; then
    fail "files differ:"$'\n'"$(diff <(echo "$expected") <(echo "$actual") || true)"
fi
for header in $headers; do
    cmp -s "$pkg/include/$header" "$root/include/SDKVarnokDLL/$header" || fail "include/$header is not include/SDKVarnokDLL/$header"
done
grep -q "stdcall" "$pkg/README.txt" || fail "README.txt says nothing of the calling convention"
tr -d '\r' <"$pkg/LICENSE.txt" | cmp -s - "$root/LICENSE" || fail "LICENSE.txt is not the tree's LICENSE"
grep -q "DejaVuSans.ttf" "$pkg/README.txt" || fail "README.txt says nothing of the font"
grep -q "Bitstream" "$pkg/licences/DejaVuSans.txt" || fail "licences/DejaVuSans.txt is not the font's licence"
for arch in x64 x86; do
    cmp -s "$pkg/$arch/bin/DejaVuSans.ttf" /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf ||
        fail "$arch/bin/DejaVuSans.ttf is not Debian's DejaVu Sans"
done

# The 23 exports the header declares, by the name each architecture's import
# library defines (on x86 as the archive's definition file decorates them).
plain_names="$(grep -oE '^SDK_API [^(]*[ *]sd[A-Za-z]+\(' "$root/include/SDKVarnokDLL/sdk_api.h" |
    sed -E 's/.*[ *](sd[A-Za-z]+)\($/\1/' | sort)"
[ "$(printf '%s\n' "$plain_names" | wc -l)" -eq 23 ] || fail "sdk_api.h: $(printf '%s\n' "$plain_names" | wc -l) declarations found, not 23"
x86_names="$(grep -oE '^[[:space:]]+sd[A-Za-z]+@[0-9]+' "$pkg/x86/lib/SDKVarnokDLL.def" | tr -d ' \t' | sort)"
[ "$(printf '%s\n' "$x86_names" | sed 's/@.*//')" = "$plain_names" ] || fail "x86/lib/SDKVarnokDLL.def does not list the header's exports"

# Kernel32's ExitProcess for the runtime-free consumer, by MSVC's rules.
kernel32_lib() {  # machine kill-at-flag output
    printf 'LIBRARY KERNEL32.dll\nEXPORTS\n    %s\n' "$4" >"$work/consumer/kernel32-$1.def"
    llvm-dlltool-14 -m "$2" -d "$work/consumer/kernel32-$1.def" $3 -l "$work/consumer/kernel32-$1.lib"
}

prefix="$root/build/release/wineprefix"
trap 'WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true' EXIT

# arch, PE format, MinGW triple, LLVM machine, clang arch, the entry point as
# lld-link and as GNU ld name it, the import name type of MSVC's library
for target in "x64 pei-x86-64 x86_64-w64-mingw32 i386:x86-64 x86_64 ReleaseConsumerStart ReleaseConsumerStart name" \
            "x86 pei-i386 i686-w64-mingw32 i386 i686 ReleaseConsumerStart@0 _ReleaseConsumerStart@0 undecorate"; do
    read -r arch format triple machine clang_arch entry gnu_entry name_type <<<"$target"
    dir="$pkg/$arch"

    # ---- DLLs ----
    if ! log="$(cmake -DOBJDUMP="$triple-objdump" -DFORMAT="$format" \
        -DSDK="$dir/bin/SDKVarnokDLL.dll" -DDRIVER="$dir/bin/DSOVarnokUSB.dll" \
        -DSDK_HEADER="$root/include/SDKVarnokDLL/sdk_api.h" -DDRIVER_HEADER="$root/sdk/driver/dso_driver.h" \
        -DDRIVER_DEF="$root/build/win/exports/DSOVarnokUSB.def" \
        -P "$here/check_pe_tables.cmake" 2>&1)"; then
        fail "$arch DLLs: $log"
    fi

    # ---- Companion DLLs: their own names out, Windows' DLLs and the SDK in ----
    for pair in "SdkSurfaces surf" "SdkRecording rec" "SdkMeasure meas" "SdkSession ses"; do
        read -r dll prefix_name <<<"$pair"
        table="$("$triple-objdump" -p "$dir/bin/$dll.dll")"
        grep -q "file format $format" <<<"$table" || fail "$arch $dll.dll is not $format"
        exports="$(awk '/^\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && /^\t\[/ {print $NF} on && !/^\t\[/ {on=0}' <<<"$table")"
        [ -n "$exports" ] || fail "$arch $dll.dll exports nothing"
        if grep -qv "^$prefix_name" <<<"$exports"; then
            fail "$arch $dll.dll exports names other than $prefix_name...: $(grep -v "^$prefix_name" <<<"$exports" | head -5 | tr '\n' ' ')"
        fi
        imports="$(awk '/DLL Name:/ {print $3}' <<<"$table" | sort -u)"
        if grep -qviE '^(KERNEL32|msvcrt|USER32|GDI32|ADVAPI32|SDKVarnokDLL|DSOVarnokUSB|SdkSurfaces|SdkRecording|SdkMeasure|api-ms-win-.*)\.dll$' <<<"$imports"; then
            fail "$arch $dll.dll imports other DLLs: $(tr '\n' ' ' <<<"$imports")"
        fi
    done

    # ---- MSVC import library ----
    if [ "$arch" = x86 ]; then names="$x86_names"; symbol_prefix="_"; else names="$plain_names"; symbol_prefix=""; fi
    want_imports="$(printf '%s\n' "$names" | sed "s/^/__imp_${symbol_prefix}/" | sort)"
    lib="$dir/lib/SDKVarnokDLL.lib"
    got_imports="$(llvm-nm-14 "$lib" 2>/dev/null | awk '$3 ~ /^__imp_/ {print $3}' | sort)"
    [ "$got_imports" = "$want_imports" ] ||
        fail "$arch SDKVarnokDLL.lib imports differ:"$'\n'"$(diff <(echo "$want_imports") <(echo "$got_imports") || true)"
    members="$(llvm-readobj-14 "$lib")"
    [ "$(grep -c '^Format: COFF-import-file' <<<"$members")" -eq 23 ] || fail "$arch SDKVarnokDLL.lib: not 23 short imports"
    [ "$(grep '^Name type:' <<<"$members" | sort -u)" = "Name type: $name_type" ] ||
        fail "$arch SDKVarnokDLL.lib: name types $(grep '^Name type:' <<<"$members" | sort -u | tr '\n' ' '), not $name_type"
    [ "$(grep -E '^File: ' <<<"$members" | grep -vcE '[ (]SDKVarnokDLL\.dll\)?$')" -eq 0 ] ||
        fail "$arch SDKVarnokDLL.lib names a DLL other than SDKVarnokDLL.dll"

    # ---- The companion DLLs' MSVC import libraries ----
    # Their exports as the build's definition files list them (x86's with the
    # decorated __stdcall names), by MSVC's symbol names.
    build_dir="$root/build/win"
    def_suffix=""
    if [ "$arch" = x86 ]; then build_dir="$root/build/win-x86"; def_suffix=".x86"; fi
    for dll in $companions; do
        companion_lib="$dir/lib/$dll.lib"
        want="$(awk '/^EXPORTS/ {on=1; next} on && NF {print $1}' "$build_dir/exports/$dll$def_suffix.def" |
            sed "s/^/__imp_${symbol_prefix}/" | sort)"
        got="$(llvm-nm-14 "$companion_lib" 2>/dev/null | awk '$3 ~ /^__imp_/ {print $3}' | sort)"
        [ -n "$want" ] && [ "$got" = "$want" ] ||
            fail "$arch $dll.lib imports differ:"$'\n'"$(diff <(echo "$want") <(echo "$got") || true)"
        [ "$(llvm-readobj-14 "$companion_lib" | grep -E '^File: ' | grep -vcE "[ (]$dll\.dll\)?\$")" -eq 0 ] ||
            fail "$arch $dll.lib names a DLL other than $dll.dll"
    done

    # ---- MinGW import library ----
    got_mingw="$("$triple-nm" "$dir/lib/libSDKVarnokDLL.dll.a" 2>/dev/null | awk '$2 == "I" && $3 ~ /^__imp_/ {print $3}' | sort)"
    [ "$got_mingw" = "$want_imports" ] ||
        fail "$arch libSDKVarnokDLL.dll.a imports differ:"$'\n'"$(diff <(echo "$want_imports") <(echo "$got_mingw") || true)"

    # ---- An application of each toolchain, run beside the archive's DLLs ----
    out="$work/consumer/$arch"
    mkdir -p "$out"
    cp "$dir/bin/"*.dll "$out/"
    if [ "$arch" = x86 ]; then kill_at=-k; exit_process="ExitProcess@4"; else kill_at=""; exit_process="ExitProcess"; fi
    kernel32_lib "$arch" "$machine" "$kill_at" "$exit_process"
    clang-14 --target="$clang_arch-w64-windows-gnu" -O1 -c "$here/release_consumer.c" \
        -I"$pkg/include" -o "$out/consumer.obj"
    lld-link-14 /nologo /entry:"$entry" /subsystem:console /nodefaultlib \
        "$out/consumer.obj" "$lib" "$work/consumer/kernel32-$arch.lib" /out:"$out/msvc_consumer.exe"
    "$triple-gcc-posix" -nostartfiles -nostdlib -Wl,-e,"$gnu_entry" -Wl,--fatal-warnings \
        -I"$pkg/include" "$here/release_consumer.c" -L"$dir/lib" -lSDKVarnokDLL -lkernel32 \
        -o "$out/mingw_consumer.exe"
    for program in msvc_consumer mingw_consumer; do
        if ! "$here/wine-run.sh" "$prefix" "$out/$program.exe"; then
            fail "$arch $program.exe did not find device 0 through the archive's DLLs"
        fi
    done

    # ---- A call into each companion DLL, through each toolchain's libraries ----
    companion_libs=()
    mingw_libs=()
    for dll in $companions; do
        companion_libs+=("$dir/lib/$dll.lib")
        mingw_libs+=("-l$dll")
    done
    # The entry point's name as lld-link and as GNU ld spell it.
    companion_entry="${entry/ReleaseConsumerStart/CompanionConsumerStart}"
    companion_gnu_entry="${gnu_entry/ReleaseConsumerStart/CompanionConsumerStart}"
    clang-14 --target="$clang_arch-w64-windows-gnu" -O1 -c "$here/release_companion_consumer.c" \
        -I"$pkg/include" -o "$out/companion.obj"
    lld-link-14 /nologo /entry:"$companion_entry" /subsystem:console /nodefaultlib \
        "$out/companion.obj" "${companion_libs[@]}" "$work/consumer/kernel32-$arch.lib" \
        /out:"$out/msvc_companion_consumer.exe"
    "$triple-gcc-posix" -nostartfiles -nostdlib -Wl,-e,"$companion_gnu_entry" -Wl,--fatal-warnings \
        -I"$pkg/include" "$here/release_companion_consumer.c" -L"$dir/lib" "${mingw_libs[@]}" -lkernel32 \
        -o "$out/mingw_companion_consumer.exe"
    for program in msvc_companion_consumer mingw_companion_consumer; do
        if ! "$here/wine-run.sh" "$prefix" "$out/$program.exe"; then
            fail "$arch $program.exe: a companion DLL's call failed through its import libraries"
        fi
    done

    # ---- The scope command, run from the unpacked archive ----
    table="$("$triple-objdump" -p "$dir/bin/varnok-scope.exe")"
    imports="$(awk '/DLL Name:/ {print $3}' <<<"$table" | sort -u)"
    if grep -qviE '^(KERNEL32|msvcrt|USER32|GDI32|ADVAPI32|WS2_32|MSWSOCK|IPHLPAPI|SDKVarnokDLL|DSOVarnokUSB|SdkSurfaces|SdkRecording|SdkMeasure|SdkSession|api-ms-win-.*)\.dll$' <<<"$imports"; then
        fail "$arch varnok-scope.exe imports DLLs the archive lacks: $(tr '\n' ' ' <<<"$imports")"
    fi
    rm -f "$work/screen-$arch.png"
    if ! (cd "$work" && "$here/wine-run.sh" "$prefix" "$dir/bin/varnok-scope.exe" -o "screen-$arch.png" >/dev/null) ||
       [ "$(head -c 8 "$work/screen-$arch.png" | od -An -tx1 | tr -d ' \n')" != 89504e470d0a1a0a ]; then
        fail "$arch varnok-scope.exe did not write its screen from the unpacked archive"
    fi
done

if [ "$failures" -ne 0 ]; then
    echo "release archive $archive: $failures failure(s)" >&2
    exit 1
fi
echo "release archive $(basename "$archive"): contents, tables, import libraries and both toolchains' programs checked"
