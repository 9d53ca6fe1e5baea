#!/usr/bin/env bash
# The memory and undefined-behaviour checks of CI, in three steps:
#  1. the whole test suite built with AddressSanitizer + UndefinedBehaviorSanitizer
#     (asan preset, gcc; leaks detected, every report fatal). The one test left
#     out, install_and_consume, builds an outside application with plain flags,
#     which cannot load a sanitized library; the plain build runs it (the Python
#     tests skip themselves in a sanitized build for the same reason).
#  2. the libFuzzer harnesses (scripts/fuzz.sh): every seed and regression
#     input, then a bounded number of inputs per harness; once with the
#     kernels the processor chooses and once with SDKVARNOK_KERNELS=plain;
#  3. valgrind memcheck over every unit-test executable of a plain build (vg
#     preset): no error and no leak (definite, indirect or possible).
# Run from anywhere: bash scripts/test-sanitizers.sh
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh clang-14 libclang-rt-14-dev valgrind

echo "== AddressSanitizer + UndefinedBehaviorSanitizer: whole test suite"
cmake --preset asan
cmake --build --preset asan -j "$(nproc)"
ctest --preset asan

echo "== libFuzzer harnesses"
bash scripts/fuzz.sh
echo "== libFuzzer harnesses on the plain kernels"
SDKVARNOK_KERNELS=plain bash scripts/fuzz.sh

echo "== valgrind memcheck: unit tests"
cmake --preset vg >/dev/null
cmake --build --preset vg -j "$(nproc)"
failed=0
passed_count=0
failed_count=0
while IFS= read -r test; do
    name=$(basename "$test")
    if valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
        --errors-for-leak-kinds=definite,indirect,possible --show-leak-kinds=definite,indirect,possible \
        --quiet --log-file="build/vg/$name.memcheck.log" "$test" --gtest_brief=1 >/dev/null 2>&1; then
        echo "memcheck clean: $name"
        passed_count=$((passed_count + 1))
    else
        echo "memcheck FAILED: $name (build/vg/$name.memcheck.log)"
        cat "build/vg/$name.memcheck.log"
        failed=1
        failed_count=$((failed_count + 1))
    fi
done < <(find build/vg/tests -type f -name '*_test' -perm -u+x | sort)
echo "memcheck: $passed_count passed, $failed_count failed"
exit $failed
