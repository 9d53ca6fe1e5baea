#!/usr/bin/env bash
# Builds everything and runs every test: the main suite (unit tests against the
# scripted fake driver, the simulated device's own and end-to-end tests, the
# scope command, Python, install and export checks), then the Windows DLLs under
# Wine, then the sanitizer, fuzzing and memcheck runs.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)"
ctest --preset default
# The unit and end-to-end tests once more on the plain kernels, as a processor
# without vector units runs them (the build and packaging checks need no rerun).
SDKVARNOK_KERNELS=plain ctest --preset default -E \
    '^(exported_symbols|frame_limit_is_an_error|vector_code_only_in_.*|install_and_consume|python_test_(packaging|declarations))$'

bash scripts/test-windows.sh
bash scripts/test-sanitizers.sh
