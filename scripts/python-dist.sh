#!/usr/bin/env bash
# Builds the Python package's sdist and wheel with one command, offline:
#   bash scripts/python-dist.sh [build folder] [output folder]
# The wheel carries the libraries of the build folder (default build/default,
# which must be built); both archives land in the output folder (default
# dist/python). Uses Debian's python3-build (`python3 -m build`), which checks
# the backend's hooks as pip does, without an isolated environment (the
# backend needs nothing from a package index).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="$(realpath -m "${1:-$root/build/default}")"
out_dir="$(realpath -m "${2:-$root/dist/python}")"
python="${SDK_PYTHON:-/usr/bin/python3}"

if ! "$python" -c "import build" 2>/dev/null; then
    echo "python-dist: $python has no 'build' module; install python3-build" \
         "(scripts/install-deps.sh does)" >&2
    exit 1
fi
mkdir -p "$out_dir"
SDKVARNOK_BUILD_DIR="$build_dir" "$python" -m build --no-isolation --sdist --wheel \
    --outdir "$out_dir" "$root/bindings/python"
ls -l "$out_dir"
