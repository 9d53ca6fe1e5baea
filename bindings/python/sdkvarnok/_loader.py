"""Finding and loading the project's shared libraries.

Four libraries: libDSOVarnokUSB (the driver; in this project the simulated
scope, with its control functions), libSDKVarnokDLL (the SDK, which needs the
driver), libSdkSurfaces (the drawing surfaces) and libSdkMeasure (the
measurements and the framing autoset, over the SDK).

Where they are looked for, first match wins:

1. the ``lib_dir`` argument of :func:`load`;
2. the folder named by the environment variable ``SDKVARNOK_LIB_DIR``;
3. the copies installed with the package (``sdkvarnok/_libs``), or, in an
   editable install (``pip install -e ./bindings/python``), the build folder it
   recorded.

The recording library (libSdkRecording, :mod:`sdkvarnok.recording`) and the
session library (libSdkSession, which :class:`sdkvarnok.Scope` runs on; it
needs the recording library) are loaded on first use from the folder the SDK
came from (or its ``libs/recording`` and ``libs/session`` subfolders): a build
without them still loads the other four.

A folder may be a build folder of the project (the libraries sit in it and in
its ``simulator``, ``surfaces`` and ``measure`` subfolders), an install
prefix (``lib``) or a folder holding the four files.

The SDK keeps module state of its own (gain corrections, the alternate-trigger
toggle, the interpolation table), so a process holds one set of libraries:
the first :func:`load` decides, and a later one that names another folder is
refused. The driver is loaded first, by its full path, so that the SDK's
dependency on it resolves to that same copy: the simulator controlled from
Python is the one the SDK talks to.
"""

import ctypes
import os
import sys
import threading
from pathlib import Path
from typing import Dict, Mapping, Optional, Tuple, Union

from . import exports
from .errors import LibraryNotFoundError

ENV_LIB_DIR = "SDKVARNOK_LIB_DIR"
PACKAGE_LIB_DIR = Path(__file__).resolve().parent / "_libs"

# Library role -> file name stem; the versioned name (soname) is tried first.
LIBRARY_NAMES = {
    "driver": "libDSOVarnokUSB",
    "sdk": "libSDKVarnokDLL",
    "surfaces": "libSdkSurfaces",
    "measure": "libSdkMeasure",
}
_SUBFOLDERS = ("", "libs/simulator", "libs/surfaces", "libs/measure", "lib")
RECORDING_LIBRARY_NAME = "libSdkRecording"
SESSION_LIBRARY_NAME = "libSdkSession"
_SONAME_SUFFIX = ".so.1"

_lock = threading.Lock()
_loaded: Optional["Libraries"] = None


class Libraries:
    """The four loaded libraries with their functions declared.

    Attributes: ``sdk``, ``driver``, ``surfaces``, ``measure`` (ctypes.CDLL), ``paths``
    (role -> file), ``has_simulator`` (the driver carries the simulated
    device's control functions) and ``has_spectrum`` (the measurement library
    carries the spectrum: not its Windows build).
    """

    sdk: ctypes.CDLL
    driver: ctypes.CDLL
    surfaces: ctypes.CDLL
    measure: ctypes.CDLL
    paths: Dict[str, Path]
    has_simulator: bool
    has_spectrum: bool
    #: Set by :func:`load_recording` once the recording library is loaded.
    recording: ctypes.CDLL
    paths_recording: Path
    paths_session: Path
    _session: Optional[ctypes.CDLL] = None

    def __init__(self, paths: Mapping[str, Path]) -> None:
        self.paths = dict(paths)
        try:
            self.driver = ctypes.CDLL(str(paths["driver"]))
            self.sdk = ctypes.CDLL(str(paths["sdk"]))
            self.surfaces = ctypes.CDLL(str(paths["surfaces"]))
            self.measure = ctypes.CDLL(str(paths["measure"]))
        except OSError as error:
            raise LibraryNotFoundError(f"cannot load the project's libraries: {error}") from error
        exports.declare(self.sdk, exports.SDK_EXPORTS)
        from . import measure, simulator, surfaces  # they import this module

        exports.declare(self.surfaces, surfaces.SURFACE_EXPORTS)
        exports.declare(self.measure, measure.MEASURE_CORE_EXPORTS)
        # The spectrum is left out of the Windows build of the library.
        self.has_spectrum = hasattr(self.measure, "measSpectrum")
        if self.has_spectrum:
            exports.declare(self.measure, measure.SPECTRUM_EXPORTS)
        self.has_simulator = hasattr(self.driver, "simReset")
        if self.has_simulator:
            exports.declare(self.driver, simulator.SIMULATOR_EXPORTS)

    def __repr__(self) -> str:
        return f"Libraries({self.paths['sdk'].parent})"

    @property
    def session(self) -> ctypes.CDLL:
        """The session library (loaded on first use; :func:`load_session`)."""
        return load_session(self)


def _find_in(folder: Path) -> Dict[str, Path]:
    """Role -> path of each library found under folder (a build folder, an
    install prefix or a plain folder)."""
    found: Dict[str, Path] = {}
    for role, stem in LIBRARY_NAMES.items():
        for sub in _SUBFOLDERS:
            for name in (stem + _SONAME_SUFFIX, stem + ".so"):
                candidate = folder / sub / name
                if candidate.is_file():
                    found[role] = candidate.absolute()
                    break
            if role in found:
                break
    return found


