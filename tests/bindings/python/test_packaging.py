"""`pip install ./bindings/python` without a package index, with every interpreter of
the machine that has pip, and the examples run on what it installed."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest
from conftest import REPO, build_dir

sys.path.insert(0, str(REPO / "bindings" / "python" / "build_support"))
import sdkvarnok_build  # noqa: E402


def interpreters():
    """The distinct Python interpreters at hand that can run pip."""
    found = {}
    for candidate in (sys.executable, shutil.which("python3"), "/usr/bin/python3"):
        if not candidate or not os.path.exists(candidate):
            continue
        probe = subprocess.run([candidate, "-c", "import sys; print(sys.executable)"],
                               capture_output=True, text=True)
        real = os.path.realpath(probe.stdout.strip()) if probe.returncode == 0 else None
        has_pip = subprocess.run([candidate, "-m", "pip", "--version"],
                                 capture_output=True).returncode == 0
        if real and has_pip:
            found.setdefault(real, candidate)
    return sorted(found.values())


def clean_env(**extra):
    env = {k: v for k, v in os.environ.items()
           if k not in ("PYTHONPATH", "SDKVARNOK_LIB_DIR", "SDKVARNOK_BUILD_DIR")}
    env.update(extra)
    return env


def pip_install(python, target):
    result = subprocess.run(
        [python, "-m", "pip", "install", "--no-index", "--no-cache-dir", "--quiet",
         "--target", str(target), str(REPO / "bindings" / "python")],
        env=clean_env(SDKVARNOK_BUILD_DIR=str(build_dir())), capture_output=True, text=True)
    assert result.returncode == 0, result.stdout + result.stderr


def run(python, target, *args, cwd):
    result = subprocess.run([python, *args], env=clean_env(PYTHONPATH=str(target)), cwd=cwd,
                            capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stdout + result.stderr
    return result.stdout


@pytest.mark.parametrize("python", interpreters())
def test_installed_package_runs_the_autoset_example(python, tmp_path):
    target = tmp_path / "site"
    pip_install(python, target)
    where = run(python, target, "-c",
                "import sdkvarnok; print(sdkvarnok.load().paths['sdk'])", cwd=tmp_path)
    assert Path(where.strip()).parent == target / "sdkvarnok" / "_libs"

    # The installed package carries the project's one version, the header's.
    version = sdkvarnok_build._version()
    assert run(python, target, "-c", "import sdkvarnok; print(sdkvarnok.__version__)",
               cwd=tmp_path).strip() == version
    assert (target / f"sdkvarnok-{version}.dist-info").is_dir()

    has_numpy = subprocess.run([python, "-c", "import numpy"], capture_output=True).returncode == 0
    if not has_numpy:
        # The SDK's layers load; the instrument says what it needs.
        out = run(python, target, "-c", "import sdkvarnok\ntry:\n    sdkvarnok.Scope\n"
                  "except ImportError as e:\n    print(e)", cwd=tmp_path)
        assert "needs numpy" in out
        return
    out = run(python, target, str(REPO / "examples/python/autoset_screen.py"), "--out",
              "screen.png", cwd=tmp_path)
    assert "CH1: 0.5 V/div (on)" in out  # the framing autoset: 2 Vpp 4 divisions tall
    assert (tmp_path / "screen.png").read_bytes()[:4] == b"\x89PNG"


def test_capture_example_writes_one_row_per_sample(tmp_path):
    target = tmp_path / "site"
    pip_install(sys.executable, target)
    run(sys.executable, target, str(REPO / "examples/python/capture_csv.py"), "--frames", "2",
        "--out", "frames.csv", cwd=tmp_path)
    lines = (tmp_path / "frames.csv").read_text().splitlines()
    assert lines[0] == "frame,index,time_s,ch1_code,ch2_code,ch1_v,ch2_v"
    assert len(lines) == 1 + 2 * 10240
    assert lines[1 + 5120].startswith("0,5120,0,")  # the trigger sample at 0 s


def test_a_build_without_the_libraries_is_refused(tmp_path, monkeypatch):
    monkeypatch.setenv(sdkvarnok_build.ENV_BUILD_DIR, str(tmp_path))
    with pytest.raises(RuntimeError, match="libDSOVarnokUSB.so.1.*build the project first"):
        sdkvarnok_build.build_wheel(str(tmp_path))
    assert list(tmp_path.iterdir()) == []


def installed_metadata(python, target, cwd):
    """Name, version, summary, licence, extras and classifier count as
    importlib.metadata reads them from what pip installed."""
    return run(python, target, "-c", """
import importlib.metadata as m, json
meta = m.metadata("sdkvarnok")
print(json.dumps([meta["Name"], meta["Version"], meta["Summary"], meta["License-Expression"],
                  meta.get_all("Provides-Extra"), m.requires("sdkvarnok"),
                  len(meta.get_all("Classifier"))]))
