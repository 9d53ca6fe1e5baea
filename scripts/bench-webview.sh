#!/usr/bin/env bash
# Builds the live view (preset "default") and measures its server under a
# header flood, slow clients and 200 pages at once, and its frames per second
# and CPU use with 0 to 16 pages (tools/bench/webview_bench.py). Extra
# arguments go to the script (for example --seconds 10, --size 1024x768, or
# --old-webview PATH to measure an older build beside it).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default -j 4 --target varnok-webview
# The first Python with Debian's websocket module (python3-websocket).
for python in ${SDK_PYTHON:-} python3 /usr/bin/python3; do
    if command -v "$python" >/dev/null 2>&1 && "$python" -c "import websocket" 2>/dev/null; then
        exec "$python" tools/bench/webview_bench.py --webview build/default/apps/webview/varnok-webview "$@"
    fi
done
echo "no Python with the websocket module; install python3-websocket" >&2
exit 1
