"""The package's version: the project's one version, held in the SDK's public
header. An installed package carries it as written here by the build backend;
in the source tree it is read from the header beside the package."""

import re
from pathlib import Path


def _from_header(header: Path) -> str:
    text = header.read_text()
    match = re.search(r'#define SDKVARNOK_VERSION_STRING "([^"]+)"', text)
    if match is None:
        raise RuntimeError(f"no SDKVARNOK_VERSION_STRING in {header}")
    return match.group(1)


__version__ = _from_header(Path(__file__).resolve().parents[3] / "include" / "SDKVarnokDLL" / "sdk_api.h")
