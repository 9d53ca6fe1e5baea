#!/usr/bin/env bash
# Builds the recording benchmark (preset "bench") and runs it: frames of
# 2 x 32768 samples per second for each format, acquired on the instant
# simulated device, against the USB bound of 810 frames/s. Files go to
# REC_BENCH_DIR (default /dev/shm). Extra arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset bench
cmake --build --preset bench --target recording_bench -j 4

build/bench/tools/bench/recording_bench \
    --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true \
    --benchmark_min_time=0.5 \
    "$@"
