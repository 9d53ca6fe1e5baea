#!/usr/bin/env bash
# Builds the live view (preset "default") and measures its server's frames per
# second and CPU use with 1 and 4 pages (tools/bench/webview_bench.py). Extra
# arguments go to the script (for example --seconds 10 or --size 1024x768).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default -j 4 --target varnok-webview
python3 tools/bench/webview_bench.py --webview build/default/apps/webview/varnok-webview "$@"
