#!/usr/bin/env bash
# wine-run.sh PREFIX PROGRAM [ARGS...]: runs a cross-built Windows program under
# Wine, headless and quiet, in the Wine prefix PREFIX (created on first use; a
# lock keeps parallel test runs from creating it twice). The program's exit
# status is passed through.
set -euo pipefail

prefix="$(realpath -m "$1")"  # Wine wants an absolute prefix
shift

export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
unset DISPLAY WAYLAND_DISPLAY

if [ ! -f "$prefix/system.reg" ]; then
    mkdir -p "$(dirname "$prefix")"
    (
        flock 9
        if [ ! -f "$prefix/system.reg" ]; then
            if ! log="$(wineboot -i 2>&1)"; then
                echo "wine-run.sh: wineboot failed for $prefix" >&2
                echo "$log" >&2
                exit 1
            fi
            wineserver -w
        fi
    ) 9>"$prefix.lock"
fi

# Keep one Wine server up between the many short test programs: starting it
# with Wine's services for each program costs seconds. It ends by itself some
# seconds after the last program (or at once with "wineserver -k").
wineserver -p5 >/dev/null 2>&1 || true

exec wine "$@"
