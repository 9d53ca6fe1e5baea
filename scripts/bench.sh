#!/usr/bin/env bash
# Builds the benchmark program (preset "bench") and runs every benchmark on
# one core, five repetitions each. After Google Benchmark's own table it
# prints each median beside its plain baseline's, their ratio, and whether the
# speed targets are met. Extra arguments go to the program (for example
# --benchmark_filter=WholeFrame); BENCH_CORE picks the core (default: the last).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset bench
cmake --build --preset bench -j "$(nproc)"

core="${BENCH_CORE:-$(($(nproc) - 1))}"
pin=()
if command -v taskset >/dev/null 2>&1; then pin=(taskset -c "$core"); fi
"${pin[@]}" build/bench/bench/sdk_bench \
    --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true \
    --benchmark_min_time=0.2 \
    "$@"

# The measurement library's benchmarks (all measurements of one record).
"${pin[@]}" build/bench/measure/measure_bench \
    --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true \
    --benchmark_min_time=0.2
