#!/usr/bin/env bash
# Builds everything and runs every test: the main suite (unit tests against the
# scripted fake driver, the simulated device's own and end-to-end tests, the
# scope command, Python, install and export checks) and the bounded soak run
# (scripts/soak.sh), then the Windows DLLs under
# Wine, the builds and Debian packages that users and packagers make, and the
# sanitizer (address, undefined behaviour, threads), fuzzing and memcheck runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/jobs.sh

cmake --preset default
cmake --build --preset default -j "$SDK_JOBS"
ctest --preset default -j "$SDK_JOBS"
# The unit and end-to-end tests once more on the plain kernels, as a processor
# without vector units runs them (the build, packaging, Python, live-view and
# recording-reader checks need no rerun).
SDKVARNOK_KERNELS=plain ctest --preset default -j "$SDK_JOBS" -E \
    '^(exported_symbols|frame_limit_is_an_error|vector_code_only_in_.*|install_and_consume|versions_agree|man_page_matches_help|public_header_.*|python_.*|webview_.*|recording_readers.*|scope_serve_snapshot)$'
bash scripts/soak.sh

bash scripts/test-windows.sh
# The 32-bit Windows DLLs under 32-bit Wine, and the release archive of both.
bash scripts/test-windows-x86.sh
bash scripts/windows-release.sh
bash scripts/test-packaging.sh
bash scripts/test-sanitizers.sh
