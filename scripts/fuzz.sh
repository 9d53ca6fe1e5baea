#!/usr/bin/env bash
# Builds the libFuzzer harnesses (fuzz preset: clang, ASan + UBSan) and runs
# them. New inputs go to build/fuzz/work/<family>, never into the seed corpus.
#
#   scripts/fuzz.sh                  CI run: replays every seed and regression
#                                    input, then a few seconds of fuzzing per
#                                    harness, a fixed number of inputs each
#   scripts/fuzz.sh --total N --workers W [family...]
#                                    long run: N inputs per harness, spread
#                                    over W parallel jobs; prints the figures
#                                    (inputs run, time, faults) per harness
#       [--max-time S]               ends each harness's long run after S seconds
#                                    at the latest (the figures say how far it got)
#       [--tag NAME]                 keeps this run's work in <family>-long-NAME, so
#                                    that two long runs (e.g. with SDKVARNOK_KERNELS
#                                    set and unset) can go side by side
#
# The long run of record: scripts/fuzz.sh --total 10000000 --workers 14
# Families: acquisition autoset processing render fft font. A fault stops the job that
# found it and leaves crash-* in build/fuzz/work/<family>-long/; copy it into
# tools/fuzz/regressions/<family>/ with its regression test and fix.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
root=$(pwd)

total=""
workers=1
max_time=0
tag=""
families=()
while [ "$#" -gt 0 ]; do
    case "$1" in
        --total) total="$2"; shift 2 ;;
        --workers) workers="$2"; shift 2 ;;
        --max-time) max_time="$2"; shift 2 ;;
        --tag) tag="-$2"; shift 2 ;;
        *) families+=("$1"); shift ;;
    esac
done
[ "${#families[@]}" -eq 0 ] && families=(acquisition autoset processing render fft font)

# Inputs per harness in the CI run: a few seconds each on one core.
declare -A ci_runs=([acquisition]=10000 [autoset]=3000 [processing]=10000 [render]=150000
                   [fft]=20000 [font]=40000)

bash scripts/install-deps.sh clang-14 libclang-rt-14-dev >/dev/null
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzzers -j "$SDK_JOBS"
build="$root/build/fuzz"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"

if [ -z "$total" ]; then
    # Seeds and regressions first, then the stack-frame check under clang.
    ctest --test-dir "$build/tools/fuzz" --output-on-failure
    for family in "${families[@]}"; do
        work="$build/work/$family"
        rm -rf "$work" && mkdir -p "$work"
        echo "== $family: ${ci_runs[$family]} inputs"
        "$build/tools/fuzz/${family}_fuzzer" -seed=1 -runs="${ci_runs[$family]}" -max_total_time=30 \
            -print_final_stats=1 -artifact_prefix="$work/" \
            "$work" "$root/tools/fuzz/corpus/$family" 2>&1 | grep -E "^(Done|stat::number_of_executed_units)" || true
        found=$(find "$work" -maxdepth 1 \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \))
        if [ -n "$found" ]; then
            echo "fault found by $family: $found"
            exit 1
        fi
    done
    exit 0
fi

status=0
for family in "${families[@]}"; do
    work="$build/work/$family-long$tag"
    rm -rf "$work" && mkdir -p "$work/corpus"
    per_job=$(( (total + workers - 1) / workers ))
    start=$(date +%s)
    (cd "$work" && "$build/tools/fuzz/${family}_fuzzer" -jobs="$workers" -workers="$workers" \
        -runs="$per_job" -max_total_time="$max_time" -artifact_prefix="$work/" -print_final_stats=1 \
        corpus "$root/tools/fuzz/corpus/$family" >/dev/null 2>&1) || true
    seconds=$(( $(date +%s) - start ))
    runs=$(cat "$work"/fuzz-*.log 2>/dev/null | sed -n 's/^stat::number_of_executed_units: *//p' |
           awk '{s += $1} END {print s + 0}' || true)
    faults=$(find "$work" -maxdepth 1 \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
    echo "$family${tag:+ ($tag)}: $runs inputs in $seconds s on $workers workers, $faults fault(s)" \
        "(kernels: ${SDKVARNOK_KERNELS:-default})"
    [ "$faults" -eq 0 ] || status=1
done
exit $status