def _editable_build_dir() -> Optional[Path]:
    """The build folder an editable install recorded, or None."""
    try:
        import _sdkvarnok_editable  # type: ignore[import]
    except ImportError:
        return None
    return Path(_sdkvarnok_editable.BUILD_DIR)


def find_libraries(lib_dir: Union[str, "os.PathLike[str]", None] = None
                   ) -> Tuple[Path, Dict[str, Path]]:
    """The folder searched and the role -> path map of the four libraries.

    Raises LibraryNotFoundError naming what is missing and where it looked.
    """
    if lib_dir is not None:
        origin, folder = "lib_dir argument", Path(lib_dir)
    elif os.environ.get(ENV_LIB_DIR):
        origin, folder = f"${ENV_LIB_DIR}", Path(os.environ[ENV_LIB_DIR])
    else:
        origin, folder = "installed package", PACKAGE_LIB_DIR
        editable = _editable_build_dir()
        if editable is not None and not PACKAGE_LIB_DIR.is_dir():
            origin, folder = "editable install", editable
    if not sys.platform.startswith("linux"):
        raise LibraryNotFoundError(f"this binding loads the Linux builds of the libraries; "
                                   f"{sys.platform} is not supported")
    found = _find_in(folder)
    missing = [LIBRARY_NAMES[role] for role in LIBRARY_NAMES if role not in found]
    if missing:
        hint = ("build the project (bash scripts/test.sh) and pass its build folder as "
                f"lib_dir or in ${ENV_LIB_DIR}, or reinstall the package after building")
        raise LibraryNotFoundError(
            f"{', '.join(missing)} not found in {folder} ({origin}): {hint}")
    return folder, found


def load(lib_dir: Union[str, "os.PathLike[str]", None] = None) -> Libraries:
    """Loads the libraries once per process and returns :class:`Libraries`.

    lib_dir: a build folder, install prefix or folder with the four files;
    None searches ``$SDKVARNOK_LIB_DIR`` and then the installed copies.
    A second call returns the same object; one naming a folder whose
    libraries differ from those loaded raises LibraryNotFoundError.
    """
    global _loaded
    with _lock:
        if _loaded is not None:
            if lib_dir is not None:
                _, paths = find_libraries(lib_dir)
                if paths != _loaded.paths:
                    raise LibraryNotFoundError(
                        f"the libraries of {_loaded.paths['sdk'].parent} are already loaded in "
                        f"this process; {lib_dir} cannot be loaded beside them")
            return _loaded
        _, paths = find_libraries(lib_dir)
        _loaded = Libraries(paths)
        return _loaded


def load_recording(libraries: Libraries) -> ctypes.CDLL:
    """The recording library beside the SDK of libraries (ctypes.CDLL),
    loaded once and kept on libraries. Raises LibraryNotFoundError when it
    is not there."""
    with _lock:
        loaded: Optional[ctypes.CDLL] = getattr(libraries, "recording", None)
        if loaded is not None:
            return loaded
        folder = Path(libraries.paths["sdk"]).parent
        for sub in ("", "libs/recording"):
            for name in (RECORDING_LIBRARY_NAME + _SONAME_SUFFIX, RECORDING_LIBRARY_NAME + ".so"):
                candidate = folder / sub / name
                if candidate.is_file():
                    try:
                        libraries.recording = ctypes.CDLL(str(candidate.absolute()))
                    except OSError as error:
                        raise LibraryNotFoundError(
                            f"cannot load {candidate}: {error} (it needs libzip and libhdf5)"
                        ) from error
                    libraries.paths_recording = candidate.absolute()
                    return libraries.recording
        raise LibraryNotFoundError(
            f"{RECORDING_LIBRARY_NAME} not found in {folder} or {folder / 'libs' / 'recording'}: build "
            "the project with libzip and libhdf5 installed (scripts/install-deps.sh)")


def _find_beside_sdk(libraries: Libraries, stem: str, sub: str) -> Optional[Path]:
    folder = Path(libraries.paths["sdk"]).parent
    for place in ("", sub):
        for name in (stem + _SONAME_SUFFIX, stem + ".so"):
            candidate = folder / place / name
            if candidate.is_file():
                return candidate.absolute()
    return None


def load_session(libraries: Libraries) -> ctypes.CDLL:
    """The session library beside the SDK of libraries, with its functions
    declared, loaded once (after the recording library, which it needs).
    Raises LibraryNotFoundError when it is not there."""
    loaded = libraries._session
    if loaded is not None:
        return loaded
    load_recording(libraries)
    with _lock:
        if libraries._session is not None:
            return libraries._session
        candidate = _find_beside_sdk(libraries, SESSION_LIBRARY_NAME, "libs/session")
        if candidate is None:
            folder = Path(libraries.paths["sdk"]).parent
            raise LibraryNotFoundError(
                f"{SESSION_LIBRARY_NAME} not found in {folder} or {folder / 'libs' / 'session'}: "
                "build the project (cmake --build --preset default)")
        try:
            dll = ctypes.CDLL(str(candidate))
        except OSError as error:
            raise LibraryNotFoundError(f"cannot load {candidate}: {error}") from error
        from . import _session

        exports.declare(dll, _session.SESSION_EXPORTS)
        libraries.paths_session = candidate
        libraries._session = dll
        return dll
