"""Build backend of the sdkvarnok package (PEP 517 and PEP 660), standard
library only: wheels, editable wheels and sdists.

The wheel carries the package's Python files and copies of the project's
shared libraries, taken from a build folder: $SDKVARNOK_BUILD_DIR (an
absolute path), or else build/default of the project (the folder that
scripts/test.sh and scripts/demo.sh build). In an unpacked sdist, which carries
the libraries' sources under project/, the wheel is built, when no build folder
is given, from a fresh CMake build of those sources (needs CMake, a C/C++
compiler and the libraries' build dependencies, nothing from the network).

An editable install (``pip install -e ./bindings/python``) puts the source folder
bindings/python/ on the path and records the build folder, from which the package then
loads the libraries; rebuilding the project needs no reinstall.

The metadata comes from pyproject.toml's [project] table; the version from
include/SDKVarnokDLL/sdk_api.h (or, in an unpacked sdist, from its PKG-INFO).

It needs nothing from a package index, so ``pip install ./bindings/python`` works
offline with any interpreter's pip. A setuptools build would not: setuptools
before 70 builds wheels only with the separate wheel package, which is not
installed beside every interpreter here, and pip's isolated build would have
to fetch both.
"""

import base64
import contextlib
import hashlib
import io
import os
import re
import shutil
import subprocess
import sys
import sysconfig
import tarfile
import tempfile
import zipfile
from pathlib import Path

try:
    import tomllib
except ImportError:  # Python before 3.11
    tomllib = None

NAME = "sdkvarnok"
SOURCE_DIR = Path(__file__).resolve().parent.parent  # bindings/python/
PACKAGE_DIR = SOURCE_DIR / NAME
# The C/C++ sources an sdist carries, beside its pyproject.toml.
EMBEDDED_PROJECT_DIR = SOURCE_DIR / "project"
IN_SDIST = (EMBEDDED_PROJECT_DIR / "CMakeLists.txt").is_file()
PROJECT_DIR = EMBEDDED_PROJECT_DIR if IN_SDIST else SOURCE_DIR.parent.parent
ENV_BUILD_DIR = "SDKVARNOK_BUILD_DIR"
DEFAULT_BUILD_DIR = PROJECT_DIR / "build" / "default"

# Each library under the build folder, installed under its soname.
LIBRARIES = (
    ("libs/simulator", "libDSOVarnokUSB.so.1"),
    ("", "libSDKVarnokDLL.so.1"),
    ("libs/surfaces", "libSdkSurfaces.so.1"),
    ("libs/recording", "libSdkRecording.so.1"),
    ("libs/measure", "libSdkMeasure.so.1"),
    ("libs/session", "libSdkSession.so.1"),
)

# What the sdist carries of the project: enough to build the libraries above
# with the command, the tests, the benchmarks and the fuzzers off.
PROJECT_FILES = ("CMakeLists.txt", "LICENSE")
PROJECT_FOLDERS = ("cmake", "include", "sdk", "libs/os", "libs/simulator", "libs/surfaces",
                   "libs/recording", "libs/measure", "libs/session", "tools/packaging/debian")
# The examples folder is always part of the build: its C programs and their list.
PROJECT_EXAMPLES = ("examples/CMakeLists.txt", "examples/search_device.c", "examples/acquire_loop.c")
CMAKE_OPTIONS = ("-DCMAKE_BUILD_TYPE=Release", "-DSDK_BUILD_APPS=OFF", "-DSDK_BUILD_TESTS=OFF",
                 "-DSDK_BUILD_BENCHMARKS=OFF", "-DSDK_BUILD_FUZZERS=OFF")
CMAKE_TARGETS = tuple(name.split(".")[0][3:] for _, name in LIBRARIES)

HEADER = PROJECT_DIR / "include" / "SDKVarnokDLL" / "sdk_api.h"
PKG_INFO = SOURCE_DIR / "PKG-INFO"  # only in an unpacked sdist
# The project's licence file: the tree's top one, or an unpacked sdist's own.
# The module an editable install adds beside the .pth file: it names the
# build folder the source tree's package loads its libraries from.
EDITABLE_MODULE = "_sdkvarnok_editable"
# Fixed timestamps keep the archives reproducible.
ZIP_DATE = (2020, 1, 1, 0, 0, 0)
TAR_MTIME = 1577836800


def _version():
    """The project's one version, from the SDK's public header."""
    if PKG_INFO.is_file():
        match = re.search(r"^Version: (\S+)$", PKG_INFO.read_text(), re.MULTILINE)
        if match:
            return match.group(1)
    match = re.search(r'#define SDKVARNOK_VERSION_STRING "([^"]+)"', HEADER.read_text())
    if match is None:
        raise RuntimeError(f"no SDKVARNOK_VERSION_STRING in {HEADER}")
    return match.group(1)


