"""Recording from Python: Recorder over libSdkRecording and Scope.record,
read back with h5py and numpy."""

import errno
import os
import shutil
import subprocess
import sys

import pytest
from conftest import REPO, build_dir

from sdkvarnok.recording import Channel, Recorder, RecordingError

np = pytest.importorskip("numpy")
h5py = pytest.importorskip("h5py")

CH1 = Channel("CH1", 0.0625, 128)
CH2 = Channel("CH2", 0.01, 100)


def codes(k, samples):
    ch1 = (np.arange(samples) * 7 + k * 13) % 256
    return ch1.astype(np.uint16), (255 - ch1).astype(np.uint16)


def open_recorder(lib, path, **options):
    settings = dict(channels=[CH1, CH2], sample_interval=1e-6, samples_per_frame=100,
                    libraries=lib, metadata={"timebase": "100 us/div"})
    settings.update(options)
    return Recorder(path, **settings)


# ---- Recorder ------------------------------------------------------------

@pytest.mark.parametrize("queue", [0, 8], ids=["in-call", "writer-thread"])
def test_frames_read_back_in_h5py_and_numpy(lib, tmp_path, queue):
    with open_recorder(lib, tmp_path / "run.h5", queue_frames=queue) as rec:
        for k in (1, 2, 3):
            ch1, ch2 = codes(k, 100)
            # numpy arrays and plain lists alike
            assert rec.submit(k, ch1, list(ch2), trigger_index=k * 10)
    assert rec.summary.frames_written == 3 and rec.summary.files_written == 1
    with h5py.File(tmp_path / "run.h5", "r") as f:
        np.testing.assert_array_equal(f["CH2"][1], codes(2, 100)[1])
        assert list(f["trigger_index"][:]) == [10, 20, 30]
        assert f["CH1"].attrs["volts_per_code"] == 0.0625
        assert f["metadata"].attrs["timebase"] == "100 us/div"

    with open_recorder(lib, tmp_path / "run.csv", channels=[CH1, None]) as rec:
        rec.submit(1, codes(1, 100)[0])
    table = np.loadtxt(tmp_path / "run.csv", delimiter=",", skiprows=1)
    np.testing.assert_allclose(table[:, 2], (codes(1, 100)[0] - 128.0) * 0.0625)
    assert table.shape == (100, 3)


def test_an_exception_in_the_block_still_closes_a_valid_file(lib, tmp_path):
    with pytest.raises(KeyboardInterrupt):
        with open_recorder(lib, tmp_path / "run.h5") as rec:
            rec.submit(1, *codes(1, 100))
            rec.submit(2, *codes(2, 100))
            raise KeyboardInterrupt
    assert rec.closed
    with h5py.File(tmp_path / "run.h5", "r") as f:
        assert list(f["frame_number"][:]) == [1, 2]


@pytest.mark.parametrize("make,error,match", [
    (lambda lib, p: open_recorder(lib, p / "run.bin"), ValueError, "no suffix"),
    (lambda lib, p: open_recorder(lib, p / "run.h5", format="csv"), ValueError, "does not fit"),
    (lambda lib, p: open_recorder(lib, p / "run.h5", channels=[CH1]), ValueError, "two entries"),
    (lambda lib, p: open_recorder(lib, p / "run.h5", sample_interval=0), ValueError,
     "sample_interval"),
    (lambda lib, p: open_recorder(lib, p / "run.h5", samples_per_frame=0), ValueError,
     "samples_per_frame"),
    (lambda lib, p: open_recorder(lib, p / "run\0.h5"), ValueError, "NUL"),
    (lambda lib, p: open_recorder(lib, p / "run.h5", metadata={"bad key": "x"}), ValueError,
     "metadata.*key"),
])
def test_bad_arguments_are_refused_before_any_file(lib, tmp_path, make, error, match):
    with pytest.raises(error, match=match):
        make(lib, tmp_path)
    assert list(tmp_path.iterdir()) == []


def test_a_bad_frame_is_refused_and_the_recording_goes_on(lib, tmp_path):
    with open_recorder(lib, tmp_path / "run.h5") as rec:
        with pytest.raises(ValueError, match="differ in length"):
            rec.submit(1, codes(1, 100)[0], codes(1, 50)[1])
        with pytest.raises(ValueError, match="ch2"):
            rec.submit(1, codes(1, 100)[0])
        with pytest.raises(ValueError):
            rec.submit(1, *codes(1, 99))  # not samples_per_frame
        assert rec.submit(1, *codes(1, 100))
    assert rec.summary.frames_written == 1


def test_an_existing_file_is_kept_unless_replace(lib, tmp_path):
    (tmp_path / "run.h5").write_bytes(b"mine")
    with pytest.raises(RecordingError) as caught:
        open_recorder(lib, tmp_path / "run.h5")
    assert caught.value.code == "REC_ERR_EXISTS" and "run.h5" in str(caught.value)
    assert (tmp_path / "run.h5").read_bytes() == b"mine"
    with open_recorder(lib, tmp_path / "run.h5", replace=True) as rec:
        rec.submit(1, *codes(1, 100))
    assert h5py.is_hdf5(tmp_path / "run.h5")


