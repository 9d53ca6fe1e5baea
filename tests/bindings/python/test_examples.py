"""The examples of the binding run on the simulated scope and write what
they say they write."""

import csv
import os
import subprocess
import sys

import pytest
from conftest import REPO, build_dir


def run_example(name, *args, cwd):
    env = dict(os.environ, PYTHONPATH=str(REPO / "bindings" / "python"), SDKVARNOK_LIB_DIR=str(build_dir()))
    result = subprocess.run([sys.executable, str(REPO / "examples" / "python" / name), *args],
                            env=env, cwd=cwd, capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stdout + result.stderr
    return result.stdout


def test_the_notebook_example_measures_and_plots(tmp_path):
    pytest.importorskip("matplotlib")
    image = pytest.importorskip("PIL.Image")
    out = run_example("acquire_and_plot.py", "--out", "scope.png", cwd=tmp_path)
    # The simulated signals: CH1 a 2 Vpp 1 kHz sine, CH2 a 1 Vpp 2.5 kHz square.
    lines = [line for line in out.splitlines() if line.startswith("CH")]
    # numpy's figures and the session's measurements agree.
    assert lines[0] == "CH1: Vpp 2.031 V, frequency 1000.0 Hz (session: 2.031 V, 1000.0 Hz)"
    assert lines[1] == "CH2: Vpp 0.969 V, frequency 2500.0 Hz (session: 0.969 V, 2500.0 Hz)"
    with image.open(tmp_path / "scope.png") as png:
        assert (png.format, png.size) == ("PNG", (800, 450))
        assert len(png.convert("RGB").getcolors(1 << 20)) > 10  # traces, not a blank page


def test_the_stream_logger_writes_one_line_a_frame(tmp_path):
    run_example("stream_logger.py", "--frames", "4", "--out", "frames.csv", cwd=tmp_path)
    with open(tmp_path / "frames.csv", newline="") as log:
        rows = list(csv.DictReader(log))
    assert [row["frame"] for row in rows] == ["1", "2", "3", "4"]
    assert float(rows[0]["t_s"]) == 0.0 < float(rows[-1]["t_s"])
    assert float(rows[0]["ch1_vpp"]) == pytest.approx(2.0, abs=0.1)


def test_the_stream_logger_logs_roll_points(tmp_path):
    run_example("stream_logger.py", "--roll", "0.3", "--seconds-per-div", "0.02", "--out",
                "roll.csv", cwd=tmp_path)
    with open(tmp_path / "roll.csv", newline="") as log:
        rows = list(csv.DictReader(log))
    # 20 ms/div: a point every 0.4 ms, 750 of them in 0.3 s of the device's
    # clock; the points follow the signal, not one instant repeated: the
    # 1 kHz sine every 0.4 ms passes through its 5 phases.
    assert len(rows) == 750
    assert float(rows[-1]["t_s"]) == pytest.approx(0.3, abs=1e-9)
    assert len({row["ch1_v"] for row in rows}) == 5
