#!/usr/bin/env bash
# Builds everything and runs every test: the main suite (unit tests against the
# scripted fake driver, the simulated device's own and end-to-end tests, the
# scope command, Python, install and export checks) and the bounded soak run
# (scripts/soak.sh), then the Windows DLLs under
# Wine, the builds and Debian packages that users and packagers make, and the
# sanitizer (address, undefined behaviour, threads), fuzzing and memcheck runs.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh

bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default -j "$SDK_JOBS"
ctest --preset default -j "$SDK_JOBS"
bash scripts/soak.sh

bash scripts/test-windows.sh
bash scripts/test-packaging.sh
bash scripts/test-sanitizers.sh
