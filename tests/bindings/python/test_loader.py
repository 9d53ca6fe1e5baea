"""Finding the libraries, and loading them so that the simulator controlled
from Python is the driver the SDK calls."""

import os
import shutil
import subprocess
import sys

import pytest
from conftest import build_dir

import sdkvarnok as sv


def test_a_build_folder_yields_all_four_libraries():
    _, paths = sv.find_libraries(build_dir())
    assert {role: path.name for role, path in paths.items()} == {
        "driver": "libDSOVarnokUSB.so.1",
        "sdk": "libSDKVarnokDLL.so.1",
        "surfaces": "libSdkSurfaces.so.1",
        "measure": "libSdkMeasure.so.1",
    }


def test_a_folder_without_them_names_what_is_missing(tmp_path):
    shutil.copy(build_dir() / "libSDKVarnokDLL.so.1", tmp_path)
    with pytest.raises(sv.LibraryNotFoundError) as error:
        sv.find_libraries(tmp_path)
    message = str(error.value)
    assert "libDSOVarnokUSB" in message and "libSdkSurfaces" in message
    assert "libSDKVarnokDLL" not in message.split(" not found")[0]
    assert str(tmp_path) in message


def test_the_environment_variable_names_the_folder(monkeypatch, tmp_path):
    monkeypatch.setenv(sv.ENV_LIB_DIR, str(tmp_path))
    with pytest.raises(sv.LibraryNotFoundError, match="SDKVARNOK_LIB_DIR"):
        sv.find_libraries()


def test_importing_loads_nothing_and_the_series_says_what_is_missing(tmp_path):
    """VOLTS_PER_DIV is the session's table, read on first use: the package
    imports where no library is, and the name then raises the loader's error."""
    code = ("import sdkvarnok, sdkvarnok.conversion\n"
            "try:\n    sdkvarnok.VOLTS_PER_DIV\n"
            "except sdkvarnok.LibraryNotFoundError as e:\n    print('missing:', e)\n")
    package_folder = os.path.dirname(os.path.dirname(sv.__file__))
    env = dict(os.environ, SDKVARNOK_LIB_DIR=str(tmp_path),
               PYTHONPATH=os.pathsep.join([package_folder, os.environ.get("PYTHONPATH", "")]))
    run = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True,
                         timeout=60, check=False)
    assert run.returncode == 0, run.stderr
    assert run.stdout.startswith("missing:") and "SDKVARNOK_LIB_DIR" in run.stdout


def test_a_measurement_library_without_the_session_library_says_so(tmp_path):
    """The framing autoset runs in the session library, found at run time: the
    four libraries alone in a folder load, and the autoset then fails with
    MEAS_ERROR_UNAVAILABLE's text and changes nothing."""
    _, paths = sv.find_libraries(build_dir())
    for path in paths.values():
        shutil.copy(path, tmp_path)
    code = ("import sdkvarnok as sv\n"
            "from sdkvarnok.measure import framing_autoset\n"
            "control = sv.ControlData(timeDiv=7)\n"
            "try:\n"
            "    framing_autoset(sv.load(), 0, control, sv.ChannelState(), sv.TriggerData(),\n"
            "                    sv.LevelData())\n"
            "except sv.AutosetError as e:\n"
            "    print(control.timeDiv, e)\n")
    package_folder = os.path.dirname(os.path.dirname(sv.__file__))
    env = dict(os.environ, SDKVARNOK_LIB_DIR=str(tmp_path),
               PYTHONPATH=os.pathsep.join([package_folder, os.environ.get("PYTHONPATH", "")]))
    env.pop("LD_LIBRARY_PATH", None)
    run = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True,
                         timeout=60, check=False)
    assert run.returncode == 0, run.stderr
    assert run.stdout == ("7 the framing autoset could not run: the session library (SdkSession) "
                          "could not be loaded; nothing was changed\n"), run.stdout


def test_a_second_set_of_libraries_is_refused(lib, tmp_path):
    _, paths = sv.find_libraries(build_dir())
    for path in paths.values():
        shutil.copy(path, tmp_path)
    assert sv.load(build_dir()) is lib
    with pytest.raises(sv.LibraryNotFoundError, match="already loaded"):
        sv.load(tmp_path)


def test_the_sdk_talks_to_the_driver_python_controls(lib, sim):
    mapped = {line.split()[-1] for line in open("/proc/self/maps") if "libDSOVarnokUSB" in line}
    assert mapped == {os.path.realpath(lib.paths["driver"])}
    sim.set_device_present(2, True)
    assert lib.sdk.sdSearchDevice(2) == 1
    sim.set_device_present(2, False)
    assert lib.sdk.sdSearchDevice(2) == 0
