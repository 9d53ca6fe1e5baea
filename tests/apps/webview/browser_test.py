#!/usr/bin/env python3
"""The live view in a real browser: Debian's chromium, headless, driven over
the DevTools protocol. The page loads, frames arrive at 30 per second or more
(counted in the page), 16 tabs of the one browser each receive frames over
their own WebSocket, a volts/div change (a control) and a time-base change
(a keyboard shortcut) show on the next frames, the page's scope area, as a
user sees it, matches the PNG that the scope command (varnok-scope -o FILE)
writes for the same settings (mapped by varnok-webview --print-command), stop
freezes the trace, the settings survive a reload, the measurement panel shows
the default signal's values, the record button makes a short HDF5
recording that h5py reads back, the token leaves the address bar at the
first visit and the cookie carries it (also through a reload), and an
autoset asked for by another client shows its explanation on the page until
the page changes a setting. In normal sweep without a trigger the screen
waits, drawn from the current settings (its status bar, its labels after a
volts/div change, no old traces), with the measurements marked stale.

Talks only to 127.0.0.1; stops by itself (the whole run is bounded)."""

import argparse
import base64
import io
import json
import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

import h5py  # python3-h5py
import websocket  # python3-websocket
from PIL import Image, ImageChops  # python3-pil

RUN_LIMIT_SECONDS = 150