def _project():
    """The [project] table of pyproject.toml."""
    text = (SOURCE_DIR / "pyproject.toml").read_text()
    if tomllib is None:
        raise RuntimeError("reading pyproject.toml needs Python 3.11 or later (tomllib)")
    return tomllib.loads(text)["project"]


def _licence_files():
    """(name, bytes) of each file of [project] license-files: found beside
    pyproject.toml (an unpacked sdist) or at the top of the project."""
    files = []
    for name in _project().get("license-files", []):
        for folder in (SOURCE_DIR, PROJECT_DIR):
            if (folder / name).is_file():
                files.append((name, (folder / name).read_bytes()))
                break
        else:
            raise RuntimeError(f"licence file {name} not found in {SOURCE_DIR} or {PROJECT_DIR}")
    return files


def _tag():
    # The libraries are native code, the Python files are not tied to one
    # interpreter: any Python 3 on this platform.
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return f"py3-none-{platform}"


def _cmake_build(folder):
    """Configures and builds the sdist's project sources in folder, the
    libraries alone. CMAKE_BUILD_PARALLEL_LEVEL, if set, caps the jobs."""
    cmake = shutil.which("cmake")
    if cmake is None:
        raise RuntimeError(
            f"building {NAME} from its sdist needs CMake (or set {ENV_BUILD_DIR} to a "
            "build folder of the project to take the libraries from)")
    configure = [cmake, "-S", str(PROJECT_DIR), "-B", str(folder), *CMAKE_OPTIONS]
    if shutil.which("ninja"):
        configure += ["-G", "Ninja"]
    build = [cmake, "--build", str(folder), "--target", *CMAKE_TARGETS]
    if not os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL"):
        build += ["--parallel", str(os.cpu_count() or 1)]
    for command in (configure, build):
        # The output goes to pip, which shows it when the build fails.
        result = subprocess.run(command, stdout=sys.stderr, stderr=sys.stderr)
        if result.returncode != 0:
            raise RuntimeError(f"{' '.join(command)} failed (exit status {result.returncode})")


@contextlib.contextmanager
def _libraries_dir():
    """The build folder the wheel's libraries come from: the one given, or in
    an unpacked sdist a scratch build of its sources, removed afterwards."""
    if IN_SDIST and not os.environ.get(ENV_BUILD_DIR):
        with tempfile.TemporaryDirectory(prefix=f"{NAME}-build-") as scratch:
            _cmake_build(Path(scratch))
            yield _build_dir(Path(scratch))
    else:
        yield _build_dir()


def _build_dir(folder=None):
    folder = folder or Path(os.environ.get(ENV_BUILD_DIR) or DEFAULT_BUILD_DIR)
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


def _package_sources():
    return sorted(p for p in PACKAGE_DIR.rglob("*")
                  if p.is_file() and (p.suffix == ".py" or p.name == "py.typed"))


def _project_sources():
    """The files of the project the libraries are built from."""
    paths = [PROJECT_DIR / name for name in PROJECT_FILES + PROJECT_EXAMPLES]
    for folder in PROJECT_FOLDERS:
        paths += [p for p in (PROJECT_DIR / folder).rglob("*")
                  if p.is_file() and "__pycache__" not in p.parts
                  and not any(part.startswith(".") for part in p.relative_to(PROJECT_DIR).parts)]
    missing = [str(p) for p in paths if not p.is_file()]
    if missing:
        raise RuntimeError(f"the sdist's project sources are missing: {', '.join(missing)}")
    return sorted(paths)


def _files(folder):
    """(path in the wheel, bytes) of every file of the package, the libraries
    taken from the build folder."""
    for path in _package_sources():
        name = path.relative_to(SOURCE_DIR).as_posix()
        if name == f"{NAME}/_version.py":
            # Installed, the package has no header beside it: it carries the
            # version as a literal.
            yield name, f'__version__ = "{_version()}"\n'.encode()
        else:
            yield name, path.read_bytes()
    for sub, name in LIBRARIES:
        yield f"{NAME}/_libs/{name}", (folder / sub / name).read_bytes()


