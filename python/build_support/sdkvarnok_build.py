"""Build backend of the sdkvarnok package (PEP 517), standard library only.

The wheel carries the package's Python files and copies of the project's
four shared libraries, taken from a build folder: $SDKVARNOK_BUILD_DIR (an
absolute path), or else build/default of the project (the folder that
scripts/test.sh and scripts/demo.sh build).

It needs nothing from a package index, so ``pip install ./python`` works
offline with any interpreter's pip. A setuptools build would not: setuptools
before 70 builds wheels only with the separate wheel package, which is not
installed beside every interpreter here, and pip's isolated build would have
to fetch both.
"""

import base64
import hashlib
import os
import re
import sysconfig
import zipfile
from pathlib import Path

NAME = "sdkvarnok"
SOURCE_DIR = Path(__file__).resolve().parent.parent  # python/
PACKAGE_DIR = SOURCE_DIR / NAME
PROJECT_DIR = SOURCE_DIR.parent
ENV_BUILD_DIR = "SDKVARNOK_BUILD_DIR"
DEFAULT_BUILD_DIR = PROJECT_DIR / "build" / "default"

# Each library under the build folder, installed under its soname.
LIBRARIES = (
    ("simulator", "libDSOVarnokUSB.so.1"),
    ("", "libSDKVarnokDLL.so.1"),
    ("surfaces", "libSdkSurfaces.so.1"),
    ("measure", "libSdkMeasure.so.1"),
)

SUMMARY = "ctypes binding of the scope SDK, its simulated device and its drawing surfaces"


HEADER = PROJECT_DIR / "sdk" / "sdk_api.h"


def _version():
    """The project's one version, from the SDK's public header."""
    match = re.search(r'#define SDKVARNOK_VERSION_STRING "([^"]+)"', HEADER.read_text())
    if match is None:
        raise RuntimeError(f"no SDKVARNOK_VERSION_STRING in {HEADER}")
    return match.group(1)


def _tag():
    # The libraries are native code, the Python files are not tied to one
    # interpreter: any Python 3 on this platform.
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return f"py3-none-{platform}"


def _build_dir():
    folder = Path(os.environ.get(ENV_BUILD_DIR) or DEFAULT_BUILD_DIR)
    if not folder.is_absolute():
        # pip runs the backend from the package folder, not from where it was
        # started: a relative path would name another folder than meant.
        raise RuntimeError(f"{ENV_BUILD_DIR} must be an absolute path, not {folder}")
    missing = [name for sub, name in LIBRARIES if not (folder / sub / name).is_file()]
    if missing:
        raise RuntimeError(
            f"{', '.join(missing)} not found under {folder}: build the project first "
            f"(bash scripts/test.sh builds build/default), or set {ENV_BUILD_DIR} to the "
            "build folder to take the libraries from")
    return folder


def _files():
    """(path in the wheel, bytes) of every file of the package."""
    for path in sorted(PACKAGE_DIR.rglob("*.py")):
        name = path.relative_to(SOURCE_DIR).as_posix()
        if name == f"{NAME}/_version.py":
            # Installed, the package has no header beside it: it carries the
            # version as a literal.
            yield name, f'__version__ = "{_version()}"\n'.encode()
        else:
            yield name, path.read_bytes()
    folder = _build_dir()
    for sub, name in LIBRARIES:
        yield f"{NAME}/_libs/{name}", (folder / sub / name).read_bytes()


def _metadata(version):
    return (f"Metadata-Version: 2.1\nName: {NAME}\nVersion: {version}\nSummary: {SUMMARY}\n"
            "Requires-Python: >=3.8\nProvides-Extra: numpy\n"
            "Requires-Dist: numpy; extra == \"numpy\"\n").encode()


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def _dist_info(version):
    dist_info = f"{NAME}-{version}.dist-info"
    wheel = (f"Wheel-Version: 1.0\nGenerator: {NAME}_build\nRoot-Is-Purelib: false\n"
             f"Tag: {_tag()}\n").encode()
    return dist_info, [(f"{dist_info}/METADATA", _metadata(version)),
                       (f"{dist_info}/WHEEL", wheel),
                       (f"{dist_info}/top_level.txt", f"{NAME}\n".encode())]


def get_requires_for_build_wheel(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    version = _version()
    dist_info, files = _dist_info(version)
    for name, data in files:
        target = Path(metadata_directory) / name
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(data)
    return dist_info


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    version = _version()
    dist_info, meta_files = _dist_info(version)
    wheel_name = f"{NAME}-{version}-{_tag()}.whl"
    entries = list(_files()) + meta_files
    record = [_record_line(name, data) for name, data in entries]
    record.append(f"{dist_info}/RECORD,,")
    entries.append((f"{dist_info}/RECORD", ("\n".join(record) + "\n").encode()))
    with zipfile.ZipFile(Path(wheel_directory) / wheel_name, "w", zipfile.ZIP_DEFLATED) as wheel:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            executable = name.endswith(".so.1")
            info.external_attr = (0o755 if executable else 0o644) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(info, data)
    return wheel_name
