"""Recordings read back by the tools users open them with: sigrok-cli for the
session files, h5py and h5dump for HDF5, numpy and the csv module for CSV.
Also an interrupted recording and a full disk (a small tmpfs in a user
namespace), both of which must leave valid files of every complete frame.

The frames come from record_frames (REC_RECORD_FRAMES), whose every code is
known: frame k holds (i * 7 + k * 13) % 256 at sample i on CH1, 255 minus
that on CH2, trigger index (k * 101) % samples; CH1 0.0625 V per code about
code 128, CH2 0.01 V per code about code 100, 1 us per sample.
"""
import csv
import io
import json
import os
import re
import shlex
import shutil
import signal
import subprocess
import time
import zipfile

import numpy as np
import pytest

h5py = pytest.importorskip("h5py")

# The program, or a command line that runs it (a Windows build under Wine:
# REC_RECORD_FRAMES="wine-run.sh PREFIX record_frames.exe").
COMMAND = shlex.split(os.environ["REC_RECORD_FRAMES"])
TOOL = COMMAND[-1]
SIGROK = shutil.which("sigrok-cli")
H5DUMP = shutil.which("h5dump")
INTERVAL = 1e-6


def codes(k, samples):
    ch1 = (np.arange(samples, dtype=np.int64) * 7 + k * 13) % 256
    return ch1, 255 - ch1


def volts(k, samples):
    ch1, ch2 = codes(k, samples)
    return (ch1 - 128.0) * 0.0625, (ch2 - 100.0) * 0.01


def trigger(k, samples):
    return (k * 101) % samples


def record(fmt, path, frames, samples=1000, *options):
    return subprocess.run([*COMMAND, fmt, str(path), str(frames), str(samples), *options],
                          capture_output=True, text=True, timeout=120)


def sigrok_csv_rows(path):
    """The numeric rows of `sigrok-cli -i PATH -O csv` (it also prints one
    'CH1: ... V DC' line per sample of the first channel, and comments)."""
    out = subprocess.run([SIGROK, "-i", str(path), "-O", "csv"], capture_output=True,
                         text=True, check=True, timeout=60).stdout
    header = None
    rows = []
    for line in out.splitlines():
        if line.startswith(";") or re.match(r"^\w+: ", line):
            continue
        if header is None:
            header = line
            continue
        rows.append([float(x) for x in line.split(",")])
    return header, np.array(rows)


def sigrok_show(path):
    return subprocess.run([SIGROK, "-i", str(path), "--show"], capture_output=True, text=True,
                          check=True, timeout=60).stdout


def stream_parts(folder):
    """A sigrok stream's session files in order: run.sr, then run-000002.sr, ..."""
    later = sorted(p for p in os.listdir(folder) if re.fullmatch(r"run-\d{6,}\.sr", p))
    assert later == [f"run-{n:06d}.sr" for n in range(2, len(later) + 2)], later
    return [folder / "run.sr"] + [folder / p for p in later] if (folder / "run.sr").exists() else []


def stream_samples_in(folder, block_samples):
    """The samples of a stream's parts as sigrok-cli reads them; each part
    goes on where the one before it ended (record_frames' codes run on)."""
    total = 0
    for part in stream_parts(folder):
        count = int(re.search(r"Analog sample count: (\d+)", sigrok_show(part)).group(1))
        with zipfile.ZipFile(part) as z:
            assert z.testzip() is None
            ini = z.read("recording.ini").decode()
            first = np.frombuffer(z.read("analog-1-1-1"), dtype="<f4")[0]
        assert f"\nfirst_sample={total}\n" in ini and f"\nsamples={count}\n" in ini
        assert first == pytest.approx(((total * 7 + 13) % 256 - 128.0) * 0.0625)
        total += count
    return total


# ---- Round trips ---------------------------------------------------------

