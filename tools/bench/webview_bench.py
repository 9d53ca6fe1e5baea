#!/usr/bin/env python3
"""The live view server under heavy and hostile use, and its frame rate and
CPU use with many pages; beside an older build of the server (--old-webview,
one that serves pages an event stream at /api/stream) when one is given,
measured in the same run, one server at a time.

Each server runs as varnok-webview on 127.0.0.1 with the simulated device.
Rows:
- header flood: one request of 50 MiB of header lines; the server's resident
  memory (VmRSS) after it, less before it.
- slow clients: 100 connections that send one header byte a second; the
  slowest GET /api/status answer among those asked every 100 ms meanwhile
  (an unanswered one counts as its 8 s time limit).
- 200 pages at once: 200 connections that each open a page's socket (or
  stream); how many got an answer (101 / 200, or 503) within 1 s.
- N pages: frames per second each page received (the slowest and the mean)
  and the server's CPU time (user + system, from /proc) as a share of one
  core, at --fps 60 and without the frame limit (--fps 240); with no page,
  the acquisition's own cost.
- roll: one page at --fps 60 in roll mode at each roll time base, beside
  Y-T: frames per second, the server's CPU share and the rate the roll
  points arrive at (GET /api/status's rollPointRateHz), measured once the
  points fill the screen.
"""

import argparse
import json
import os
import selectors
import socket
import subprocess
import threading
import time

import websocket  # python3-websocket

RUN_SECONDS = 5.0
ROLL_FILL_LIMIT = 12.0  # seconds a roll row waits at most for a full screen


