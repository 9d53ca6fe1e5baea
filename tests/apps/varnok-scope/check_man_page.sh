#!/usr/bin/env bash
# The manual page names exactly the options that --help, serve --help and
# record --help name, and the version that --version prints.
#   check_man_page.sh VARNOK_SCOPE MAN_PAGE
set -euo pipefail
scope="$1"
page="$2"

from_help=$({ "$scope" --help; "$scope" serve --help; "$scope" record --help; } | grep -oE -- '--[a-z0-9][a-z0-9-]*' | sort -u)
from_page=$(sed 's/\\-/-/g' "$page" | grep -oE -- '--[a-z0-9][a-z0-9-]*' | sort -u)
if [ "$from_help" != "$from_page" ]; then
    echo "options differ between --help (<) and the manual page (>):"
    diff <(echo "$from_help") <(echo "$from_page") || true
    exit 1
fi

version=$("$scope" --version)
if ! grep -q "^\.TH .*\"$version\"" "$page"; then
    echo "the manual page's heading does not carry \"$version\""
    exit 1
fi
echo "manual page and --help agree: $(echo "$from_help" | wc -l) options, $version"
