#!/usr/bin/env bash
# Fails when a function of the library outside the vector variants uses an
# instruction a processor without them cannot run: a VEX-encoded instruction
# outside the AVX2 and AVX-512 variants (functions whose name holds "Avx2" or
# "Avx512"), or an EVEX-encoded one (AVX-512) outside the AVX-512 variants.
# Usage: check_vector_code.sh OBJDUMP LIBRARY
set -euo pipefail
objdump="$1"
library="$2"

# With the raw bytes: in 64-bit code an instruction whose first byte is 62 is
# EVEX-encoded; a mnemonic starting with v is VEX- or EVEX-encoded.
offenders=$("$objdump" -d -C "$library" | awk '
    /^[0-9a-f]+ <.*>:$/ { name = $0; next }
    /^ +[0-9a-f]+:\t/ {
        n = split($0, field, "\t")
        if (n < 3) next
        evex = field[2] ~ /^62 /
        vector = field[3] ~ /^v[a-z0-9]+ / || evex
        if (vector && name !~ /Avx2|Avx512/) bad[name " (VEX or EVEX)"]++
        else if (evex && name !~ /Avx512/) bad[name " (EVEX)"]++
    }
    END { for (n in bad) print bad[n] " instructions in " n }')

if [ -n "$offenders" ]; then
    echo "vector instructions outside their variants in $library:"
    echo "$offenders"
    exit 1
fi
avx2=$("$objdump" -d -C "$library" | grep -c "Avx2.*>:$" || true)
avx512=$("$objdump" -d -C "$library" | grep -c "Avx512.*>:$" || true)
evex=$("$objdump" -d -C "$library" | awk -F'\t' '/^ +[0-9a-f]+:\t62 / { n++ } END { print n + 0 }')
if [ "$avx512" -eq 0 ] || [ "$evex" -eq 0 ]; then
    echo "no AVX-512 variant with EVEX code in $library"
    exit 1
fi
echo "ok: vector code only in the $avx2 AVX2 and $avx512 AVX-512 variants ($evex EVEX instructions)"
