"""The Windows scope command under Wine against this machine's build of it:
the same command lines write the same screen (pixel for pixel; the PNG
encoders differ, so the bytes may), the same CSV and JSON bytes and the same
report; `record` writes CSV that numpy and Python's csv read back as the
Linux build's; `serve` under Wine is reached by this machine's chromium,
whose page shows the screen the Linux command writes for the same settings.

Each program runs in a scratch folder with relative file names, so that the
paths (and the lines that name them) are the same on both sides.
"""
import csv
import json
import os
import shlex
import subprocess
import sys
import time
import urllib.error
import urllib.request

import numpy as np
import pytest
from PIL import Image, ImageChops

LINUX_SCOPE = os.environ["VARNOK_SCOPE"]
WINDOWS_SCOPE = [os.environ["SDK_WINE_RUN"], os.environ["SDK_WINEPREFIX"],
                 os.environ["VARNOK_SCOPE_EXE"]]
CHROMIUM = os.environ.get("SDK_CHROMIUM", "")

FIXED = ["--ch1", "dc:1V", "--ch1-vdiv", "500mV", "--ch2", "sine:1kHz:2Vpp", "--ch2-vdiv", "1V",
         "--timebase", "100us", "--seed", "7"]


def run(command, folder, *args, timeout=120):
    return subprocess.run([*command, *args], cwd=folder, capture_output=True, timeout=timeout)


def both(tmp_path, *args):
    """The Linux and the Windows run of one command line, each in a folder of
    its own: (completed process, folder) for each."""
    out = []
    for name, command in (("linux", [LINUX_SCOPE]), ("windows", WINDOWS_SCOPE)):
        folder = tmp_path / name
        folder.mkdir()
        out.append((run(command, folder, *args), folder))
    return out


def pixels(path_or_bytes):
    image = Image.open(path_or_bytes)
    image.load()
    return image.convert("RGB")


def assert_same_pixels(a, b, what):
    assert a.size == b.size, f"{what}: sizes {a.size} and {b.size}"
    box = ImageChops.difference(a, b).getbbox()
    assert box is None, f"{what}: pixels differ in {box}"


def text(data):
    """Standard output or error as text; Windows' standard error is a text
    stream, with CR LF line ends."""
    return data.decode("utf-8").replace("\r\n", "\n")


# ---- The scope command ------------------------------------------------------

@pytest.mark.parametrize("args", [
    [],
    ["--mode", "xy", "--measure", "vpp,freq,rise"],
    ["--mode", "roll", "--timebase", "100ms", "--ch1", "sine:2Hz:3Vpp"],
    [*FIXED, "--trigger-source", "ch2", "--trigger-slope", "falling", "--size", "640x480",
     "--sweep", "normal"],
], ids=["defaults", "xy", "roll", "fixed-settings"])
def test_shoot_writes_the_same_screen_csv_json_and_report(tmp_path, args):
    (linux, lf), (windows, wf) = both(tmp_path, *args, "-o", "screen.png", "--csv", "samples.csv",
                                      "--json", "summary.json")
    assert linux.returncode == 0, text(linux.stderr)
    assert windows.returncode == 0, text(windows.stderr)
    assert text(windows.stdout) == text(linux.stdout)
    assert_same_pixels(pixels(wf / "screen.png"), pixels(lf / "screen.png"), "screen.png")
    assert (wf / "samples.csv").read_bytes() == (lf / "samples.csv").read_bytes()
    assert json.loads((wf / "summary.json").read_bytes()) == json.loads((lf / "summary.json").read_bytes())
    assert sorted(os.listdir(wf)) == sorted(os.listdir(lf))  # no staged file left behind


def test_standard_output_carries_the_csv_bytes_unchanged(tmp_path):
    """Windows' standard output translates line ends unless set to bytes."""
    (linux, _), (windows, _) = both(tmp_path, *FIXED, "-o", "s.png", "--csv", "-")
    assert windows.returncode == 0, text(windows.stderr)
    assert windows.stdout == linux.stdout and b"\r\n" not in windows.stdout


def test_outputs_that_cannot_be_written_are_refused_and_the_users_files_kept(tmp_path):
    folder = tmp_path / "w"
    folder.mkdir()
    (folder / "folder.png").mkdir()
    (folder / "mine.csv").write_bytes(b"the user's own file")
    os.chmod(folder / "mine.csv", 0o444)  # Wine shows it as read-only
    for args, message in ((["-o", "folder.png"], "it is a folder"),
                          (["-o", "s.png", "--csv", "mine.csv"], "read-only")):
        done = run(WINDOWS_SCOPE, folder, *FIXED, *args)
        assert done.returncode == 1, (args, text(done.stderr))
        assert message in text(done.stderr), (args, text(done.stderr))
    assert (folder / "mine.csv").read_bytes() == b"the user's own file"
    assert sorted(os.listdir(folder)) == ["folder.png", "mine.csv"]
    # An existing file that may be written is replaced whole.
    os.chmod(folder / "mine.csv", 0o644)
    done = run(WINDOWS_SCOPE, folder, *FIXED, "-o", "s.png", "--csv", "mine.csv")
    assert done.returncode == 0, text(done.stderr)
    assert (folder / "mine.csv").read_bytes().startswith(b"index,time_s,")
    assert sorted(os.listdir(folder)) == ["folder.png", "mine.csv", "s.png"]