""", cwd=cwd)


def test_metadata_comes_from_pyproject_and_the_header(tmp_path):
    import json
    import tomllib
    project = tomllib.loads((REPO / "bindings" / "python" / "pyproject.toml").read_text())["project"]
    assert project["dynamic"] == ["version"] and "version" not in project
    target = tmp_path / "site"
    pip_install(sys.executable, target)
    name, version, summary, licence, extras, requires, classifiers = json.loads(
        installed_metadata(sys.executable, target, tmp_path))
    assert (name, version, summary) == ("sdkvarnok", sdkvarnok_build._version(),
                                        project["description"])
    assert licence == project["license"] == "MIT"  # an SPDX expression
    carried = target / f"sdkvarnok-{version}.dist-info" / "licenses" / "LICENSE"
    assert carried.read_bytes() == (REPO / "LICENSE").read_bytes()
    assert extras == ["numpy"] and requires == ['numpy; extra == "numpy"']
    assert classifiers == len(project["classifiers"])
    assert (target / "sdkvarnok" / "py.typed").is_file()


def test_editable_install_runs_the_source_tree_with_the_build_libraries(tmp_path):
    target = tmp_path / "site"
    result = subprocess.run(
        [sys.executable, "-m", "pip", "install", "--no-index", "--no-cache-dir", "--quiet",
         "--target", str(target), "-e", str(REPO / "bindings" / "python")],
        env=clean_env(SDKVARNOK_BUILD_DIR=str(build_dir())), capture_output=True, text=True)
    assert result.returncode == 0, result.stdout + result.stderr
    assert not (target / "sdkvarnok").exists()  # nothing copied: the sources are used
    # .pth files are read in site folders: add the target as one.
    out = run(sys.executable, target, "-c", f"""
import site; site.addsitedir({str(target)!r})
import sdkvarnok
print(sdkvarnok.__file__); print(sdkvarnok.load().paths["sdk"]); print(sdkvarnok.__version__)
""", cwd=tmp_path).splitlines()
    assert out[0] == str(REPO / "bindings" / "python" / "sdkvarnok" / "__init__.py")
    assert Path(out[1]).parent == build_dir()
    assert out[2] == sdkvarnok_build._version()


def test_a_wheel_builds_from_the_unpacked_sdist(tmp_path):
    import tarfile
    name = sdkvarnok_build.build_sdist(str(tmp_path))
    version = sdkvarnok_build._version()
    assert name == f"sdkvarnok-{version}.tar.gz"
    with tarfile.open(tmp_path / name) as sdist:
        members = sdist.getnames()
        sdist.extractall(tmp_path / "unpacked")
    root = f"sdkvarnok-{version}"
    for member in ("pyproject.toml", "PKG-INFO", "LICENSE", "build_support/sdkvarnok_build.py",
                   "sdkvarnok/py.typed", "sdkvarnok/instrument.py"):
        assert f"{root}/{member}" in members
    assert not any("_libs" in member or "__pycache__" in member for member in members)

    target = tmp_path / "site"
    result = subprocess.run(
        [sys.executable, "-m", "pip", "install", "--no-index", "--no-cache-dir", "--quiet",
         "--target", str(target), str(tmp_path / "unpacked" / root)],
        env=clean_env(SDKVARNOK_BUILD_DIR=str(build_dir())), capture_output=True, text=True)
    assert result.returncode == 0, result.stdout + result.stderr
    assert run(sys.executable, target, "-c", "import sdkvarnok; print(sdkvarnok.__version__)",
               cwd=tmp_path).strip() == version
    # The wheel built there carries the sdist's licence file.
    assert (target / f"sdkvarnok-{version}.dist-info" / "licenses" / "LICENSE").is_file()


def test_the_sdist_installs_offline_building_its_own_libraries(tmp_path):
    """No build folder given: the backend builds the libraries from the
    sources the sdist carries, and the installed package drives the simulated
    device."""
    name = sdkvarnok_build.build_sdist(str(tmp_path))
    target = tmp_path / "site"
    result = subprocess.run(
        [sys.executable, "-m", "pip", "install", "--no-index", "--no-cache-dir",
         "--no-build-isolation", "--quiet", "--target", str(target), str(tmp_path / name)],
        env=clean_env(CMAKE_BUILD_PARALLEL_LEVEL=os.environ.get("SDK_JOBS", "4")),
        cwd=tmp_path, capture_output=True, text=True, timeout=600)
    assert result.returncode == 0, result.stdout + result.stderr
    libs = target / "sdkvarnok" / "_libs"
    assert sorted(p.name for p in libs.iterdir()) == sorted(n for _, n in sdkvarnok_build.LIBRARIES)
    if subprocess.run([sys.executable, "-c", "import numpy"], capture_output=True).returncode:
        pytest.skip("numpy is not installed")
    out = run(sys.executable, target, "-c", """
import sdkvarnok
print(sdkvarnok.load().paths['sdk'])
with sdkvarnok.Scope(0) as scope:
    print(len(scope.acquire(timeout=10).volts(1)))
""", cwd=tmp_path)
    where, samples = out.split()
    assert Path(where).parent == libs
    assert samples == "10240"  # the session's default record length


def test_the_dist_script_makes_an_sdist_and_a_wheel(tmp_path):
    if subprocess.run(["/usr/bin/python3", "-c", "import build"]).returncode != 0:
        pytest.skip("python3-build is not installed")
    result = subprocess.run(["bash", str(REPO / "scripts" / "python-dist.sh"), str(build_dir()),
                             str(tmp_path)], env=clean_env(), capture_output=True, text=True,
                            timeout=240)
    assert result.returncode == 0, result.stdout + result.stderr
    version = sdkvarnok_build._version()
    assert sorted(p.name for p in tmp_path.iterdir()) == [
        f"sdkvarnok-{version}-{sdkvarnok_build._tag()}.whl", f"sdkvarnok-{version}.tar.gz"]
