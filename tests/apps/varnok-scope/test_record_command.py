"""varnok-scope record run as a user runs it, in a scratch folder, its files
read back by the tools users open them with: sigrok-cli for the session
files, h5py for HDF5, numpy for CSV. Every run has a bound on its frames (or a
short duration at a slow time base), so that no run can fill the disk.

With --ch1 dc:1V at 500 mV/div the simulated converter puts CH1 63 codes
(of 64 for two divisions) above its 0 V line, as the main command's --csv
shows too: every sample reads back as DC_V = 63/64 V when the scale is right.
"""
import json
import os
import re
import shutil
import signal
import subprocess
import time
import zipfile

import numpy as np
import pytest

h5py = pytest.importorskip("h5py")

SCOPE = os.environ["VARNOK_SCOPE"]
SIGROK = shutil.which("sigrok-cli")
# A fixed setting (no autoset): 10 MS/s at 100 us/div, both channels known.
FIXED = ["--ch1", "dc:1V", "--ch1-vdiv", "500mV", "--ch2", "sine:1kHz:2Vpp", "--ch2-vdiv", "1V",
         "--timebase", "100us", "--seed", "7"]
DC_V = 63 / 64
RECORD = 10240
TRIGGER = 5120  # 50 % of the 10k record


def record(folder, *args, timeout=120, **kwargs):
    return subprocess.run([SCOPE, "record", *args], cwd=folder, capture_output=True, text=True,
                          timeout=timeout, **kwargs)


def written(stdout):
    return int(re.search(r"recorded (\d+) (frame|roll point)", stdout).group(1))


def format_si(volts):
    """-0.015625 -> "-15.62 m", as the command prints a level."""
    return f"{volts * 1e3:.2f} m" if abs(volts) < 1 else f"{volts:.3g} "


def sigrok_volts(path):
    """The analog columns of `sigrok-cli -i PATH -O csv`, and its --show text."""
    show = subprocess.run([SIGROK, "-i", str(path), "--show"], capture_output=True, text=True,
                          check=True, timeout=60).stdout
    out = subprocess.run([SIGROK, "-i", str(path), "-O", "csv"], capture_output=True, text=True,
                         check=True, timeout=60).stdout
    rows = [line for line in out.splitlines()
            if line and not line.startswith(";") and not re.match(r"^\w+: ", line)]
    return show, np.array([[float(x) for x in r.split(",")] for r in rows[1:]])


def h5_volts(dataset):
    return (dataset[...] - dataset.attrs["zero_code"]) * dataset.attrs["volts_per_code"]


# ---- Round trips ---------------------------------------------------------

def test_one_run_reads_back_the_same_volts_in_every_format(tmp_path):
    """The same seeded run in the three formats: CH1 is 1 V in each, and CH2
    (a sine) is the same in each, sample for sample."""
    for name in ("run.h5", "run.csv", "run.sr"):
        done = record(tmp_path, "--frames", "3", "-o", name, *FIXED)
        assert done.returncode == 0, done.stderr
        assert written(done.stdout) == 3 and "(0 missed)" in done.stdout
        assert re.search(r", \d+\.\d\d s, \d+\.\d frames/s\n$", done.stdout), done.stdout

    with h5py.File(tmp_path / "run.h5", "r") as f:
        assert f["CH1"].shape == (3, RECORD) and f["CH1"].dtype == np.uint16
        np.testing.assert_allclose(h5_volts(f["CH1"]), DC_V)
        ch2 = h5_volts(f["CH2"])
        assert ch2.max() > 0.9 and ch2.min() < -0.9
        assert list(f["frame_number"][:]) == [1, 2, 3]
        assert list(f["trigger_index"][:]) == [TRIGGER] * 3
        assert np.all(np.diff(f["utc_ns"][:]) > 0) and np.all(np.diff(f["monotonic_s"][:]) > 0)
        assert f.attrs["sample_interval_s"] == pytest.approx(1e-7)
        meta = f["metadata"].attrs
        assert meta["timebase"] == "100 \u00b5s/div" and meta["ch1.vdiv"] == "500 mV/div"
        assert meta["mode"] == "yt" and meta["autoset"] == "no"

    table = np.loadtxt(tmp_path / "run.csv", delimiter=",", skiprows=1)
    assert table.shape == (3 * RECORD, 4)
    np.testing.assert_allclose(table[:, 2], DC_V)
    np.testing.assert_allclose(table[:RECORD, 1], (np.arange(RECORD) - TRIGGER) * 1e-7, atol=1e-15)
    np.testing.assert_allclose(table[:, 3].reshape(3, RECORD), ch2, rtol=1e-8, atol=1e-12)

    assert sorted(p for p in os.listdir(tmp_path) if p.endswith(".sr")) == [
        "run-000001.sr", "run-000002.sr", "run-000003.sr"]
    if SIGROK:
        show, rows = sigrok_volts(tmp_path / "run-000002.sr")
        assert "Samplerate: 10000000" in show and f"Analog sample count: {RECORD}" in show
        np.testing.assert_allclose(rows[:, 0], DC_V, rtol=1e-6)
        np.testing.assert_allclose(rows[:, 1], ch2[1].astype(np.float32), rtol=1e-5, atol=1e-6)


