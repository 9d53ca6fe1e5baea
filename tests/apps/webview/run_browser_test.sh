#!/usr/bin/env bash
# Runs browser_test.py with the first Python that has Debian's websocket and
# PIL modules (python3-websocket, python3-pil): $SDK_PYTHON, python3 on PATH,
# then /usr/bin/python3. Exits 77 (a skip for CTest) when none has them.
set -uo pipefail
here="$(dirname "$0")"
for python in ${SDK_PYTHON:-} python3 /usr/bin/python3; do
    if command -v "$python" >/dev/null 2>&1 && "$python" -c "import websocket, PIL" 2>/dev/null; then
        exec "$python" "$here/browser_test.py" "$@"
    fi
done
echo "SKIPPED: no Python with the websocket and PIL modules; install python3-websocket and" \
     "python3-pil (scripts/install-deps.sh does)"
exit 77
