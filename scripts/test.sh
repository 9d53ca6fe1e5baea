#!/usr/bin/env bash
# Builds everything and runs every test: the main suite (unit tests against the
# scripted fake driver, the simulated device's own and end-to-end tests, the
# scope command, Python, install and export checks) and the bounded soak run
# (scripts/soak.sh), then the Windows DLLs under
# Wine, the builds and Debian packages that users and packagers make, and the
# sanitizer (address, undefined behaviour, threads), fuzzing and memcheck runs.
# Each step's time is printed as it ends, and all of them with the total at the
# end (also when a step fails), so that every log shows where the time goes.
set -euo pipefail
cd "$(dirname "$0")/.."

step_times=()
run_start=$SECONDS
print_times() {
    local status=$?
    echo "== step times"
    local line
    for line in "${step_times[@]}"; do
        echo "$line"
    done
    if [ "$status" -ne 0 ] && [ -n "$current_step" ]; then
        printf '  %-34s %6ds  (failed)\n' "$current_step" "$((SECONDS - current_start))"
    fi
    printf '  %-34s %6ds\n' "total" "$((SECONDS - run_start))"
}
trap print_times EXIT

# step NAME COMMAND [ARGUMENTS...]: runs the command and notes how long it took.
current_step=""
current_start=0
step() {
    current_step="$1"
    shift
    current_start=$SECONDS
    "$@"
    local took=$((SECONDS - current_start))
    echo "== step \"$current_step\" took ${took}s"
    step_times+=("$(printf '  %-34s %6ds' "$current_step" "$took")")
    current_step=""
}

# The whole run writes about 8 GB (five build trees, two Wine prefixes, the
# packages); a full disk shows up later as odd Wine and here-document errors,
# so say at the start how much room there is.
free_kb=$(df -Pk . | awk 'NR == 2 { print $4 }')
echo "== disk: $((free_kb / 1024 / 1024)) GB free where the build trees go"
if [ "$free_kb" -lt $((10 * 1024 * 1024)) ]; then
    echo "warning: less than 10 GB free; the run needs about 8 GB" >&2
fi

step "install dependencies" bash scripts/install-deps.sh
source scripts/jobs.sh

step "configure (default)" cmake --preset default
step "build (default)" cmake --build --preset default -j "$SDK_JOBS"
step "test suite" ctest --preset default -j "$SDK_JOBS"
# The unit and end-to-end tests once more on the plain kernels, as a processor
# without vector units runs them: the tests labelled "kernels" (the build,
# packaging, Python, browser and recording-reader checks need no rerun).
step "test suite, plain kernels" env SDKVARNOK_KERNELS=plain \
    ctest --preset default -j "$SDK_JOBS" -L '^kernels$'
step "soak" bash scripts/soak.sh

step "Windows x64 under Wine" bash scripts/test-windows.sh
# The 32-bit Windows DLLs under 32-bit Wine, and the release archive of both.
step "Windows x86 under Wine" bash scripts/test-windows-x86.sh
step "Windows release archive" bash scripts/windows-release.sh
step "packaging" bash scripts/test-packaging.sh
step "sanitizers, fuzzing, memcheck" bash scripts/test-sanitizers.sh