def test_metadata_carries_the_trigger_level_autoset_chose_and_every_calibration_word(tmp_path):
    """After the framing autoset the frames are taken at the level it set in
    the middle of the trace; the file says that level (the summary's), not
    the 0 V typed before autoset ran."""
    shot = subprocess.run([SCOPE, "--json", "s.json", "-o", "s.png"], cwd=tmp_path,
                          capture_output=True, text=True, timeout=120)
    assert shot.returncode == 0, shot.stderr
    level = json.loads((tmp_path / "s.json").read_text())["trigger"]["levelV"]
    assert level != 0.0
    done = record(tmp_path, "--frames", "1", "-o", "run.h5")
    assert done.returncode == 0, done.stderr
    # The settings the autoset chose come before the summary, as the shoot's summary has them.
    chosen = done.stdout.splitlines()[0]
    assert chosen.startswith("settings (autoset): CH1 500 mV/div DC, CH2 200 mV/div DC, "), chosen
    assert f"; trigger CH1 rising at {format_si(level)}V, 50%, auto sweep" in chosen, chosen
    with h5py.File(tmp_path / "run.h5", "r") as f:
        meta = f["metadata"].attrs
        text = meta["trigger.level"]
        text = text.decode() if isinstance(text, bytes) else text
        number, unit = text.split(" ")
        assert float(number) * {"mV": 1e-3, "V": 1.0}[unit] == pytest.approx(level, abs=1e-4)
        assert list(f.attrs["calibration"][40:42]) == [10120, 9880]
        assert len(f.attrs["calibration"]) == 64


def test_the_settings_line_names_the_channel_autoset_moved_the_trigger_to(tmp_path):
    """CH1 is flat: the framing autoset puts the trigger on CH2, which frames
    itself, and the line says so, as the file's metadata does."""
    done = record(tmp_path, "--frames", "1", "-o", "run.h5", "--ch1", "dc:0V",
                  "--ch2", "sine:1kHz:2Vpp")
    assert done.returncode == 0, done.stderr
    assert "; trigger CH2 rising at " in done.stdout.splitlines()[0], done.stdout
    with h5py.File(tmp_path / "run.h5", "r") as f:
        source = f["metadata"].attrs["trigger.source"]
        assert (source.decode() if isinstance(source, bytes) else source) == "CH2"


@pytest.mark.parametrize("fmt", ["h5", "csv", "sr"])
def test_roll_recording_is_one_stream_of_every_point(tmp_path, fmt):
    """2 s of roll mode at 100 ms/div: a point every 2 ms, 1000 points."""
    done = record(tmp_path, "--mode", "roll", "--duration", "2s", "--ch1", "dc:1V",
                  "--ch1-vdiv", "500mV", "-o", f"roll.{fmt}")
    assert done.returncode == 0, done.stderr
    files = {"h5": "1 file", "csv": "3 files", "sr": "1 file"}[fmt]  # sr: one part
    assert "recorded 1000 roll points in 2 blocks" in done.stdout and f" in {files}," in done.stdout
    if fmt == "h5":
        with h5py.File(tmp_path / "roll.h5", "r") as f:
            assert f.attrs["layout"] == "stream" and f["CH1"].shape == (1000,)
            np.testing.assert_allclose(h5_volts(f["CH1"]), DC_V)
            assert list(f["first_sample"][:]) == [0, 500]
            assert f.attrs["sample_interval_s"] == pytest.approx(0.002)
            # One sample rate and one set of levels: the file's own.
            meta = f["metadata"].attrs
            assert meta["sample_rate"] == "500 S/s" and f.attrs["sample_rate_hz"] == 500
            assert "ch1.zero_level" not in meta
            assert float(meta["ch1.zero_code"]) == f["CH1"].attrs["zero_code"]
    elif fmt == "csv":
        table = np.loadtxt(tmp_path / "roll.csv", delimiter=",", skiprows=1)
        np.testing.assert_array_equal(table[:, 0], np.arange(1000))
        np.testing.assert_allclose(table[:, 1], np.arange(1000) * 0.002, rtol=1e-9)
        np.testing.assert_allclose(table[:, 2], DC_V)
    else:
        assert sorted(os.listdir(tmp_path)) == ["roll.sr"]
        if SIGROK:
            show, rows = sigrok_volts(tmp_path / "roll.sr")
            assert "Samplerate: 500" in show and "Analog sample count: 1000" in show
            np.testing.assert_allclose(rows[:, 0], DC_V, rtol=1e-6)


