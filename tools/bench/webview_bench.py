#!/usr/bin/env python3
"""Frames per second and CPU use of the live view server with 1 and 4 pages.

Starts varnok-webview on 127.0.0.1, opens N push streams (each reads every
event as a page does, without drawing), and measures over a fixed window the
frames each page received per second and the server's CPU time (user +
system, from /proc) as a share of one core. Runs with the server's frame
limit (--fps 60, the default) and without it (--fps 240), so that the
headroom shows. Prints one row per run."""

import argparse
import http.client
import os
import subprocess
import threading
import time


def read_stream(port, counts, index, stop):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    connection.request("GET", "/api/stream")
    response = connection.getresponse()
    while not stop.is_set():
        line = response.readline()
        if not line:
            break
        if line == b"event: frame\n":
            counts[index] += 1
    connection.close()


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def measure(webview, pages, fps, seconds, size):
    server = subprocess.Popen([webview, "--listen", "127.0.0.1:0", "--fps", str(fps),
                               "--size", size], stdout=subprocess.PIPE, text=True)
    try:
        line = server.stdout.readline()
        port = int(line.rsplit(":", 1)[1].split("/")[0])
        counts = [0] * pages
        stop = threading.Event()
        readers = [threading.Thread(target=read_stream, args=(port, counts, i, stop), daemon=True)
                   for i in range(pages)]
        for reader in readers:
            reader.start()
        time.sleep(1.0)  # warm-up: streams open, first frames out
        start_counts, start_cpu, start = list(counts), cpu_seconds(server.pid), time.monotonic()
        time.sleep(seconds)
        elapsed = time.monotonic() - start
        cpu = (cpu_seconds(server.pid) - start_cpu) / elapsed
        rates = [(c - s) / elapsed for c, s in zip(counts, start_counts)]
        stop.set()
        return rates, cpu
    finally:
        server.terminate()
        server.wait(10)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--webview", default="build/default/apps/webview/varnok-webview")
    parser.add_argument("--seconds", type=float, default=5.0)
    parser.add_argument("--size", default="800x600")
    args = parser.parse_args()
    print(f"varnok-webview at {args.size}, both channels, simulated device in instant timing; "
          f"{args.seconds:.0f} s per run on {os.cpu_count()} cores")
    print(f"{'pages':>5} {'fps limit':>9} {'min fps/page':>12} {'mean fps/page':>13} "
          f"{'server CPU':>10}")
    for fps in (60, 240):
        for pages in (1, 4):
            rates, cpu = measure(args.webview, pages, fps, args.seconds, args.size)
            print(f"{pages:>5} {fps:>9} {min(rates):>12.1f} {sum(rates) / len(rates):>13.1f} "
                  f"{cpu * 100:>9.0f}%")


if __name__ == "__main__":
    main()