def test_a_malformed_font_is_refused_as_on_linux(tmp_path):
    truncated = open("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "rb").read()[:30000]
    for name in ("linux", "windows"):
        (tmp_path / name).mkdir()
        (tmp_path / name / "bad.ttf").write_bytes(truncated)
    linux = run([LINUX_SCOPE], tmp_path / "linux", "-o", "s.png", "--font", "bad.ttf")
    windows = run(WINDOWS_SCOPE, tmp_path / "windows", "-o", "s.png", "--font", "bad.ttf")
    assert windows.returncode == linux.returncode == 1
    assert "bad.ttf" in text(windows.stderr) and text(windows.stderr) == text(linux.stderr)
    assert os.listdir(tmp_path / "windows") == ["bad.ttf"]


# ---- record -------------------------------------------------------------------

def test_record_writes_csv_the_linux_readers_read_as_the_linux_build_writes_it(tmp_path):
    (linux, lf), (windows, wf) = both(tmp_path, "record", "--frames", "3", *FIXED, "-o", "run.csv")
    assert windows.returncode == 0, text(windows.stderr)
    assert linux.returncode == 0, text(linux.stderr)
    assert "recorded 3 frames to run.csv" in text(windows.stdout)
    assert sorted(os.listdir(wf)) == sorted(os.listdir(lf))
    # The samples are the same bytes; the frame table's clock columns differ.
    assert (wf / "run.csv").read_bytes() == (lf / "run.csv").read_bytes()
    table = np.loadtxt(wf / "run.csv", delimiter=",", skiprows=1)
    assert table.shape == (3 * 10240, 4)
    np.testing.assert_array_equal(np.unique(table[:, 0]), [1, 2, 3])
    np.testing.assert_allclose(table[:, 2], 63 / 64)
    with open(wf / "run.frames.csv", newline="") as f:
        frames = list(csv.DictReader(f))
    assert [int(r["frame"]) for r in frames] == [1, 2, 3]
    assert all(r["trigger_index"] == "5120" and r["samples"] == "10240" for r in frames)
    json.loads((wf / "run.meta.json").read_bytes())


def test_record_refuses_a_format_windows_cannot_write_and_writes_nothing(tmp_path):
    """HDF5 and sigrok files need libraries Windows builds lack (one path for both)."""
    done = run(WINDOWS_SCOPE, tmp_path, "record", "--frames", "1", *FIXED, "-o", "run.h5")
    assert done.returncode == 1
    assert "REC_FORMAT_CSV" in text(done.stderr) and "not written by this build" in text(done.stderr)
    assert os.listdir(tmp_path) == []


def test_record_help_names_only_the_format_windows_writes(tmp_path):
    done = run(WINDOWS_SCOPE, tmp_path, "record", "--help")
    assert done.returncode == 0
    out = text(done.stdout)
    assert "disk as CSV." in " ".join(out.split()) and "--format FORMAT  " in out
    assert "  csv  .csv  CSV rows frame,time_s,CH1_V,CH2_V" in out
    for other in ("sigrok", "HDF5", ".h5", ".sr", "h5 or"):
        assert other not in out, other


def test_the_spectrum_modes_are_refused_by_a_build_without_the_spectrum(tmp_path):
    """The Windows measurement library leaves the spectrum out."""
    for mode in ("fft", "split"):
        done = run(WINDOWS_SCOPE, tmp_path, "--mode", mode, "-o", "s.png")
        assert done.returncode == 2
        assert "need the spectrum, which this build leaves out" in text(done.stderr)
    assert os.listdir(tmp_path) == []


# ---- serve --------------------------------------------------------------------

@pytest.fixture(scope="module")
def wine_server(tmp_path_factory):
    """varnok-scope.exe serve under Wine on a free loopback port, one for the
    module's tests."""
    tmp_path = tmp_path_factory.mktemp("serve")
    record_dir = tmp_path / "records"
    record_dir.mkdir()
    server = subprocess.Popen([*WINDOWS_SCOPE, "serve", "--listen", "127.0.0.1:0", "--fps", "30",
                               "--record-dir", "records"], cwd=tmp_path,
                              stdout=subprocess.PIPE, text=True)
    try:
        line = server.stdout.readline()
        assert "http://" in line, f"the server did not start: {line!r}"
        yield line[line.index("http://"):].strip(), record_dir
    finally:
        server.terminate()
        try:
            server.wait(timeout=20)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()


def post(url, body):
    request = urllib.request.Request(url, data=json.dumps(body).encode(),
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=30) as answer:
        return answer.status, json.load(answer)


def test_serve_answers_http_and_records_csv(wine_server):
    url, record_dir = wine_server
    with urllib.request.urlopen(url, timeout=30) as page:
        assert page.status == 200 and b"<!DOCTYPE html>" in page.read()
    status, answer = post(url + "api/record", {"action": "start", "format": "csv", "maxSeconds": 0.3})
    assert status == 200 and answer["recording"]["active"], answer
    deadline = time.monotonic() + 30
    while answer["recording"]["active"] and time.monotonic() < deadline:
        time.sleep(0.2)
        with urllib.request.urlopen(url + "api/record", timeout=30) as reply:
            answer = json.load(reply)
    state = answer["recording"]
    assert not state["active"] and state["written"] > 0, state
    table = np.loadtxt(record_dir / state["file"], delimiter=",", skiprows=1, ndmin=2)
    assert table.shape == (state["written"] * 10240, 4)
    with open(record_dir / state["file"].replace(".csv", ".frames.csv"), newline="") as f:
        assert len(list(csv.DictReader(f))) == state["written"]


def test_serve_refuses_the_spectrum_views_and_keeps_its_settings(wine_server):
    url, _ = wine_server
    with urllib.request.urlopen(url + "api/settings", timeout=30) as reply:
        before = json.load(reply)
    with pytest.raises(urllib.error.HTTPError) as refused:
        post(url + "api/settings", {"spectrum": {"view": "fft"}})
    assert refused.value.code == 400
    assert "which this build's measurement library leaves out" in json.load(refused.value)["error"]
    with urllib.request.urlopen(url + "api/settings", timeout=30) as reply:
        assert json.load(reply) == before


def test_serve_refuses_a_port_another_server_holds(wine_server, tmp_path):
    url, _ = wine_server
    port = url.rsplit(":", 1)[1].strip("/")
    second = run(WINDOWS_SCOPE, tmp_path, "serve", "--listen", f"127.0.0.1:{port}", timeout=60)
    assert second.returncode == 1 and "in use" in text(second.stderr), text(second.stderr)
    with urllib.request.urlopen(url, timeout=30) as page:  # the first still answers
        assert page.status == 200


def test_serve_snapshot_replaces_an_existing_file_with_the_linux_screen(tmp_path):
    """Windows' rename keeps an existing file; the snapshot must replace it."""
    (tmp_path / "snap.png").write_bytes(b"an older snapshot")
    windows = run(WINDOWS_SCOPE, tmp_path, "serve", "--snapshot", "snap.png")
    assert windows.returncode == 0, text(windows.stderr)
    linux = run([LINUX_SCOPE], tmp_path, "serve", "--snapshot", "linux.png")
    assert linux.returncode == 0, text(linux.stderr)
    assert_same_pixels(pixels(tmp_path / "snap.png"), pixels(tmp_path / "linux.png"), "the snapshot")
    assert sorted(os.listdir(tmp_path)) == ["linux.png", "snap.png"]


@pytest.mark.skipif(not CHROMIUM, reason="no chromium")
def test_serve_under_wine_shows_the_linux_screen_in_chromium(wine_server, tmp_path):
    sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "apps", "webview"))
    import browser_test as bt  # the live view's own browser helpers

    url, _ = wine_server
    browser = None
    try:
        browser, _, target = bt.start_browser(CHROMIUM, str(tmp_path / "profile"))
        page = bt.DevTools(target)
        page.call("Page.enable")
        page.call("Page.navigate", url=url)
        page.wait_for("window.__live && window.__live.frames > 3", 60, "the first frames")
        bt.wait_for_frame_of_current_settings(page)
        # The settings the server prints as a scope command line, run here.
        printed = run(WINDOWS_SCOPE, tmp_path, "serve", "--print-command")
        assert printed.returncode == 0, text(printed.stderr)
        words = shlex.split(text(printed.stdout))
        assert words[0] == "varnok-scope", words
        done = run([LINUX_SCOPE], tmp_path, *words[1:], "-o", "expected.png")
        assert done.returncode == 0, text(done.stderr)
        expected = pixels(tmp_path / "expected.png")
        bt.assert_same(bt.screen_matching(page, expected, tries=25), expected,
                       "the page of the Windows server differs from the Linux command's PNG")
        page.socket.close()
    finally:
        if browser:
            browser.kill()
            browser.wait()
