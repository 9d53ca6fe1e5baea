#!/usr/bin/env bash
# Builds the library and runs the demo on the driver library beside it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)"
./build/default/examples/search_device "$@"