@pytest.mark.skipif(SIGROK is None, reason="sigrok-cli is not installed")
@pytest.mark.parametrize("ch2", [True, False], ids=["both", "ch1-only"])
def test_sigrok_cli_reads_volts_and_sample_rate(tmp_path, ch2):
    samples = 1000
    done = record("sr", tmp_path / "cap.sr", 3, samples, *([] if ch2 else ["--ch2-off"]))
    assert done.returncode == 0, done.stderr
    names = sorted(os.listdir(tmp_path))
    assert names == ["cap-000001.sr", "cap-000002.sr", "cap-000003.sr"]
    for k in (1, 3):
        path = tmp_path / f"cap-{k:06d}.sr"
        show = sigrok_show(path)
        assert "Samplerate: 1000000" in show
        assert "- CH1: analog" in show
        assert ("- CH2: analog" in show) == ch2
        assert f"Analog sample count: {samples}" in show
        header, rows = sigrok_csv_rows(path)
        assert header == ("V DC,V DC" if ch2 else "V DC")
        v1, v2 = volts(k, samples)
        expected = np.column_stack([v1, v2]) if ch2 else v1[:, None]
        # float32 volts, printed by sigrok-cli with six significant digits.
        np.testing.assert_allclose(rows, expected.astype(np.float32), rtol=1e-5, atol=1e-6)
        with zipfile.ZipFile(path) as z:
            ini = z.read("recording.ini").decode()
        assert f"frame={k}\n" in ini
        assert f"trigger_index={trigger(k, samples)}\n" in ini
        assert "timebase=100 us/div" in ini and "words=1 2 10120 9880" in ini


@pytest.mark.skipif(SIGROK is None, reason="sigrok-cli is not installed")
def test_sigrok_trigger_channel_marks_the_trigger_sample(tmp_path):
    samples = 500
    assert record("sr", tmp_path / "cap.sr", 2, samples, "--trigger-channel").returncode == 0
    path = tmp_path / "cap-000002.sr"
    show = sigrok_show(path)
    assert "- TRIG: logic" in show and "- CH1: analog" in show and "- CH2: analog" in show
    with zipfile.ZipFile(path) as z:
        logic = np.frombuffer(z.read("logic-1-1"), dtype=np.uint8)
        ch2 = np.frombuffer(z.read("analog-1-3-1"), dtype="<f4")
    assert list(np.flatnonzero(logic)) == [trigger(2, samples)]
    np.testing.assert_array_equal(ch2, volts(2, samples)[1].astype(np.float32))


def test_hdf5_reads_back_in_h5py(tmp_path):
    samples = 1000
    before = time.time_ns()
    assert record("h5", tmp_path / "cap.h5", 4, samples).returncode == 0
    after = time.time_ns()
    with h5py.File(tmp_path / "cap.h5", "r") as f:
        for k in range(1, 5):
            ch1, ch2 = codes(k, samples)
            np.testing.assert_array_equal(f["CH1"][k - 1], ch1)
            np.testing.assert_array_equal(f["CH2"][k - 1], ch2)
        assert f["CH1"].dtype == np.uint16 and f["CH1"].shape == (4, samples)
        assert f["CH1"].attrs["volts_per_code"] == 0.0625 and f["CH1"].attrs["zero_code"] == 128
        assert f["CH2"].attrs["units"] == "V"
        # The scale's formula, applied by the reader, gives the volts.
        c = f["CH2"]
        np.testing.assert_allclose((c[2] - c.attrs["zero_code"]) * c.attrs["volts_per_code"],
                                   volts(3, samples)[1])
        assert list(f["frame_number"][:]) == [1, 2, 3, 4]
        assert list(f["trigger_index"][:]) == [trigger(k, samples) for k in range(1, 5)]
        utc = f["utc_ns"][:]
        assert before <= utc[0] and np.all(np.diff(utc) > 0) and utc[-1] <= after
        mono = f["monotonic_s"][:]
        assert mono[0] >= 0 and np.all(np.diff(mono) > 0)
        assert f.attrs["sample_interval_s"] == INTERVAL
        assert f.attrs["samples_per_frame"] == samples
        assert list(f.attrs["calibration"]) == [1, 2, 10120, 9880]
        assert f.attrs["frames_written"] == 4 and f.attrs["closed"] == 1
        assert f["metadata"].attrs["timebase"] == "100 us/div"
        assert f["metadata"].attrs["note"] == 'r\u00e9sum\u00e9 "quoted"'