class DevTools:
    """One page target of the browser, spoken to over its WebSocket."""

    def __init__(self, url):
        self.socket = websocket.create_connection(url, timeout=30, suppress_origin=True)
        self.next_id = 0

    def call(self, method, **params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message.get("result", {})

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, awaitPromise=True,
                           returnByValue=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_for(self, expression, limit=20.0, what=None):
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            if self.evaluate(expression):
                return
            time.sleep(0.05)
        raise AssertionError(f"timed out waiting for {what or expression}")

    def key(self, key, code):
        for kind in ("keyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent", type=kind, key=key, code=code,
                      windowsVirtualKeyCode={"ArrowLeft": 37}.get(key, 0))

    def screen_shot(self):
        """The page's scope area (the screen canvas with the overlay, which
        holds only the cursors) as the browser shows it."""
        rect = self.evaluate("(() => { const r = document.getElementById('screen')"
                             ".getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; })()")
        data = self.call("Page.captureScreenshot", format="png",
                         clip={"x": rect[0], "y": rect[1], "width": rect[2], "height": rect[3],
                               "scale": 1})["data"]
        return Image.open(io.BytesIO(base64.b64decode(data))).convert("RGB")


TOKEN = "browser-test-" + os.urandom(8).hex()


def start_server(webview, record_dir):
    """The server with a token, as a non-loopback one has: the page opens the
    printed address with the token once, then the cookie carries it."""
    server = subprocess.Popen([webview, "--listen", "127.0.0.1:0", "--fps", "60",
                               "--record-dir", record_dir, "--token", TOKEN],
                              stdout=subprocess.PIPE, text=True)
    line = server.stdout.readline()
    if "http://" not in line:
        server.kill()
        raise AssertionError(f"the server did not start: {line!r}")
    return server, line[line.index("http://"):].strip()


def start_browser(chromium, profile):
    args = [chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            f"--user-data-dir={profile}", "--remote-debugging-port=0",
            "--window-size=1400,1000", "--force-device-scale-factor=1",
            "--force-color-profile=srgb", "--hide-scrollbars", "about:blank"]
    if os.geteuid() == 0:
        args.insert(1, "--no-sandbox")  # the sandbox cannot start as root
    browser = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    port_file = os.path.join(profile, "DevToolsActivePort")
    deadline = time.monotonic() + 30
    while not (os.path.exists(port_file) and open(port_file).read().count("\n") >= 1):
        if time.monotonic() > deadline or browser.poll() is not None:
            raise AssertionError("chromium did not open its DevTools port")
        time.sleep(0.1)
    port = int(open(port_file).read().split("\n")[0])
    for _ in range(100):
        targets = json.load(urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list"))
        pages = [t for t in targets if t["type"] == "page"]
        if pages:
            return browser, port, pages[0]["webSocketDebuggerUrl"]
        time.sleep(0.1)
    raise AssertionError("chromium has no page")


def command_png(webview, scope, settings, folder):
    """The PNG that the scope command writes with the options that give the
    same screen as these live settings (the server's size and seed)."""
    printed = subprocess.run([webview, "--print-command", "--settings", json.dumps(settings)],
                             check=True, stdout=subprocess.PIPE, text=True).stdout
    words = shlex.split(printed)
    assert words[0] == "varnok-scope", printed
    path = os.path.join(folder, "scope.png")
    subprocess.run([scope, *words[1:], "-o", path], check=True, stdout=subprocess.DEVNULL)
    return Image.open(path).convert("RGB")


def same(a, b):
    return a.size == b.size and ImageChops.difference(a, b).getbbox() is None


def assert_same(page, expected, message):
    """page equals expected pixel for pixel; on a difference both images are
    kept in $WEBVIEW_TEST_KEEP when it names a folder."""
    if same(page, expected):
        return
    keep = os.environ.get("WEBVIEW_TEST_KEEP")
    if keep:
        page.save(os.path.join(keep, "page.png"))
        expected.save(os.path.join(keep, "expected.png"))
    box = ImageChops.difference(page, expected).getbbox() if page.size == expected.size else None
    raise AssertionError(f"{message} (differences in {box}, sizes {page.size} {expected.size})")


def screen_matching(page, expected, tries=10):
    """The page's screen, taken until it equals expected (at most tries
    times, 0.2 s apart): a live page shows each new frame, and a frame whose
    trigger fell a sample apart from the command's differs at its left edge
    (and a forced one in its status word) until the next one."""
    shot = page.screen_shot()
    for _ in range(tries - 1):
        if same(shot, expected):
            break
        time.sleep(0.2)
        shot = page.screen_shot()
    return shot


def wait_for_frame_of_current_settings(page):
    page.wait_for("window.__live.version > 0 && window.__live.lastSettingsVersion === window.__live.version"
                  " && window.__live.frames > 0", what="a frame taken with the page's settings")
    # A frame that was being decoded is drawn by now.
    time.sleep(0.2)


TABS = 16


def check_many_tabs(devtools_port, url, min_fps):
    """TABS pages of the one browser (this one and TABS - 1 more), each live:
    a browser keeps only a few HTTP connections per host, and each page's
    frames come over a WebSocket of its own."""
    version = json.load(urllib.request.urlopen(f"http://127.0.0.1:{devtools_port}/json/version"))
    browser = DevTools(version["webSocketDebuggerUrl"])
    opened = [browser.call("Target.createTarget", url=url)["targetId"] for _ in range(TABS - 1)]
    try:
        targets = json.load(urllib.request.urlopen(f"http://127.0.0.1:{devtools_port}/json/list"))
        urls = [t["webSocketDebuggerUrl"] for t in targets if t["type"] == "page"]
        assert len(urls) == TABS, f"{len(urls)} pages open, not {TABS}"
        tabs = [DevTools(u) for u in urls]
        for tab in tabs:
            tab.wait_for("window.__live && window.__live.frames > 3", 30, "the first frames in every tab")
        first = [tab.evaluate("window.__live.frames") for tab in tabs]
        start = time.monotonic()
        time.sleep(3.0)
        counts = [tab.evaluate("window.__live.frames") for tab in tabs]
        elapsed = time.monotonic() - start
        rates = [(b - a) / elapsed for a, b in zip(first, counts)]
        print(f"frames per second in each of {TABS} tabs: min {min(rates):.1f}, "
              f"mean {sum(rates) / len(rates):.1f}")
        assert min(rates) >= min_fps, f"a tab got only {min(rates):.1f} frames per second"
        for tab in tabs:
            tab.socket.close()
    finally:
        for target_id in opened:
            browser.call("Target.closeTarget", targetId=target_id)
        browser.socket.close()


def set_field(page, element_id, value):
    """A field's value as a user leaves it: typed, then the change event."""
    page.evaluate(f"(() => {{ const e = document.getElementById({json.dumps(element_id)});"
                  f" e.value = {json.dumps(value)}; e.dispatchEvent(new Event('change')); }})()")

CH1_COLOUR = (255, 215, 0)


def check_waiting_screen(page):
    """Normal sweep with the level above the signal: the screen waits, drawn
    from the settings as they are (its status bar, no traces, the labels of
    a volts/div changed while waiting), and the measurements are marked
    stale."""
    if page.evaluate("window.__live.status.state") != "running":
        page.evaluate("document.getElementById('run').click()")
        page.wait_for("window.__live.status.state === 'running'", what="the run")
    wait_for_frame_of_current_settings(page)
    running = page.screen_shot()
    plot = page.evaluate("plot")  # the last frame's plot area, as the page holds it
    left, top, width, height = plot
    inside = (left + 2, top + 2, left + width - 2, top + height - 2)
    assert CH1_COLOUR in [c for _, c in running.crop(inside).getcolors(1 << 20)], "no CH1 trace"

    set_field(page, "trigger-sweep", "normal")
    set_field(page, "trigger-level", "3")
    page.wait_for("window.__live.settings.trigger.level === 3 && window.__live.status.waitingForTrigger",
                  what="waiting for a trigger above the signal")
    wait_for_frame_of_current_settings(page)
    page.wait_for("document.getElementById('measure-table').classList.contains('stale')",
                  what="the measurements marked stale")
    assert "stale" in page.evaluate("document.getElementById('measure-table').textContent")
    waiting = page.screen_shot()
    # The status bar up to the plot's right edge (the trigger level's tag in
    # the right margin moves with the scale).
    bar = (0, 0, left + width, top - 4)
    assert not same(waiting.crop(bar), running.crop(bar)), "the status bar did not follow the sweep"
    assert CH1_COLOUR not in [c for _, c in waiting.crop(inside).getcolors(1 << 20)], \
        "an old frame's trace is shown as if live"

    volts = page.evaluate("window.__live.settings.channels.ch1.voltDiv")
    set_field(page, "ch1-voltDiv", str(volts - 1))
    page.wait_for(f"window.__live.settings.channels.ch1.voltDiv === {volts - 1}", what="the volts/div")
    wait_for_frame_of_current_settings(page)
    assert page.evaluate("window.__live.status.waitingForTrigger")
    changed = page.screen_shot()
    labels = (0, top + height + 4, changed.width, changed.height)
    assert not same(changed.crop(labels), waiting.crop(labels)), \
        "the labels did not follow the volts/div changed while waiting"
    for name, box in (("status bar", bar), ("plot area", inside)):
        if not same(changed.crop(box), waiting.crop(box)):
            diff = ImageChops.difference(changed.crop(box), waiting.crop(box)).getbbox()
            raise AssertionError(f"the {name} changed with the volts/div: {diff} in {box}")

    # A trigger again: a live frame, its measurements no longer stale.
    set_field(page, "trigger-level", "0")
    set_field(page, "trigger-sweep", "auto")
    set_field(page, "ch1-voltDiv", str(volts))
    page.wait_for("!window.__live.status.waitingForTrigger && "
                  "!document.getElementById('measure-table').classList.contains('stale')",
                  what="a triggered frame after the wait")


def check_page_details(page):
    """Field checks, SI numbers, cursor bounds and units, roll's time base and
    the layout of a small window, on a running page."""
    if page.evaluate("window.__live.status.state") != "running":
        page.evaluate("document.getElementById('run').click()")
        page.wait_for("window.__live.status.state === 'running'", what="the run")
    frames = page.evaluate("window.__live.frames")
    page.wait_for(f"window.__live.frames > {frames}", what="frames after the run")

    # An empty number field is refused with a message, never sent as 0.
    level = page.evaluate("window.__live.settings.trigger.level")
    version = page.evaluate("window.__live.version")
    for text in ("", "51"):
        set_field(page, "trigger-level", text)
        page.wait_for("document.getElementById('message').textContent.includes('trigger.level')",
                      what=f"the message refusing trigger level {text!r}")
        page.evaluate("document.getElementById('message').textContent = ''")
    time.sleep(0.3)
    assert page.evaluate("window.__live.version") == version, "a refused field was sent"
    assert page.evaluate("window.__live.settings.trigger.level") == level
    assert float(page.evaluate("document.getElementById('trigger-level').value")) == level

    # Frequencies typed and shown with SI prefixes.
    set_field(page, "sig1-frequency", "50M")
    page.wait_for("window.__live.settings.signals.ch1.frequency === 5e7", what="the 50 MHz signal")
    assert page.evaluate("document.getElementById('sig1-frequency').value") == "50 MHz"
    set_field(page, "sig1-frequency", "1 kHz")
    page.wait_for("window.__live.settings.signals.ch1.frequency === 1000", what="the 1 kHz signal")

    # The signal's duty in percent, and an input switched off; then back.
    set_field(page, "sig2-dutyPercent", "30")
    page.wait_for("window.__live.settings.signals.ch2.dutyPercent === 30", what="the 30 % square")
    set_field(page, "sig2-waveform", "off")
    page.wait_for("window.__live.settings.signals.ch2.waveform === 'off'", what="CH2's input off")
    set_field(page, "sig2-waveform", "square")
    set_field(page, "sig2-dutyPercent", "50")
    page.wait_for("window.__live.settings.signals.ch2.waveform === 'square'"
                  " && window.__live.settings.signals.ch2.dutyPercent === 50", what="the square again")

    # Cursor positions typed beyond the screen are brought to its edges; in
    # X-Y both pairs read volts.
    page.evaluate("document.getElementById('cursors-on').checked || "
                  "document.getElementById('cursors-on').click()")
    set_field(page, "cursor-t1", "25")
    set_field(page, "cursor-v1", "-9")
    assert page.evaluate("[document.getElementById('cursor-t1').value,"
                         " document.getElementById('cursor-v1').value]") == ["10", "-4"]
    set_field(page, "mode", "xy")
    page.wait_for("window.__live.settings.mode === 'xy'", what="the X-Y mode")
    readout = page.evaluate("document.getElementById('cursor-readouts').textContent")
    assert "ΔX" in readout and "ΔY" in readout and "s " not in readout and "Hz" not in readout, readout
    set_field(page, "cursor-t1", "3")
    set_field(page, "cursor-v1", "1")
    page.evaluate("document.getElementById('cursors-on').click()")

    # Roll from a fast time base starts at the first roll time base.
    set_field(page, "mode", "yt")
    page.wait_for("window.__live.settings.mode === 'yt'", what="the Y-T mode")
    first_roll = page.evaluate("window.__live.info.firstRollTimeDiv")
    assert page.evaluate("window.__live.settings.timeDiv") < first_roll
    set_field(page, "mode", "roll")
    page.wait_for("window.__live.settings.mode === 'roll'", what="the roll mode")
    assert page.evaluate("window.__live.settings.timeDiv") == first_roll

    # A 1024x700 window: the screen fits, its aspect kept, and the last
    # control can be scrolled to and is on top.
    page.call("Emulation.setDeviceMetricsOverride", width=1024, height=700,
              deviceScaleFactor=1, mobile=False)
    try:
        time.sleep(0.3)
        box = page.evaluate("(() => { const r = document.getElementById('screen')"
                            ".getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; })()")
        assert box[2] <= 1024 and box[3] <= 700, box
        assert abs((box[2] - box[0]) / (box[3] - box[1]) - 4 / 3) < 0.01, box
        assert page.evaluate("document.documentElement.scrollWidth") <= 1024
        reachable = page.evaluate(
            "(() => { const e = document.getElementById('sig2-noise'); e.scrollIntoView();"
            " const r = e.getBoundingClientRect();"
            " return r.bottom <= innerHeight && r.right <= innerWidth &&"
            " document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2) === e; })()")
        assert reachable, "the last control cannot be reached at 1024x700"
    finally:
        page.call("Emulation.clearDeviceMetricsOverride")


def check_statistics(page):
    """The measurement table's mean, min, max and σ columns: statistics over
    the frames since the last change; the reset button starts them again."""
    def frames():
        text = page.evaluate("document.getElementById('measure-frames').textContent")
        assert text.startswith("over ") and text.endswith(" frames"), text
        return int(text.split()[1])
    page.wait_for("/^over ([2-9][0-9]|[1-9][0-9]{2,}) frames$/.test("
                  "document.getElementById('measure-frames').textContent)",
                  what="statistics over 20 frames or more")
    rows = page.evaluate("[...document.querySelectorAll('#measure-table tr')]"
                         ".map(r => [...r.cells].map(c => c.textContent))")
    assert rows[0] == ["", "", "value", "mean", "min", "max", "σ"], rows[0]
    table = {(row[0], row[1]): row[2:] for row in rows if len(row) > 2}
    _, mean, low, high, deviation = table[("freq", "CH1")]
    assert mean == "1 kHz" and low.endswith("Hz") and high.endswith("Hz"), table[("freq", "CH1")]
    assert deviation.endswith("Hz"), table
    counted = frames()
    page.evaluate("document.getElementById('measure-reset').click()")
    page.wait_for(f"(() => {{ const m = /^over (\\d+) frames$/.exec("
                  f"document.getElementById('measure-frames').textContent);"
                  f" return m && +m[1] < {min(counted, 10)}; }})()",
                  what="the statistics started again by the reset button")


def table_rows(page, table_id):
    return page.evaluate(f"[...document.querySelectorAll('#{table_id} tr')]"
                         ".map(r => [...r.cells].map(c => c.textContent))")


def check_spectrum(page):
    """The spectrum views from the Display control: the peak table and the
    figures from each frame, the window, unit and averaging controls, the
    cursors reading frequency, and a cursor field left without a number."""
    set_field(page, "mode", "split")
    page.wait_for("window.__live.settings.spectrum.view === 'split' && window.__live.settings.mode === 'yt'",
                  what="the split view")
    set_field(page, "timeDiv", "18")  # 4 ms/div: some 40 periods of CH1's 1 kHz in the record
    page.wait_for("window.__live.settings.timeDiv === 18", what="the 4 ms/div time base")
    set_field(page, "spectrum-window", "hann")
    page.wait_for("window.__live.spectrum && window.__live.spectrum.view === 'split'"
                  " && window.__live.spectrum.window === 'hann'", what="a split frame through Hann")
    spectrum = page.evaluate("window.__live.spectrum")
    assert spectrum["ytPlot"] and spectrum["plot"][1] > spectrum["ytPlot"][1], spectrum
    assert spectrum["ch1"]["peaks"][0]["frequencyHz"] == pytest_approx(1000.0), spectrum["ch1"]["peaks"][0]
    # The largest line of each channel heads its rows of the peak table.
    page.wait_for("document.getElementById('spectrum-peaks').textContent.includes('CH2')",
                  what="the peak table")
    rows = table_rows(page, "spectrum-peaks")
    assert rows[0] == ["#", "frequency", "level"], rows
    ch1, ch2 = rows.index(["CH1", "", ""]), rows.index(["CH2", "", ""])
    assert rows[ch1 + 1][:2] == ["1", "1 kHz"] and rows[ch2 + 1][:2] == ["1", "2 kHz"], rows
    assert rows[ch1 + 1][2].endswith(" dBFS"), rows
    # Only the lines on the screen, numbered as its markers.
    span = page.evaluate("window.__live.spectrum.axes.spanHz")
    listed = [r for r in rows[1:] if r[0].isdigit()]
    assert all(float(r[1].split()[0]) * (1e3 if "kHz" in r[1] else 1) <= span for r in listed), rows
    figures = {r[0]: r[1:] for r in table_rows(page, "spectrum-figures")}
    assert figures["spectrum"] == ["CH1", "CH2"], figures
    assert figures["fundamental"][0] == "1 kHz", figures
    enob = figures["ENOB"][0]
    assert enob.endswith(" bits") and 5.0 < float(enob.split()[0]) < 8.5, figures

    # The unit control and averaging; a refused average is never sent.
    set_field(page, "spectrum-unit", "dbv")
    page.wait_for("window.__live.spectrum && window.__live.spectrum.unit === 'dbv'", what="the dBV unit")
    page.wait_for("document.getElementById('spectrum-peaks').textContent.includes('dBV')",
                  what="the peak table in dBV")
    version = page.evaluate("window.__live.version")
    set_field(page, "spectrum-average", "0")
    page.wait_for("document.getElementById('message').textContent.includes('spectrum.average')",
                  what="the message refusing an average of 0")
    assert page.evaluate("window.__live.version") == version, "a refused average was sent"
    set_field(page, "spectrum-average", "8")
    page.wait_for("window.__live.spectrum && window.__live.spectrum.framesAveraged > 2",
                  what="frames averaged")
    page.wait_for("document.getElementById('spectrum-figures').textContent.includes('frames averaged')",
                  what="the averaging in the figures")

    # The spectrum view: cursors read frequencies across its span.
    set_field(page, "mode", "fft")
    page.wait_for("window.__live.spectrum && window.__live.spectrum.view === 'fft'", what="the spectrum view")
    span = page.evaluate("window.__live.spectrum.axes.spanHz")
    assert span == 20000, span  # 11 x 1 kHz on the 1-2-5 steps
    page.evaluate("document.getElementById('cursors-on').checked || "
                  "document.getElementById('cursors-on').click()")
    set_field(page, "cursor-t1", "2")
    set_field(page, "cursor-t2", "4")
    readout = page.evaluate("document.getElementById('cursor-readouts').textContent")
    assert "f1 4 kHz" in readout and "Δf 4 kHz" in readout and "dBV" in readout, readout

    # A cursor field emptied: while it is empty the readout says so (no
    # cursor drawn at the centre); once left, it goes back with a message.
    page.evaluate("(() => { const e = document.getElementById('cursor-t1'); e.value = '';"
                  " e.dispatchEvent(new Event('input')); })()")
    readout = page.evaluate("document.getElementById('cursor-readouts').textContent")
    assert "f1 —" in readout and "t1 div: no number" in readout, readout
    set_field(page, "cursor-t1", "")
    assert page.evaluate("document.getElementById('cursor-t1').value") == "2"
    assert "t1 div must be a number 0..10; kept 2" in page.evaluate(
        "document.getElementById('message').textContent")
    page.evaluate("document.getElementById('cursors-on').click()")

    set_field(page, "mode", "yt")
    page.wait_for("window.__live.settings.spectrum.view === 'off' && window.__live.spectrum === null",
                  what="Y-T again, the spectrum off")
    page.wait_for("document.getElementById('spectrum-peaks').textContent.includes('spectrum off')",
                  what="the peak table emptied")


def pytest_approx(value, rel=1e-3):
    class Near:
        def __eq__(self, other):
            return abs(other - value) <= rel * abs(value)

        def __repr__(self):
            return f"{value} ± {rel * 100}%"
    return Near()


def run(webview, scope, chromium, min_fps):
    folder = tempfile.mkdtemp(prefix="webview-browser-")
    server = browser = None
    try:
        record_dir = os.path.join(folder, "records")
        os.mkdir(record_dir)
        server, url = start_server(webview, record_dir)
        browser, devtools_port, target = start_browser(chromium, os.path.join(folder, "profile"))
        page = DevTools(target)
        page.call("Page.enable")
        assert f"?token={TOKEN}" in url, url
        page.call("Page.navigate", url=url)
        page.wait_for("window.__live && window.__live.frames > 3", 30, "the first frames")
        # The token has left the address bar; the cookie carries it.
        assert page.evaluate("location.href") == url.split("?")[0], page.evaluate("location.href")

        # Frame rate, counted in the page.
        first = page.evaluate("window.__live.frames")
        time.sleep(3.0)
        rate = (page.evaluate("window.__live.frames") - first) / 3.0
        print(f"frames per second in the page: {rate:.1f}")
        assert rate >= min_fps, f"only {rate:.1f} frames per second, below {min_fps}"

        check_many_tabs(devtools_port, url, min_fps)

        wait_for_frame_of_current_settings(page)
        expected = command_png(webview, scope, {}, folder)
        initial = screen_matching(page, expected)
        assert_same(initial, expected,
                    "the page's screen differs from the scope command's PNG of the same settings")

        # The measurement panel: the default signals are a 1 kHz 2 Vpp sine on
        # CH1 and a 2 kHz square on CH2, both measured as valid numbers; their
        # phase, at two frequencies and a few tens of codes, is shown with the
        # status that says the codes do not carry it.
        page.wait_for("document.getElementById('measure-table').textContent.includes('CH2')",
                      what="the measurement panel")
        rows = page.evaluate("[...document.querySelectorAll('#measure-table tr')]"
                             ".map(r => [...r.cells].map(c => c.textContent))")
        table = {(row[0], row[1]): row[2:] for row in rows if len(row) > 2}
        assert table[("freq", "CH1")][0] == "1 kHz" and table[("freq", "CH2")][0] == "2 kHz", table
        vpp = table[("vpp", "CH1")][0]
        assert vpp.endswith(" V") and 1.9 <= float(vpp[:-2]) <= 2.1, table
        # (no valid phase in any frame: no statistics either)
        assert table.get(("CH2−CH1 phase", "")) == ["— (noisy)"] + ["—"] * 4, table
        check_statistics(page)

        # The record button: a half-second HDF5 recording, bounded by its own
        # time limit, read back with h5py.
        page.evaluate("(() => { document.getElementById('record-format').value = 'hdf5';"
                      " document.getElementById('record-seconds').value = '0.5';"
                      " document.getElementById('record').click(); })()")
        page.wait_for("document.getElementById('record-state').textContent.includes('time limit')",
                      what="the recording's end at its time limit")
        state = page.evaluate("document.getElementById('record-state').textContent")
        files = os.listdir(record_dir)
        assert len(files) == 1 and files[0].endswith(".h5") and files[0] in state, (files, state)
        with h5py.File(os.path.join(record_dir, files[0]), "r") as h5:
            frames = h5["CH1"].shape[0]
            assert frames > 0 and h5["CH1"].shape == h5["CH2"].shape == (frames, 10240)
            numbers = list(h5["frame_number"][:])
            assert numbers == sorted(numbers) and len(numbers) == frames
        assert f"{frames} frames written" in state, (frames, state)

        # The time cursors' readout: 3 and 7 divisions at 0.2 ms/div.
        page.evaluate("document.getElementById('cursors-on').click()")
        readout = page.evaluate("document.getElementById('cursor-readouts').textContent")
        assert "Δt 800 µs" in readout and "1/Δt 1.25 kHz" in readout, readout
        page.evaluate("document.getElementById('cursors-on').click()")

        # Volts/div through the control, as a user picks it.
        version = page.evaluate("window.__live.version")
        page.evaluate("(() => { const e = document.getElementById('ch1-voltDiv');"
                      " e.value = '4'; e.dispatchEvent(new Event('change')); })()")
        page.wait_for(f"window.__live.version > {version}", what="the volts/div change")
        wait_for_frame_of_current_settings(page)
        expected = command_png(webview, scope, {"channels": {"ch1": {"voltDiv": 4}}}, folder)
        volts = screen_matching(page, expected)
        assert not same(volts, initial), "the volts/div change did not show"
        assert_same(volts, expected,
                    "after the volts/div change the page differs from the scope command's PNG")

        # Time base through its keyboard shortcut (left arrow: slower).
        time_div = page.evaluate("window.__live.settings.timeDiv")
        version = page.evaluate("window.__live.version")
        page.evaluate("document.activeElement && document.activeElement.blur()")
        page.key("ArrowLeft", "ArrowLeft")
        page.wait_for(f"window.__live.version > {version}", what="the time-base change")
        assert page.evaluate("window.__live.settings.timeDiv") == time_div + 1
        wait_for_frame_of_current_settings(page)
        expected = command_png(webview, scope, {"channels": {"ch1": {"voltDiv": 4}},
                                                "timeDiv": time_div + 1}, folder)
        slower = screen_matching(page, expected)
        assert not same(slower, volts), "the time-base change did not show"
        assert_same(slower, expected,
                    "after the time-base change the page differs from the scope command's PNG")

        # Stop freezes the trace, also when the signal changes.
        page.evaluate("document.getElementById('run').click()")
        page.wait_for("window.__live.status.state === 'stopped'", what="the stop")
        time.sleep(0.5)
        frames = page.evaluate("window.__live.frames")
        frozen = page.screen_shot()
        page.evaluate("fetch('/api/settings', {method: 'POST', headers: {'Content-Type': "
                      "'application/json'}, body: JSON.stringify({signals: {ch1: {frequency: 3000}}})})"
                      ".then(r => r.status)")
        time.sleep(1.0)
        assert page.evaluate("window.__live.frames") == frames, "frames came after stop"
        assert_same(page.screen_shot(), frozen, "the trace changed after stop")

        # The settings live in the server: a reload shows them again.
        page.call("Page.reload")
        page.wait_for("window.__live && window.__live.version > 0", what="the reloaded page")
        assert page.evaluate("document.getElementById('ch1-voltDiv').value") == "4"
        assert page.evaluate("document.getElementById('timeDiv').value") == str(time_div + 1)
        page.wait_for("window.__live.status && window.__live.status.state === 'stopped'",
                      what="the stopped state after the reload")

        # An autoset another client asks for reaches this page; a change the
        # page makes afterwards clears its explanation.
        request = urllib.request.Request(url.split("?")[0] + "api/autoset", data=b"{}",
                                         headers={"Content-Type": "application/json",
                                                  "Authorization": f"Bearer {TOKEN}"})
        with urllib.request.urlopen(request, timeout=30) as answer:
            chosen = json.load(answer)
        page.wait_for("document.getElementById('autoset-result').textContent.includes('CH1: framed')",
                      what="the autoset's explanation from another client")
        assert page.evaluate("window.__live.version") >= chosen["version"]
        page.evaluate("(() => { const e = document.getElementById('ch1-voltDiv');"
                      " e.value = '6'; e.dispatchEvent(new Event('change')); })()")
        page.wait_for("document.getElementById('autoset-result').textContent === ''",
                      what="the explanation cleared by the page's own change")
        check_waiting_screen(page)
        check_page_details(page)
        check_spectrum(page)
        print("browser test passed")
    finally:
        for process in (browser, server):
            if process and process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--webview", required=True)
    parser.add_argument("--scope", required=True, help="the varnok-scope program")
    parser.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    parser.add_argument("--min-fps", type=float, default=30.0,
                        help="frames per second the page must receive at least")
    args = parser.parse_args()
    signal.alarm(RUN_LIMIT_SECONDS)
    run(args.webview, args.scope, args.chromium, args.min_fps)


if __name__ == "__main__":
    sys.exit(main())
