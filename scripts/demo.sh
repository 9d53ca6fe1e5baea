#!/usr/bin/env bash
# Builds the library and runs the demo on the driver library beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh

bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default -j "$SDK_JOBS"
cmake --build --preset default --target varnok-scope && root="$PWD" && cd "$OLDPWD" && "$root/build/default/apps/varnok-scope/varnok-scope"
