#!/usr/bin/env bash
# The soak run: the shipped library against the simulated scope for a bounded
# time, cycling settings, faults and re-plugs, with memory watched
# (tests/soak/soak.cpp says what it checks). 60 s on 4 cores or more, 15 s a
# core below that; SDK_SOAK_SECONDS sets the time, SDK_SOAK_SEED the seed.
# Builds the default preset if needed. Run from anywhere: bash scripts/soak.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh

cores=$(nproc 2>/dev/null || echo 2)
default_seconds=$(( cores >= 4 ? 60 : 15 * cores ))
seconds="${SDK_SOAK_SECONDS:-$default_seconds}"
seed="${SDK_SOAK_SEED:-$(date +%s)}"

cmake --preset default >/dev/null
cmake --build --preset default -j "$SDK_JOBS" --target sdk_soak
echo "== soak: $seconds s, seed $seed (SDK_SOAK_SEED=$seed repeats it)"
./build/default/tests/soak/sdk_soak --seconds "$seconds" --seed "$seed"