class Server:
    def __init__(self, webview, fps=60, size="800x600", modern=True):
        self.modern = modern
        self.process = subprocess.Popen([webview, "--listen", "127.0.0.1:0", "--fps", str(fps),
                                         "--size", size], stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        self.port = int(line.rsplit(":", 1)[1].split("/")[0])
        self.host = f"127.0.0.1:{self.port}"

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()

    def rss_kib(self):
        for line in open(f"/proc/{self.process.pid}/status"):
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
        return 0

    def cpu_seconds(self):
        fields = open(f"/proc/{self.process.pid}/stat").read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def page_request(self):
        if self.modern:
            return (f"GET /api/socket HTTP/1.1\r\nHost: {self.host}\r\nUpgrade: websocket\r\n"
                    "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                    "Sec-WebSocket-Version: 13\r\n\r\n").encode()
        return f"GET /api/stream HTTP/1.1\r\nHost: {self.host}\r\n\r\n".encode()


def connect(port, timeout=10.0):
    return socket.create_connection(("127.0.0.1", port), timeout=timeout)


def get_status(server, timeout):
    """Seconds GET /api/status took, or timeout when it got no answer."""
    start = time.monotonic()
    try:
        with connect(server.port, timeout) as s:
            s.sendall(f"GET /api/status HTTP/1.1\r\nHost: {server.host}\r\n"
                      "Connection: close\r\n\r\n".encode())
            if not s.recv(64).startswith(b"HTTP/1.1 200"):
                return timeout
    except OSError:
        return timeout
    return time.monotonic() - start


def header_flood(server, total=50 << 20):
    time.sleep(1.0)
    before = server.rss_kib()
    line = b"X-Flood: " + b"f" * 4000 + b"\r\n"
    try:
        with connect(server.port, 30) as s:
            s.sendall(f"GET /api/status HTTP/1.1\r\nHost: {server.host}\r\n".encode())
            sent = 0
            while sent < total:
                s.sendall(line)
                sent += len(line)
    except OSError:
        pass  # the server answered and closed
    time.sleep(1.0)
    return (server.rss_kib() - before) / 1024.0


def slow_clients(server, count=100, seconds=8.0, limit=8.0):
    clients = [connect(server.port) for _ in range(count)]
    start_line = f"GET /api/status HTTP/1.1\r\nHost: {server.host}\r\n".encode()
    stop = threading.Event()

    def dribble():
        step = 0
        while not stop.is_set() and step < len(start_line):
            for c in clients:
                try:
                    c.send(start_line[step:step + 1])
                except OSError:
                    pass
            step += 1
            stop.wait(1.0)

    sender = threading.Thread(target=dribble, daemon=True)
    sender.start()
    worst, end = 0.0, time.monotonic() + seconds
    while time.monotonic() < end:
        worst = max(worst, get_status(server, limit))
        time.sleep(0.1)
    stop.set()
    for c in clients:
        c.close()
    return worst


def many_pages(server, count=200, wait=5.0):
    """How many of count page connections, opened one after another without
    waiting for answers, got their answer (101 or 200, or 503) within 1 s of
    their own connect call, and the slowest (wait when some got none)."""
    request = server.page_request()
    sockets, opened, times = [], [], [wait] * count
    waiting = selectors.DefaultSelector()

    def collect(timeout):
        for key, _ in waiting.select(timeout=timeout):
            i, now = key.data, time.monotonic()
            try:
                answer = key.fileobj.recv(16)
            except OSError:
                answer = b""
            if answer.startswith((b"HTTP/1.1 101", b"HTTP/1.1 200", b"HTTP/1.1 503")):
                times[i] = now - opened[i]
            waiting.unregister(key.fileobj)

    for i in range(count):
        opened.append(time.monotonic())
        try:
            s = connect(server.port, wait)
            s.sendall(request)
            s.setblocking(False)
            waiting.register(s, selectors.EVENT_READ, i)
            sockets.append(s)
        except OSError:
            pass
        collect(0)
    deadline = opened[-1] + wait
    while waiting.get_map() and time.monotonic() < deadline:
        collect(max(0.0, deadline - time.monotonic()))
    for s in sockets:
        s.close()
    return sum(t <= 1.0 for t in times), max(times)


def read_socket(server, counts, index, stop):
    try:
        ws = websocket.create_connection(f"ws://{server.host}/api/socket", timeout=10,
                                         suppress_origin=True)
        while not stop.is_set():
            opcode, _ = ws.recv_data()
            if opcode == websocket.ABNF.OPCODE_BINARY:
                counts[index] += 1
        ws.close()
    except (OSError, websocket.WebSocketException):
        pass  # the server stopped


def read_stream(server, counts, index, stop):
    try:
        with connect(server.port) as s:
            s.sendall(server.page_request())
            reader = s.makefile("rb")
            while not stop.is_set():
                line = reader.readline()
                if not line:
                    break
                if line == b"event: frame\n":
                    counts[index] += 1
    except OSError:
        pass  # the server stopped


def pages_rate(server, pages, seconds, settle=None):
    """Frames per second of each of pages readers, and the server's CPU share;
    measured once settle(elapsed) says the view has settled (by default after
    1.5 s)."""
    counts = [0] * pages
    stop = threading.Event()
    target = read_socket if server.modern else read_stream
    readers = [threading.Thread(target=target, args=(server, counts, i, stop), daemon=True)
               for i in range(pages)]
    for reader in readers:
        reader.start()
    time.sleep(1.5)  # pages open, first frames out
    if settle is not None:
        settle(1.5)
    start_counts, start_cpu, start = list(counts), server.cpu_seconds(), time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - start
    cpu = (server.cpu_seconds() - start_cpu) / elapsed
    rates = [(c - s) / elapsed for c, s in zip(counts, start_counts)]
    stop.set()
    return rates, cpu



def change_settings(server, change):
    body = json.dumps(change).encode()
    with connect(server.port) as s:
        s.sendall(f"POST /api/settings HTTP/1.1\r\nHost: {server.host}\r\nConnection: close\r\n"
                  f"Content-Type: application/json\r\nContent-Length: {len(body)}\r\n\r\n".encode() + body)
        answer = s.recv(64)
    assert answer.startswith(b"HTTP/1.1 200"), answer


def status(server):
    with connect(server.port) as s:
        s.sendall(f"GET /api/status HTTP/1.1\r\nHost: {server.host}\r\nConnection: close\r\n\r\n".encode())
        data = b""
        while chunk := s.recv(4096):
            data += chunk
    return json.loads(data.split(b"\r\n\r\n", 1)[1])


def roll_rate(server, time_div, seconds):
    """One page in roll mode at time_div (None: Y-T): its frames per second,
    the server's CPU share, and the roll points' rate."""
    if time_div is not None:
        change_settings(server, {"mode": "roll", "timeDiv": time_div})

    def screen_full(elapsed):
        # The trace enters at the right: its 500 points fill the screen (and
        # its picture costs what it costs from then on) after 500 / rate.
        rate = status(server).get("rollPointRateHz", 0.0)
        if rate > 0:
            time.sleep(max(0.0, min(ROLL_FILL_LIMIT, 520.0 / rate) - elapsed))

    rates, cpu = pages_rate(server, 1, seconds, screen_full if time_div is not None else None)
    return rates[0], cpu, status(server).get("rollPointRateHz", 0.0)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--webview", default="build/default/apps/webview/varnok-webview")
    parser.add_argument("--old-webview", help="an older build to measure beside it")
    parser.add_argument("--size", default="800x600")
    parser.add_argument("--seconds", type=float, default=RUN_SECONDS,
                        help="the measuring window of each frame-rate row")
    parser.add_argument("--rows", default="limits,pages,roll",
                        help="which groups of rows to measure, comma-separated: limits (header "
                             "flood, slow clients, 200 pages at once), pages, roll")
    args = parser.parse_args()
    groups = set(args.rows.split(","))
    unknown = groups - {"limits", "pages", "roll"}
    if unknown:
        parser.error(f"--rows: no group {', '.join(sorted(unknown))}; accepted: limits, pages, roll")
    servers = [("this", args.webview, True)]
    if args.old_webview:
        servers.append(("old", args.old_webview, False))
    print(f"varnok-webview at {args.size}, both channels, simulated device in instant timing; "
          f"{os.cpu_count()} cores")

    def each(measure, fps=60):
        results = []
        for _, path, modern in servers:
            server = Server(path, fps, args.size, modern)
            try:
                time.sleep(0.5)
                results.append(measure(server))
            finally:
                server.close()
        return results

    header = f"{'':44}" + "".join(f"{name + ' server':>22}" for name, _, _ in servers)
    print(header)

    def row(label, values, goal=""):
        print(f"{label:44}" + "".join(f"{v:>22}" for v in values) + (f"   goal: {goal}" if goal else ""))

    if "limits" in groups:
        row("header flood of 50 MiB: RSS growth",
            [f"{mib:.2f} MiB" for mib in each(header_flood)], "< 1 MiB")
        row("100 slow clients: slowest /api/status",
            [f"{s * 1000:.0f} ms" if s < 8.0 else "none in 8 s" for s in each(slow_clients)],
            "<= 100 ms")
        row("200 pages at once: answered within 1 s",
            [f"{n}/200 (max {t:.2f} s)" for n, t in each(many_pages)], "200/200")
    for fps in (60, 240) if "pages" in groups else ():
        for pages in (0, 1, 4, 16):
            results = each(lambda server: pages_rate(server, pages, args.seconds), fps)
            if pages:
                row(f"{pages} pages, --fps {fps}: min/mean fps, CPU",
                    [f"{min(r):.1f}/{sum(r) / len(r):.1f}, {cpu * 100:.0f}%" for r, cpu in results],
                    ">= 30 fps each, <= 25% of a core" if pages == 16 and fps == 60 else "")
            else:
                row(f"no page, --fps {fps}: CPU", [f"{cpu * 100:.0f}%" for _, cpu in results])
    if servers[0][2] and "roll" in groups:
        # The roll rows, of this server only (an old one may not report the rate).
        only = servers[:1]
        for time_div, label in ((None, "Y-T"), (19, "roll 10 ms/div"), (20, "roll 20 ms/div"),
                                (21, "roll 40 ms/div"), (22, "roll 100 ms/div"),
                                (23, "roll 200 ms/div"), (24, "roll 400 ms/div")):
            server = Server(only[0][1], 60, args.size, True)
            try:
                time.sleep(0.5)
                fps, cpu, rate = roll_rate(server, time_div, args.seconds)
            finally:
                server.close()
            points = f", {rate:.0f} points/s" if time_div is not None else ""
            row(f"1 page, {label}, --fps 60: fps, CPU", [f"{fps:.1f}, {cpu * 100:.1f}%{points}"],
                "CPU no more than Y-T's" if time_div is not None else "")


if __name__ == "__main__":
    main()