@pytest.mark.skipif(H5DUMP is None, reason="h5dump is not installed")
def test_hdf5_reads_back_in_h5dump(tmp_path):
    assert record("h5", tmp_path / "cap.h5", 3, 16).returncode == 0
    out = subprocess.run([H5DUMP, "-d", "/frame_number", "-d", "/CH1", "-a", "/CH1/volts_per_code",
                          "-a", "/sample_interval_s", str(tmp_path / "cap.h5")],
                         capture_output=True, text=True, check=True).stdout
    assert re.search(r"DATASET \"/frame_number\".*?\(0\): 1, 2, 3", out, re.S)
    first_row = ", ".join(str(c) for c in codes(1, 16)[0][:4])
    assert f"(0,0): {first_row}" in out
    assert "0.0625" in out and "1e-06" in out


# With 101 samples every frame's trigger index is 0: the time column made for
# the first frame serves the others.
@pytest.mark.parametrize("samples", [300, 101])
def test_csv_reads_back_in_numpy_and_csv(tmp_path, samples):
    assert record("csv", tmp_path / "cap.csv", 3, samples).returncode == 0
    with open(tmp_path / "cap.csv", newline="") as f:
        reader = csv.reader(f)
        assert next(reader) == ["frame", "time_s", "CH1_V", "CH2_V"]
        assert sum(1 for _ in reader) == 3 * samples
    table = np.loadtxt(tmp_path / "cap.csv", delimiter=",", skiprows=1)
    assert table.shape == (3 * samples, 4)
    for k in range(1, 4):
        rows = table[table[:, 0] == k]
        i = np.arange(samples)
        np.testing.assert_allclose(rows[:, 1], (i - trigger(k, samples)) * INTERVAL, rtol=1e-8, atol=1e-15)
        v1, v2 = volts(k, samples)
        np.testing.assert_allclose(rows[:, 2], v1, rtol=1e-9)
        np.testing.assert_allclose(rows[:, 3], v2, rtol=1e-9, atol=1e-12)
    frames = np.genfromtxt(tmp_path / "cap.frames.csv", delimiter=",", names=True, dtype=None,
                           encoding="utf-8")
    assert list(frames["frame"]) == [1, 2, 3]
    assert list(frames["trigger_index"]) == [trigger(k, samples) for k in range(1, 4)]
    assert all(u.endswith("Z") for u in frames["utc"])
    meta = json.loads((tmp_path / "cap.meta.json").read_text())
    assert meta["closed"] is True and meta["frames_missed"] == 0
    assert meta["channels"][1] == {"name": "CH2", "units": "V", "volts_per_code": 0.01, "zero_code": 100}
    assert meta["metadata"]["trigger.source"] == "CH1" and meta["calibration"] == [1, 2, 10120, 9880]


def stream_codes(total):
    ch1 = (np.arange(total, dtype=np.int64) * 7 + 13) % 256
    return ch1, 255 - ch1