def _metadata(version):
    """The core metadata (2.4) of [project]: the licence as an SPDX
    expression and the licence files, as PEP 639 writes them."""
    project = _project()
    lines = ["Metadata-Version: 2.4", f"Name: {project['name']}", f"Version: {version}",
             f"Summary: {project['description']}"]
    licence = project.get("license")
    if isinstance(licence, str):
        lines.append(f"License-Expression: {licence}")
    elif isinstance(licence, dict) and "text" in licence:
        lines.append(f"License: {licence['text']}")
    lines += [f"License-File: {name}" for name in project.get("license-files", [])]
    if project.get("keywords"):
        lines.append(f"Keywords: {','.join(project['keywords'])}")
    lines += [f"Classifier: {c}" for c in project.get("classifiers", [])]
    if "requires-python" in project:
        lines.append(f"Requires-Python: {project['requires-python']}")
    lines += [f"Requires-Dist: {r}" for r in project.get("dependencies", [])]
    for extra, requirements in project.get("optional-dependencies", {}).items():
        lines.append(f"Provides-Extra: {extra}")
        lines += [f'Requires-Dist: {r}; extra == "{extra}"' for r in requirements]
    return ("\n".join(lines) + "\n").encode()


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def _dist_info(version):
    dist_info = f"{NAME}-{version}.dist-info"
    wheel = (f"Wheel-Version: 1.0\nGenerator: {NAME}_build\nRoot-Is-Purelib: false\n"
             f"Tag: {_tag()}\n").encode()
    licences = [(f"{dist_info}/licenses/{name}", data) for name, data in _licence_files()]
    return dist_info, [(f"{dist_info}/METADATA", _metadata(version)),
                       (f"{dist_info}/WHEEL", wheel),
                       (f"{dist_info}/top_level.txt", f"{NAME}\n".encode())] + licences


def _write_wheel(wheel_directory, version, entries):
    dist_info, meta_files = _dist_info(version)
    wheel_name = f"{NAME}-{version}-{_tag()}.whl"
    entries = list(entries) + meta_files
    record = [_record_line(name, data) for name, data in entries]
    record.append(f"{dist_info}/RECORD,,")
    entries.append((f"{dist_info}/RECORD", ("\n".join(record) + "\n").encode()))
    with zipfile.ZipFile(Path(wheel_directory) / wheel_name, "w", zipfile.ZIP_DEFLATED) as wheel:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=ZIP_DATE)
            executable = name.endswith(".so.1")
            info.external_attr = (0o755 if executable else 0o644) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(info, data)
    return wheel_name


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_editable(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def prepare_metadata_for_build_editable(metadata_directory, config_settings=None):
    return prepare_metadata_for_build_wheel(metadata_directory, config_settings)


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    version = _version()
    dist_info, files = _dist_info(version)
    for name, data in files:
        target = Path(metadata_directory) / name
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(data)
    return dist_info


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    with _libraries_dir() as folder:
        return _write_wheel(wheel_directory, _version(), _files(folder))


def build_editable(wheel_directory, config_settings=None, metadata_directory=None):
    """A wheel that puts bindings/python/ on the path (a .pth file) and names the
    build folder the libraries are loaded from. The folder need not be built
    yet: the package says what is missing when it loads them."""
    folder = Path(os.environ.get(ENV_BUILD_DIR) or DEFAULT_BUILD_DIR)
    if not folder.is_absolute():
        raise RuntimeError(f"{ENV_BUILD_DIR} must be an absolute path, not {folder}")
    entries = [(f"{NAME}_editable.pth", f"{SOURCE_DIR}\n".encode()),
               (f"{EDITABLE_MODULE}.py",
                (f'"""Written by an editable install of {NAME}."""\n'
                 f"BUILD_DIR = {str(folder)!r}\n").encode())]
    return _write_wheel(wheel_directory, _version(), entries)


def build_sdist(sdist_directory, config_settings=None):
    """sdkvarnok-<version>.tar.gz: pyproject.toml, the backend, the package's
    sources, the licence file, PKG-INFO and, under project/, the C/C++ sources of
    the libraries. A wheel built from it takes the libraries from
    $SDKVARNOK_BUILD_DIR, a build of the project, or else builds them."""
    version = _version()
    root = f"{NAME}-{version}"
    members = [("pyproject.toml", (SOURCE_DIR / "pyproject.toml").read_bytes()),
               ("PKG-INFO", _metadata(version))] + _licence_files()
    members += [(p.relative_to(SOURCE_DIR).as_posix(), p.read_bytes())
                for p in sorted((SOURCE_DIR / "build_support").glob("*.py"))]
    for path in _package_sources():
        name = path.relative_to(SOURCE_DIR).as_posix()
        data = path.read_bytes()
        if name == f"{NAME}/_version.py":
            data = f'__version__ = "{version}"\n'.encode()
        members.append((name, data))
    members += [(f"project/{path.relative_to(PROJECT_DIR).as_posix()}", path.read_bytes())
                for path in _project_sources()]
    sdist_name = f"{root}.tar.gz"
    with tarfile.open(Path(sdist_directory) / sdist_name, "w:gz", format=tarfile.PAX_FORMAT) as tar:
        for name, data in members:
            info = tarfile.TarInfo(f"{root}/{name}")
            info.size, info.mtime, info.mode = len(data), TAR_MTIME, 0o644
            tar.addfile(info, io.BytesIO(data))
    return sdist_name