def test_a_file_that_cannot_be_made_names_the_path_and_the_system_message(lib, tmp_path):
    with pytest.raises(RecordingError) as caught:
        open_recorder(lib, tmp_path / "missing" / "run.csv")
    assert caught.value.errno == errno.ENOENT and caught.value.code == "REC_ERR_IO"
    assert "missing/run.csv" in str(caught.value)
    assert list(tmp_path.iterdir()) == []


# ---- Scope.record --------------------------------------------------------

def test_scope_record_writes_every_frame_in_volts_and_says_how_fast(scope, sim, tmp_path):
    sim.set_signal(1, "dc", offset_v=1.0)
    sim.set_signal(2, "sine", 1000.0, 2.0)
    expected = np.mean(scope.acquire().volts(1))
    summary = scope.record(tmp_path / "run.h5", frames=4)
    assert summary.frames_written == 4 and summary.frames_missed == summary.frames_lost == 0
    assert summary.seconds > 0 and summary.frames_per_second == pytest.approx(4 / summary.seconds)
    assert summary.settings == scope.settings
    length = scope.settings.record_length
    with h5py.File(tmp_path / "run.h5", "r") as f:
        c = f["CH1"]
        assert c.shape == (4, length)
        np.testing.assert_allclose((c[...] - c.attrs["zero_code"]) * c.attrs["volts_per_code"],
                                   expected)
        assert list(f["frame_number"][:]) == [1, 2, 3, 4]
        assert list(f["trigger_index"][:]) == [length // 2] * 4
        assert list(f.attrs["calibration"][40:42]) == [10120, 9880]
        assert f["metadata"].attrs["ch1.zero_code"] == str(int(c.attrs["zero_code"]))


def test_scope_record_after_autoset_keeps_the_chosen_settings(scope, sim, tmp_path):
    sim.set_signal(1, "sine", 1000.0, 2.0)
    before = scope.settings
    scope.autoset()
    summary = scope.record(tmp_path / "run.csv", frames=1)
    assert summary.settings == scope.settings != before
    assert summary.settings.ch1.volts_per_div == 0.5


@pytest.mark.parametrize("options,error,match", [
    (dict(), TypeError, "give frames"),
    (dict(frames=2, points=3), TypeError, "give frames"),
    (dict(frames=0), ValueError, "frames must be a positive int"),
    (dict(frames=2, format="zip"), ValueError, "format"),
])
def test_scope_record_refuses_bad_arguments(scope, tmp_path, options, error, match):
    with pytest.raises(error, match=match):
        scope.record(tmp_path / "run.h5", **options)
    assert list(tmp_path.iterdir()) == []


def namespaces_work():
    if shutil.which("unshare") is None:
        return False
    probe = subprocess.run(["unshare", "-Urm", "sh", "-c", "mount -t tmpfs tmpfs /mnt"],
                           capture_output=True)
    return probe.returncode == 0


FULL_DISK_SCRIPT = """
import sys
import sdkvarnok as sv
sv.Simulator().reset()
with sv.Scope(0) as scope:
    scope.set_timebase(record_length=32768)
    try:
        scope.record(sys.argv[1], frames=500)
    except sv.DiskFullError as error:
        s = error.summary
        print(error.code, error.errno, error.frames_written, s.frames_written, s.frames_lost,
              s.frames_missed, s.failed)
        print(error)
"""


@pytest.mark.skipif(not namespaces_work(), reason="no user namespace to mount a small tmpfs in")
@pytest.mark.parametrize("fmt", ["h5", "csv"])
def test_a_full_disk_raises_disk_full_with_the_frames_kept(lib, tmp_path, fmt):
    """A 2 MiB disk holds a dozen long frames in HDF5 (fewer in CSV): the
    recording stops with DiskFullError, and the file holds the frames it says."""
    disk, kept = tmp_path / "disk", tmp_path / "kept"
    disk.mkdir()
    kept.mkdir()
    script = ('mount -t tmpfs -o size=2m tmpfs "$1" && "$2" -c "$3" "$1/run.$4"; status=$?; '
              'cp -a "$1"/. "$5"/; exit $status')
    env = dict(os.environ, PYTHONPATH=str(REPO / "bindings" / "python"),
               SDKVARNOK_LIB_DIR=str(build_dir()))
    done = subprocess.run(["unshare", "-Urm", "sh", "-c", script, "sh", str(disk), sys.executable,
                           FULL_DISK_SCRIPT, fmt, str(kept)], env=env, capture_output=True,
                          text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    facts, message = done.stdout.splitlines()[:2]
    code, err, kept_frames, written, lost, missed, failed = facts.split()
    assert (code, int(err), missed, failed) == ("REC_ERR_DISK_FULL", errno.ENOSPC, "0", "True")
    n = int(written)
    assert int(kept_frames) == n >= 1 and int(lost) >= 1
    assert message.startswith(f"disk full: the recording keeps the {n} frame"), message
    if fmt == "h5":
        with h5py.File(kept / "run.h5", "r") as f:
            assert f["CH1"].shape == (n, 32768) and f.attrs["closed"] == 1
            assert list(f["frame_number"][:]) == list(range(1, n + 1))
    else:
        frames = np.loadtxt(kept / "run.frames.csv", delimiter=",", skiprows=1, usecols=(0,),
                            ndmin=1)
        assert len(frames) == n
    assert not [p for p in os.listdir(kept) if p.endswith(".part")]