@pytest.mark.parametrize("fmt", ["csv", "h5", "sr"])
def test_stream_reads_back_as_one_capture(tmp_path, fmt):
    blocks, block = 40, 7
    total = blocks * block
    done = record(fmt, tmp_path / f"roll.{fmt}", blocks, block, "--stream")
    assert done.returncode == 0, done.stderr
    ch1, ch2 = stream_codes(total)
    v1, v2 = (ch1 - 128.0) * 0.0625, (ch2 - 100.0) * 0.01
    if fmt == "sr":
        if SIGROK is None:
            pytest.skip("sigrok-cli is not installed")
        assert sorted(os.listdir(tmp_path)) == ["roll.sr"]
        show = sigrok_show(tmp_path / "roll.sr")
        assert "Samplerate: 1000000" in show and f"Analog sample count: {total}" in show
        _, rows = sigrok_csv_rows(tmp_path / "roll.sr")
        np.testing.assert_allclose(rows, np.column_stack([v1, v2]).astype(np.float32), rtol=1e-5)
        with zipfile.ZipFile(tmp_path / "roll.sr") as z:
            firsts = np.loadtxt(io.StringIO(z.read("blocks.csv").decode()), delimiter=",",
                                skiprows=1, usecols=4)
        np.testing.assert_array_equal(firsts, np.arange(blocks) * block)
    elif fmt == "h5":
        with h5py.File(tmp_path / "roll.h5", "r") as f:
            np.testing.assert_array_equal(f["CH1"][:], ch1)
            np.testing.assert_array_equal(f["CH2"][:], ch2)
            np.testing.assert_array_equal(f["first_sample"][:], np.arange(blocks) * block)
            assert list(f["block_number"][:]) == list(range(1, blocks + 1))
            assert f.attrs["layout"] == "stream" and f.attrs["samples_written"] == total
    else:
        table = np.loadtxt(tmp_path / "roll.csv", delimiter=",", skiprows=1)
        np.testing.assert_array_equal(table[:, 0], np.arange(total))
        np.testing.assert_allclose(table[:, 1], np.arange(total) * INTERVAL, rtol=1e-8)
        np.testing.assert_allclose(table[:, 2], v1, rtol=1e-9)
        np.testing.assert_allclose(table[:, 3], v2, rtol=1e-9, atol=1e-12)


# ---- Interrupted and full-disk recordings --------------------------------

def frames_in(fmt, folder, samples):
    """Checks that the recording in folder is valid through its reader and
    returns its number of frames."""
    if fmt == "csv":
        table = np.loadtxt(folder / "run.csv", delimiter=",", skiprows=1, ndmin=2)
        frames = np.loadtxt(folder / "run.frames.csv", delimiter=",", skiprows=1,
                            usecols=(0, 2, 3, 4), ndmin=2)
        assert len(table) == len(frames) * samples
        for n, k in enumerate(frames[:, 0].astype(int)):
            np.testing.assert_allclose(table[n * samples:(n + 1) * samples, 2], volts(k, samples)[0])
        return len(frames)
    if fmt == "h5":
        with h5py.File(folder / "run.h5", "r") as f:
            n = f["CH1"].shape[0]
            assert f["CH2"].shape[0] == f["frame_number"].shape[0] == f["utc_ns"].shape[0] == n
            for row, k in enumerate(f["frame_number"][:]):
                np.testing.assert_array_equal(f["CH1"][row], codes(int(k), samples)[0])
            return n
    files = sorted(p for p in os.listdir(folder) if p.endswith(".sr"))
    assert not [p for p in os.listdir(folder) if p.endswith(".part")]
    for name in files:
        if SIGROK:
            assert f"Analog sample count: {samples}" in sigrok_show(folder / name)
        with zipfile.ZipFile(folder / name) as z:
            assert z.testzip() is None
    return len(files)


@pytest.mark.parametrize("fmt,signo,stream", [("csv", signal.SIGINT, False),
                                              ("h5", signal.SIGTERM, False),
                                              ("sr", signal.SIGTERM, False),
                                              ("sr", signal.SIGINT, True)],
                         ids=["csv", "h5", "sr", "sr-stream"])