# ---- Refusals ------------------------------------------------------------

@pytest.mark.parametrize("args,message", [
    (["-o", "a.h5"], "needs --frames N or --duration T"),
    (["--mode", "roll", "-o", "a.h5"], "roll mode needs --duration"),
    (["--mode", "roll", "--frames", "3", "-o", "a.h5"], "--frames applies to the yt and xy"),
    (["--frames", "0", "-o", "a.h5"], "--frames \"0\" is not accepted"),
    (["--frames", "-3", "-o", "a.h5"], "--frames \"-3\" is not accepted"),
    (["--duration", "0s", "-o", "a.h5"], "--duration \"0s\" is not a duration"),
    (["--duration", "10", "-o", "a.h5"], "--duration \"10\" is not a duration"),
    (["--frames", "1", "-o", "a.bin"], "has no suffix of a format"),
    (["--frames", "1", "--format", "csv", "-o", "a.h5"], "suffix names another format"),
    (["--frames", "1", "--format", "zip", "-o", "a"], "--format \"zip\" is not accepted"),
    (["--frames", "1", "-o", "-"], "the recording goes to a file"),
    (["--frames", "1"], "--output is required"),
    (["--frames", "1", "--size", "800x600", "-o", "a.h5"], "--size"),
    (["--frames", "1", "--ch1", "off", "--ch2", "off", "-o", "a.h5"], "leave nothing"),
    (["--mode", "roll", "--timebase", "4ns", "--duration", "100s", "-o", "a.h5"],
     "more than 4e9 roll points"),
], ids=lambda v: v if isinstance(v, str) else None)
def test_bad_input_is_refused_and_writes_nothing(tmp_path, args, message):
    done = record(tmp_path, *args)
    assert done.returncode == 2, done.stderr
    assert message in done.stderr and done.stderr.startswith("varnok-scope record: ")
    assert os.listdir(tmp_path) == []


def test_an_existing_recording_is_kept_unless_replace(tmp_path):
    (tmp_path / "run.h5").write_bytes(b"the user's own file")
    done = record(tmp_path, "--frames", "1", "-o", "run.h5", *FIXED)
    assert done.returncode == 1 and "--replace" in done.stderr
    assert (tmp_path / "run.h5").read_bytes() == b"the user's own file"
    (tmp_path / "run-000001.sr").write_bytes(b"mine")
    assert record(tmp_path, "--frames", "1", "-o", "run.sr", *FIXED).returncode == 1
    assert (tmp_path / "run-000001.sr").read_bytes() == b"mine"
    done = record(tmp_path, "--frames", "2", "--replace", "-o", "run.h5", *FIXED)
    assert done.returncode == 0, done.stderr
    with h5py.File(tmp_path / "run.h5", "r") as f:
        assert f["CH1"].shape[0] == 2


def test_replace_leaves_no_frame_of_an_older_longer_sigrok_recording(tmp_path):
    assert record(tmp_path, "--frames", "4", "-o", "run.sr", *FIXED).returncode == 0
    (tmp_path / "run-1.sr").write_bytes(b"mine")
    done = record(tmp_path, "--frames", "2", "--replace", "-o", "run.sr", *FIXED)
    assert done.returncode == 0, done.stderr
    assert sorted(os.listdir(tmp_path)) == ["run-000001.sr", "run-000002.sr", "run-1.sr"]
    assert (tmp_path / "run-1.sr").read_bytes() == b"mine"


def test_a_device_gone_mid_run_exits_1_and_keeps_the_frames_before_it(tmp_path):
    done = record(tmp_path, "--frames", "10", "--fault", "unplugged@3", "-o", "run.h5", *FIXED)
    assert done.returncode == 1
    assert "device gone" in done.stderr and "holds the 3 frames before it" in done.stderr
    with h5py.File(tmp_path / "run.h5", "r") as f:
        assert list(f["frame_number"][:]) == [1, 2, 3]
        np.testing.assert_allclose(h5_volts(f["CH1"]), DC_V)


