"""varnok-scope --mode fft and --mode split run as a user runs them: the
spectrum CSV read back with numpy against the measurement library's own
spectrum (measSpectrum, through the Python package) of the samples the
command's --csv wrote, and the JSON's spectrum object against both."""
import json
import os
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

REPO = Path(__file__).resolve().parents[3]
sys.path.insert(0, str(REPO / "bindings" / "python"))
from sdkvarnok import measure  # noqa: E402

SCOPE = os.environ["VARNOK_SCOPE"]
# A fixed setting (no autoset): 500 kS/s at 2 ms/div, 1 V/div on CH1 (0 V line
# at code 127: zero level 128), a 1 kHz sine of 4 Vpp with harmonics of its own.
FIXED = ["--ch1", "sine:1kHz:4Vpp", "--ch1-vdiv", "1V", "--ch1-pos", "0", "--ch2", "off",
         "--timebase", "2ms", "--seed", "3"]


def run(folder, *args):
    done = subprocess.run([SCOPE, *args], cwd=folder, capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    return done


@pytest.fixture(scope="module")
def fft_run(tmp_path_factory):
    folder = tmp_path_factory.mktemp("fft")
    run(folder, "--mode", "fft", *FIXED, "--window", "hann", "--fft-unit", "dbv",
        "--csv", "samples.csv", "--fft-csv", "spectrum.csv", "--json", "summary.json")
    return folder


def test_csv_is_the_spectrum_of_the_samples(fft_run):
    spectrum = np.genfromtxt(fft_run / "spectrum.csv", delimiter=",", names=True)
    assert spectrum.dtype.names == ("frequency_hz", "ch1_dbv")
    samples = np.genfromtxt(fft_run / "samples.csv", delimiter=",", names=True)
    summary = json.loads((fft_run / "summary.json").read_text())
    rate = summary["timebase"]["sampleRateHz"]
    # The spectrum takes the record from its third sample, cut to the
    # longest length the library accepts.
    codes = samples["ch1_code"][2:].astype(np.int64)
    count = measure.fit_length(len(codes))
    expected = measure.spectrum(codes[:count], volts_per_div=1.0, sample_interval=1 / rate,
                                zero_level=summary["channels"][0]["zeroLevel"], window="hann",
                                unit="dbv")
    assert summary["spectrum"]["samples"] == count
    np.testing.assert_array_equal(spectrum["frequency_hz"], expected.frequencies)
    np.testing.assert_array_equal(spectrum["ch1_dbv"], expected.magnitude)
    # The tone stands in its bin, 4 Vpp = 1.414 Vrms = 3.01 dBV.
    tone = int(np.argmax(spectrum["ch1_dbv"][1:])) + 1
    assert spectrum["frequency_hz"][tone] == pytest.approx(1000.0, abs=rate / count)
    assert spectrum["ch1_dbv"][tone] == pytest.approx(3.01, abs=1.5)  # Hann's scalloping at most


def test_json_carries_peaks_and_figures_with_statuses(fft_run):
    summary = json.loads((fft_run / "summary.json").read_text())
    assert summary["mode"] == "fft"
    s = summary["spectrum"]
    assert (s["view"], s["window"], s["unit"], s["framesAveraged"]) == ("fft", "hann", "dbv", 1)
    assert s["bins"] == s["samples"] // 2 + 1
    assert set(s["axes"]) == {"spanHz", "top", "perDiv", "scale"}
    ch1, ch2 = s["channels"]
    assert ch2 == {"name": "CH2", "enabled": False}
    assert ch1["valid"] is True
    assert set(ch1["figures"]) == {"frequency", "amplitude", "thd", "thd_percent", "snr", "sinad",
                                   "sfdr", "enob"}
    for name, figure in ch1["figures"].items():
        assert set(figure) == {"value", "unit", "status"}, name
        assert figure["status"] == "valid", name
    assert ch1["figures"]["frequency"]["value"] == pytest.approx(1000.0, rel=1e-3)
    assert 5.0 < ch1["figures"]["enob"]["value"] < 8.5
    peaks = ch1["peaks"]
    assert peaks and set(peaks[0]) == {"frequencyHz", "amplitudeVrms", "level", "bin"}
    assert peaks[0]["frequencyHz"] == pytest.approx(1000.0, rel=1e-3)
    assert peaks[0]["amplitudeVrms"] == pytest.approx(4 / 2 / np.sqrt(2), rel=0.05)
    levels = [p["amplitudeVrms"] for p in peaks]
    assert levels == sorted(levels, reverse=True)


def test_averaged_split_run_with_too_few_periods_says_so(tmp_path):
    # 100 us/div: the record holds one period of the 1 kHz tone.
    args = [a if a != "2ms" else "100us" for a in FIXED]
    done = run(tmp_path, "--mode", "split", *args, "--fft-avg", "3", "--json", "-")
    summary = json.loads(done.stdout)
    assert summary["mode"] == "split" and summary["frames"] == 3
    s = summary["spectrum"]
    assert s["framesAveraged"] == 3
    figures = s["channels"][0]["figures"]
    assert figures["sinad"] == {"value": None, "unit": "dB", "status": "too few periods"}


def test_autoset_slows_the_time_base_for_the_figures(tmp_path):
    done = run(tmp_path, "--mode", "fft", "--ch2", "off", "--json", "-")
    summary = json.loads(done.stdout)
    periods = 1000.0 * summary["record"] / summary["timebase"]["sampleRateHz"]
    assert periods >= 20
    assert summary["spectrum"]["channels"][0]["figures"]["sinad"]["status"] == "valid"


def test_record_refuses_the_spectrum_modes(tmp_path):
    # A recording holds frames, not a screen: nothing is written.
    done = subprocess.run([SCOPE, "record", "--mode", "fft", "--frames", "2", "-o", "r.csv"],
                          cwd=tmp_path, capture_output=True, text=True, timeout=60)
    assert done.returncode == 2, done.stderr
    assert "--mode \"fft\" is not accepted: record takes yt, xy or roll" in done.stderr
    assert list(tmp_path.iterdir()) == []
