#!/usr/bin/env bash
# Runs pytest on the binding's tests with the first Python that has pytest:
# $SDK_PYTHON, python3 on PATH, then the system's /usr/bin/python3 (Debian's
# python3-pytest). Exits 77 (a skip for CTest) when none has it.
# Usage: run_pytest.sh <pytest arguments>...
set -uo pipefail

for python in ${SDK_PYTHON:-} python3 /usr/bin/python3; do
    if command -v "$python" >/dev/null 2>&1 && "$python" -c "import pytest" 2>/dev/null; then
        exec "$python" -m pytest -p no:cacheprovider "$@"
    fi
done
echo "SKIPPED: no Python with pytest found (tried: ${SDK_PYTHON:-} python3 /usr/bin/python3);" \
     "install python3-pytest (scripts/install-deps.sh does) to run the Python binding's tests"
exit 77