@pytest.mark.skipif(shutil.which("script") is None, reason="no script(1) to give a terminal")
def test_progress_only_on_a_terminal(tmp_path):
    args = ["--realtime", "--timebase", "1ms", "--ch1-vdiv", "1V", "--ch2-vdiv", "1V",
            "--frames", "10"]
    plain = record(tmp_path, *args, "-o", "plain.h5")
    assert plain.returncode == 0 and plain.stderr == ""
    command = " ".join([SCOPE, "record", *args, "-o", "tty.h5"])
    shown = subprocess.run(["script", "-qec", command, "/dev/null"], cwd=tmp_path,
                           capture_output=True, text=True, timeout=120)
    assert shown.returncode == 0, shown.stdout
    assert re.search(r"frame \d+/10  \d+ frames/s  [\d.]+ MB  [\d.]+ s left", shown.stdout)
    assert "recorded 10 frames to tty.h5" in shown.stdout


def test_help_names_the_formats_and_what_a_full_disk_keeps():
    out = subprocess.run([SCOPE, "record", "--help"], capture_output=True, text=True,
                         check=True).stdout
    for option in ("--frames", "--duration", "--format", "--output", "--replace", "--mode",
                   "--ch1-vdiv", "--trigger-level"):
        assert option in out
    assert "a sigrok roll recording every complete part" in " ".join(out.split())


# ---- Interrupted and full-disk recordings --------------------------------

def wait_for(path, proc, seconds=60):
    deadline = time.monotonic() + seconds
    while not os.path.exists(path):
        assert proc.poll() is None and time.monotonic() < deadline, proc.stderr.read()
        time.sleep(0.02)


# Real time at 10 ms/div: a frame every ~0.1 s, at most 100 frames (or 20 s
# of roll points) if the signal were lost.
@pytest.mark.parametrize("fmt,signo,roll", [("h5", signal.SIGINT, False),
                                            ("csv", signal.SIGTERM, False),
                                            ("sr", signal.SIGINT, False),
                                            ("sr", signal.SIGTERM, True)],
                         ids=["h5-int", "csv-term", "sr-int", "sr-roll-term"])