def test_interrupted_recording_keeps_every_frame(tmp_path, fmt, signo, stream):
    samples = 2000
    proc = subprocess.Popen([TOOL, fmt, str(tmp_path / f"run.{fmt}"), "0", str(samples),
                             "--until-signal", "--queue", "8"] + (["--stream"] if stream else []),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    assert proc.stdout.readline() == "recording\n"
    time.sleep(0.05)
    proc.send_signal(signo)
    out, err = proc.communicate(timeout=60)
    assert proc.returncode == 0, err
    written = int(re.search(r"wrote (\d+) frames, missed 0", out).group(1))
    assert written >= 3
    if not stream:
        assert frames_in(fmt, tmp_path, samples) == written
    elif SIGROK:
        # The stream's parts (30000 samples each, the last at the close) hold every block.
        assert stream_samples_in(tmp_path, samples) == written * samples


def namespaces_work():
    if shutil.which("unshare") is None:
        return False
    probe = subprocess.run(["unshare", "-Urm", "sh", "-c", "mount -t tmpfs tmpfs /mnt"],
                           capture_output=True)
    return probe.returncode == 0


@pytest.mark.skipif(not namespaces_work(), reason="no user namespace to mount a small tmpfs in")
@pytest.mark.parametrize("fmt,stream", [("csv", False), ("h5", False), ("sr", False),
                                        ("sr", True)], ids=["csv", "h5", "sr", "sr-stream"])
def test_full_disk_stops_with_exit_1_and_a_valid_file(tmp_path, fmt, stream):
    samples = 10000
    disk, kept = tmp_path / "disk", tmp_path / "kept"
    disk.mkdir()
    kept.mkdir()
    # At most 1000 frames: the 2 MiB disk holds a few dozen. What is left
    # free once the recording stopped is printed after its own lines.
    script = ('mount -t tmpfs -o size=2m tmpfs "$1" && "$2" "$3" "$1/run.$3" 1000 "$4" $6; '
              'status=$?; stat -f -c "free %a %S" "$1"; cp -a "$1"/. "$5"/; exit $status')
    done = subprocess.run(["unshare", "-Urm", "sh", "-c", script, "sh", str(disk), TOOL, fmt,
                           str(samples), str(kept), "--stream" if stream else ""],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 1, done.stderr
    assert "No space left on device" in done.stderr and "(REC_ERR_DISK_FULL)" in done.stderr
    assert f"/run.{fmt}" in done.stderr or "/run-" in done.stderr
    written = int(re.search(r"wrote (\d+) frames, missed 0", done.stdout).group(1))
    unit = "blocks" if stream else "frames"
    assert f"disk full: the recording keeps the {written} {unit} written before it" in done.stderr
    assert not [p for p in os.listdir(kept) if p.endswith(".part")]
    if stream:
        # Every complete part (three blocks of 10000) stays, readable.
        assert written >= 6 and written % 3 == 0
        if SIGROK:
            assert stream_samples_in(kept, samples) == written * samples
        return
    assert written >= 3
    assert frames_in(fmt, kept, samples) == written
    if fmt == "h5":
        # The close reserve is small: the disk was used up to a frame or two.
        blocks, size = map(int, re.search(r"free (\d+) (\d+)", done.stdout).groups())
        assert blocks * size < 320 << 10, f"{blocks * size} bytes were left free"


def limit_file_size():
    import resource
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)  # writes past the limit fail with EFBIG
    resource.setrlimit(resource.RLIMIT_FSIZE, (2 << 20, 2 << 20))


@pytest.mark.parametrize("fmt", ["csv", "h5"])
def test_file_size_limit_fails_cleanly(tmp_path, fmt):
    """A write that fails where no room can be given back (a file size limit,
    EFBIG): CSV keeps its complete frames; HDF5, which then cannot write the
    metadata of its close, removes the file and says so, and the process
    ends without crashing."""
    samples = 10000
    done = subprocess.run([TOOL, fmt, str(tmp_path / f"run.{fmt}"), "300", str(samples)],
                          capture_output=True, text=True, timeout=120, preexec_fn=limit_file_size)
    assert done.returncode == 1, done.stderr
    assert "File too large" in done.stderr
    written = int(re.search(r"wrote (\d+) frames", done.stdout).group(1))
    if fmt == "csv":
        assert written >= 3 and frames_in(fmt, tmp_path, samples) == written
    else:
        assert "was removed" in done.stderr and written == 0
        assert os.listdir(tmp_path) == []
