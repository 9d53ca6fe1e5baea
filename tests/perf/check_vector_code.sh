#!/usr/bin/env bash
# Fails when a function of the library outside the AVX2 variants (functions
# whose name holds "Avx2") uses a VEX-encoded instruction, which a processor
# without AVX cannot run. Usage: check_vector_code.sh OBJDUMP LIBRARY
set -euo pipefail
objdump="$1"
library="$2"

offenders=$("$objdump" -d --no-show-raw-insn -C "$library" | awk '
    /^[0-9a-f]+ <.*>:$/ { name = $0; next }
    /^ +[0-9a-f]+:\t/ {
        split($0, field, "\t")
        if (field[2] ~ /^v[a-z0-9]+ / && name !~ /Avx2/) bad[name]++
    }
    END { for (n in bad) print bad[n] " instructions in " n }')

if [ -n "$offenders" ]; then
    echo "VEX instructions outside the AVX2 variants of $library:"
    echo "$offenders"
    exit 1
fi
avx2=$("$objdump" -d --no-show-raw-insn -C "$library" | grep -c "Avx2.*>:$" || true)
echo "ok: vector code only in the $avx2 AVX2 variants"
