#!/usr/bin/env bash
# The memory, thread and undefined-behaviour checks of CI, in four steps:
#  1. the whole test suite built with AddressSanitizer + UndefinedBehaviorSanitizer
#     (asan preset, gcc; leaks detected, every report fatal). The one test left
#     out, install_and_consume, builds an outside application with plain flags,
#     which cannot load a sanitized library; the plain build runs it (the Python
#     tests skip themselves in a sanitized build for the same reason).
#  2. the libFuzzer harnesses (scripts/fuzz.sh): every seed and regression
#     input, then a bounded number of inputs per harness; once with the
#     kernels the processor chooses and once with SDKVARNOK_KERNELS=plain;
#  3. the tests that run threads, built with ThreadSanitizer (tsan preset);
#  4. valgrind memcheck over every test program of the default build (one
#     case of pure arithmetic left to step 1, see MEMCHECK_SKIPPED_CASES): no
#     error and no leak (definite, indirect or possible).
# The sanitizer builds compile at -O1 with line tables only (-g1): half the
# compile time of -O2 -g, and every report still names the file and line.
# Run from anywhere: bash scripts/test-sanitizers.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh

bash scripts/install-deps.sh clang-14 libclang-rt-14-dev valgrind

echo "== AddressSanitizer + UndefinedBehaviorSanitizer: whole test suite"
cmake --preset asan
cmake --build --preset asan -j "$SDK_JOBS"
ctest --preset asan -j "$SDK_JOBS"

echo "== libFuzzer harnesses"
bash scripts/fuzz.sh
echo "== libFuzzer harnesses on the plain kernels"
SDKVARNOK_KERNELS=plain bash scripts/fuzz.sh

echo "== ThreadSanitizer: the tests that run threads"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$SDK_JOBS"
ctest --preset tsan -j "$SDK_JOBS"

echo "== valgrind memcheck: the test programs of the default build"
# memcheck needs no build of its own: it runs the default preset's programs
# (built here if this script runs alone), SDK_JOBS of them at a time.
cmake --preset default >/dev/null
cmake --build --preset default -j "$SDK_JOBS"
logs=build/default/memcheck
rm -rf "$logs" && mkdir -p "$logs"
memcheck_one() {
    local test="$1" logs="$2" name
    name=$(basename "$test")
    if valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
        --errors-for-leak-kinds=definite,indirect,possible --show-leak-kinds=definite,indirect,possible \
        --quiet --log-file="$logs/$name.log" "$test" --gtest_brief=1 \
        --gtest_filter="-$MEMCHECK_SKIPPED_CASES" >/dev/null 2>&1; then
        echo "memcheck clean: $name"
    else
        echo "memcheck FAILED: $name ($logs/$name.log)"
        cat "$logs/$name.log"
    fi
}
export -f memcheck_one
# Cases that compute over every input of one function and touch no memory the
# program's other cases do not (the line stepper's arithmetic for every line,
# 2 s natively, a minute under memcheck); the AddressSanitizer run has them.
export MEMCHECK_SKIPPED_CASES="RasterLine.StepwiseErrorTermGivesThePixelsOfTheExactDivisionForEveryLine"
# The live view's server test runs a real server, its acquisition thread and
# recordings for minutes under memcheck, which runs one thread at a time; the
# AddressSanitizer run above covers it (leaks included).
find build/default/tests -type f -name '*_test' -perm -u+x ! -name 'webview_server_test' | sort |
    xargs -P "$SDK_JOBS" -I{} bash -c 'memcheck_one "$1" "$2"' _ {} "$logs" | tee "$logs/summary.txt"
passed_count=$(grep -c "^memcheck clean:" "$logs/summary.txt" || true)
failed_count=$(grep -c "^memcheck FAILED:" "$logs/summary.txt" || true)
echo "memcheck: $passed_count passed, $failed_count failed"
[ "$failed_count" -eq 0 ]
