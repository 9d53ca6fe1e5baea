#!/usr/bin/env bash
# Builds the benchmark program twice, as the Release build (preset "bench",
# -O3) and as the default preset builds the library (preset "bench-default",
# RelWithDebInfo, -O2), and runs every benchmark of both on one core, five
# repetitions each. After Google Benchmark's own table each run prints each
# median beside its plain baseline's, their ratio, and whether the speed
# targets are met (CPU time: the time the thread ran); at the end the
# medians of the two builds side by side.
# Extra arguments go to the program (for example --benchmark_filter=WholeFrame);
# BENCH_CORE picks the core (default: the last); SDKVARNOK_KERNELS forces a
# kernel set (plain, avx2, avx512); BENCH_PRESETS picks the builds.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh

bash scripts/install-deps.sh
presets=(${BENCH_PRESETS:-bench-default bench})
jobs="$SDK_JOBS"
for preset in "${presets[@]}"; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
done

core="${BENCH_CORE:-$(($(nproc) - 1))}"
pin=()
if command -v taskset >/dev/null 2>&1; then pin=(taskset -c "$core"); fi
for preset in "${presets[@]}"; do
    echo "== build: preset $preset ($(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' build/$preset/CMakeCache.txt))," \
         "kernels: ${SDKVARNOK_KERNELS:-best available}"
    "${pin[@]}" "build/$preset/tools/bench/sdk_bench" \
        --benchmark_repetitions=5 \
        --benchmark_report_aggregates_only=true \
        --benchmark_min_time=0.2 \
        --benchmark_out="build/$preset/bench.json" --benchmark_out_format=json \
        "$@"
done

if [ "${#presets[@]}" -gt 1 ]; then
    echo
    echo "== medians (us) of the SDK side by side: ${presets[*]}"
    python3 - "${presets[@]}" <<'PY'
import json, sys
presets = sys.argv[1:]
medians = []
for p in presets:
    runs = json.load(open(f"build/{p}/bench.json"))["benchmarks"]
    medians.append({r["run_name"]: r["cpu_time"] for r in runs
                    if r.get("aggregate_name") == "median"})
names = [n for n in medians[0] if not n.startswith("plain/")]
print(f"{'benchmark':50s} " + " ".join(f"{p:>14s}" for p in presets) + "   spread")
for n in names:
    values = [m.get(n) for m in medians]
    if any(v is None for v in values):
        continue
    spread = max(values) / min(values) - 1 if min(values) > 0 else 0
    print(f"{n:50s} " + " ".join(f"{v:14.2f}" for v in values) + f"   {spread * 100:5.1f} %")
PY
fi

# The measurement library's benchmarks (all measurements of one record), in
# the Release build.
if [ -x build/bench/libs/measure/measure_bench ]; then
    "${pin[@]}" build/bench/libs/measure/measure_bench \
        --benchmark_repetitions=5 \
        --benchmark_report_aggregates_only=true \
        --benchmark_min_time=0.2
fi

# A frame through the session library beside the same steps on the SDK, in
# one run (the session's target: at most 5 % more).
if [ -x build/bench/libs/session/session_bench ]; then
    "${pin[@]}" build/bench/libs/session/session_bench \
        --benchmark_repetitions=5 \
        --benchmark_report_aggregates_only=true \
        --benchmark_min_time=0.2
fi
