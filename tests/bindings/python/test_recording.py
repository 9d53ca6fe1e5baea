"""Recording from Python: Recorder over libSdkRecording and Scope.record,
read back with h5py and numpy."""

import errno

import pytest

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

def test_scope_record_writes_every_frame_in_volts(scope, sim, tmp_path):
    sim.set_signal(1, "dc", offset_v=1.0)
    sim.set_signal(2, "sine", 1000.0, 2.0)
    expected = np.mean(scope.acquire("auto").volts(1))
    summary = scope.record(tmp_path / "run.h5", frames=4)
    assert summary.frames_written == 4 and summary.frames_missed == 0
    with h5py.File(tmp_path / "run.h5", "r") as f:
        c = f["CH1"]
        assert c.shape == (4, scope.record_length)
        np.testing.assert_allclose((c[...] - c.attrs["zero_code"]) * c.attrs["volts_per_code"],
                                   expected)
        assert list(f["frame_number"][:]) == [1, 2, 3, 4]
        assert list(f["trigger_index"][:]) == [scope.record_length // 2] * 4
        assert list(f.attrs["calibration"][40:42]) == [10120, 9880]


def test_scope_record_ch1_only_to_csv_for_a_duration(scope, sim, tmp_path):
    sim.set_signal(1, "dc", offset_v=1.0)
    summary = scope.record(tmp_path / "run.csv", frames=1000, duration=0.05, channels=(1,))
    n = summary.frames_written
    assert 1 <= n < 1000
    table = np.loadtxt(tmp_path / "run.csv", delimiter=",", skiprows=1)
    assert table.shape == (n * scope.record_length, 3)


def test_scope_record_interrupted_keeps_the_complete_frames(scope, sim, tmp_path, monkeypatch):
    acquire, calls = scope.acquire, []

    def interrupted(*args, **kwargs):
        calls.append(1)
        if len(calls) == 3:
            raise KeyboardInterrupt
        return acquire(*args, **kwargs)

    monkeypatch.setattr(scope, "acquire", interrupted)
    with pytest.raises(KeyboardInterrupt):
        scope.record(tmp_path / "run.h5", frames=10)
    with h5py.File(tmp_path / "run.h5", "r") as f:
        assert list(f["frame_number"][:]) == [1, 2]


def test_scope_record_roll_is_one_stream(scope, sim, tmp_path):
    scope.set_timebase(22)  # 100 ms/div: a point every 2 ms
    scope.apply()
    summary = scope.record(tmp_path / "roll.h5", duration=0.1, roll=True)
    with h5py.File(tmp_path / "roll.h5", "r") as f:
        assert f.attrs["layout"] == "stream"
        assert f["CH1"].shape == (50,) and f["first_sample"][0] == 0
        assert f.attrs["sample_interval_s"] == pytest.approx(0.002)
    assert summary.frames_written == 1


@pytest.mark.parametrize("options,match", [
    (dict(), "frames= or duration="),
    (dict(roll=True, frames=3), "roll recording takes duration"),
    (dict(roll=True), "needs duration"),
    (dict(frames=0), "frames"),
    (dict(frames=2, channels=(3,)), "channels"),
    (dict(frames=2, format="zip"), "format"),
])
def test_scope_record_refuses_bad_arguments(scope, tmp_path, options, match):
    with pytest.raises(ValueError, match=match):
        scope.record(tmp_path / "run.h5", **options)
    assert list(tmp_path.iterdir()) == []