def test_interrupted_recording_is_valid_up_to_its_last_frame(tmp_path, fmt, signo, roll):
    bound = ["--mode", "roll", "--duration", "20s"] if roll else [
        "--frames", "100", "--timebase", "10ms", "--ch1-vdiv", "500mV", "--ch2-vdiv", "1V"]
    proc = subprocess.Popen([SCOPE, "record", "--realtime", "--ch1", "dc:1V", *bound,
                             "-o", f"run.{fmt}"], cwd=tmp_path, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    if roll:
        time.sleep(2.0)  # roll mode runs no autoset; its one file is written at the close
    else:
        # The files appear when the recording opens, the sigrok ones frame by frame.
        first = {"h5": "run.h5", "csv": "run.csv", "sr": "run-000001.sr"}[fmt]
        wait_for(tmp_path / first, proc)
        time.sleep(0.6)
    proc.send_signal(signo)
    out, err = proc.communicate(timeout=60)
    assert proc.returncode == 0, err
    name = "SIGINT" if signo == signal.SIGINT else "SIGTERM"
    assert f"interrupted by {name}" in err
    n = written(out)
    assert re.search(rf"every complete frame, {n} (frame|roll point)", err)
    if roll:
        assert 100 <= n < 10000
        if SIGROK:
            show, rows = sigrok_volts(tmp_path / "run.sr")
            assert f"Analog sample count: {n}" in show
            np.testing.assert_allclose(rows[:, 0], DC_V, rtol=1e-6)
        return
    assert 1 <= n < 100
    assert frames_in(fmt, tmp_path) == n


def frames_in(fmt, folder):
    """Checks the recording in folder through its reader; its frame count."""
    if fmt == "h5":
        with h5py.File(folder / "run.h5", "r") as f:
            n = f["CH1"].shape[0]
            assert f["frame_number"].shape[0] == f["utc_ns"].shape[0] == n
            assert list(f["frame_number"][:]) == list(range(1, n + 1))
            np.testing.assert_allclose(h5_volts(f["CH1"]), DC_V)
            return n
    if fmt == "csv":
        table = np.loadtxt(folder / "run.csv", delimiter=",", skiprows=1, ndmin=2)
        frames = np.loadtxt(folder / "run.frames.csv", delimiter=",", skiprows=1,
                            usecols=(0, 5), ndmin=2)
        assert len(table) == frames[:, 1].sum()
        np.testing.assert_allclose(table[:, 2], DC_V)
        return len(frames)
    files = sorted(p for p in os.listdir(folder) if p.endswith(".sr"))
    assert not [p for p in os.listdir(folder) if p.startswith(".")]
    for name in files:
        with zipfile.ZipFile(folder / name) as z:
            assert z.testzip() is None
            ch1 = np.frombuffer(z.read("analog-1-1-1"), dtype="<f4")
            np.testing.assert_allclose(ch1, DC_V, rtol=1e-6)
    return len(files)


def namespaces_work():
    if shutil.which("unshare") is None:
        return False
    probe = subprocess.run(["unshare", "-Urm", "sh", "-c", "mount -t tmpfs tmpfs /mnt"],
                           capture_output=True)
    return probe.returncode == 0


@pytest.mark.skipif(not namespaces_work(), reason="no user namespace to mount a small tmpfs in")
@pytest.mark.parametrize("fmt", ["h5", "csv", "sr"])
def test_full_disk_stops_with_exit_1_the_path_and_a_valid_file(tmp_path, fmt):
    disk, kept = tmp_path / "disk", tmp_path / "kept"
    disk.mkdir()
    kept.mkdir()
    # At most 200 long frames: the 3 MiB disk holds a few of them. A noisy CH2
    # keeps the sigrok files from compressing to nothing.
    script = ('d="$1"; s="$2"; k="$3"; shift 3; mount -t tmpfs -o size=3m tmpfs "$d" && '
              'cd "$d" && "$s" record --frames 200 --record 32k "$@"; status=$?; '
              'cp -a "$d"/. "$k"/; exit $status')
    done = subprocess.run(["unshare", "-Urm", "sh", "-c", script, "sh", str(disk), SCOPE,
                           str(kept), "-o", f"run.{fmt}", "--ch1", "dc:1V", "--ch1-vdiv", "500mV",
                           "--ch2", "sine:1kHz:2Vpp:100mVrms", "--ch2-vdiv", "1V",
                           "--timebase", "100us"],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 1, done.stderr
    assert "No space left on device" in done.stderr
    assert "run." in done.stderr or "run-" in done.stderr
    n = written(done.stdout)
    assert 1 <= n < 200
    assert frames_in(fmt, kept) == n
    # A full disk is said as one, not as frames a slow disk missed.
    assert f"disk full: the recording keeps the {n} frame" in done.stderr
    assert "did not keep up" not in done.stderr and "(0 missed" in done.stdout


@pytest.mark.skipif(not namespaces_work(), reason="no user namespace to mount a small tmpfs in")
def test_a_sigrok_roll_recording_on_a_full_disk_keeps_its_complete_parts(tmp_path):
    """CH1 alone, 100 ms/div: parts of 30000 points (120 KB each); the 200 KiB
    disk holds one, the second fills it."""
    disk, kept = tmp_path / "disk", tmp_path / "kept"
    disk.mkdir()
    kept.mkdir()
    script = ('d="$1"; s="$2"; k="$3"; shift 3; mount -t tmpfs -o size=200k tmpfs "$d" && '
              'cd "$d" && "$s" record "$@"; status=$?; cp -a "$d"/. "$k"/; exit $status')
    done = subprocess.run(["unshare", "-Urm", "sh", "-c", script, "sh", str(disk), SCOPE,
                           str(kept), "--mode", "roll", "--duration", "600s", "--ch1", "dc:1V",
                           "--ch1-vdiv", "500mV", "--ch2", "off", "-o", "roll.sr"],
                          capture_output=True, text=True, timeout=240)
    assert done.returncode == 1, done.stderr
    assert "disk full: the recording keeps the 60 blocks written before it" in done.stderr
    assert "recorded 30000 roll points in 60 blocks to roll.sr (0 missed" in done.stdout
    assert " in 1 file," in done.stdout
    assert sorted(os.listdir(kept)) == ["roll.sr"]
    if SIGROK:
        show, rows = sigrok_volts(kept / "roll.sr")
        assert "Samplerate: 500" in show and "Analog sample count: 30000" in show
        np.testing.assert_allclose(rows[:, 0], DC_V, rtol=1e-6)
