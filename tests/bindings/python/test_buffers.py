"""The package without numpy: it imports, the instrument says it needs numpy,
and the SDK's layers work on the standard array type."""

import array
import os
import subprocess
import sys

import pytest
from conftest import REPO, build_dir

from sdkvarnok import buffers, conversion


@pytest.mark.parametrize("how", ["sys.modules", "environment"])
def test_the_package_works_without_numpy(tmp_path, how):
    script = """
import sys, array
if sys.argv[1] == "sys.modules":
    sys.modules["numpy"] = None  # import numpy raises ImportError
import sdkvarnok as sv
from sdkvarnok import conversion
assert not sv.numpy_enabled()
try:
    sv.Scope
except ImportError as error:
    assert "needs numpy" in str(error), error
else:
    raise AssertionError("sv.Scope without numpy")
assert "Scope" not in sv.__all__
# The SDK's layers work on the standard array type.
codes = sv.new_samples(10240)
assert isinstance(codes, array.array) and codes.typecode == "H"
for i in range(len(codes)):
    codes[i] = 127 + (32 if (i // 100) % 2 else -32)  # a 1 V square at 1 V/div about code 127
volts = conversion.codes_to_volts(codes, 6, 128)
assert isinstance(volts, array.array) and volts.typecode == "d"
m = sv.measure.measure(codes, volts_per_div=1.0, sample_interval=1e-6, zero_level=128)
print(len(sv.ground_line(127)), max(volts) - min(volts), m.vpp.value)
"""
    env = dict(os.environ, PYTHONPATH=str(REPO / "bindings" / "python"), SDKVARNOK_LIB_DIR=str(build_dir()))
    if how == "environment":
        env["SDKVARNOK_NO_NUMPY"] = "1"
    result = subprocess.run([sys.executable, "-c", script, how], env=env, capture_output=True,
                            text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    points, swing, vpp = result.stdout.split()
    assert int(points) > 0 and float(swing) == pytest.approx(2.0) and float(vpp) == pytest.approx(2.0)


def test_conversion_refuses_a_wrong_out_without_numpy(monkeypatch):
    monkeypatch.setattr(buffers, "_np", None)
    with pytest.raises(TypeError, match="array\\('d'\\)"):
        conversion.codes_to_volts(array.array("H", [1, 2]), 6, 128, out=[0.0, 0.0])
    with pytest.raises(ValueError, match="exactly 2"):
        conversion.sample_times(2, 0, 1e-6, out=array.array("d", [0.0]))
