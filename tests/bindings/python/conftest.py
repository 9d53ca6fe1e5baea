"""Fixtures of the binding's tests: the package from the source tree, the
libraries of the build named by $SDKVARNOK_LIB_DIR (CTest sets it), and the
simulated device reset before every test."""

import os
import sys
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[3]
sys.path.insert(0, str(REPO / "bindings" / "python"))

import sdkvarnok as sv  # noqa: E402
from sdkvarnok import buffers  # noqa: E402


def build_dir():
    folder = os.environ.get(sv.ENV_LIB_DIR)
    if not folder:
        pytest.exit(f"set {sv.ENV_LIB_DIR} to the build folder of the project", returncode=2)
    return Path(folder).resolve()


@pytest.fixture(scope="session")
def lib():
    return sv.load(build_dir())


@pytest.fixture
def sim(lib):
    simulator = sv.Simulator(lib)
    simulator.reset()
    yield simulator
    simulator.reset()


@pytest.fixture
def scope(lib, sim):
    """The instrument on the simulated device, closed after the test."""
    with sv.Scope(0, libraries=lib) as instrument:
        yield instrument


@pytest.fixture(params=["numpy", "array"])
def buffer_kind(request, monkeypatch):
    """Runs a test once with numpy buffers (where numpy is importable) and
    once with the standard array type."""
    if request.param == "numpy" and not buffers.numpy_enabled():
        pytest.skip("numpy is not importable here")
    if request.param == "array":
        monkeypatch.setattr(buffers, "_np", None)
    return request.param
