"""Two builds of measure_bench side by side in one run: the programs run in
turns (rounds x 5 repetitions each), each benchmark's median of medians,
and new / old. The old program finds its libraries beside it (copy
measure_bench and the .so files of a bench build of the older commit into
one folder).

    python3 libs/measure/measure_bench_compare.py OLD/measure_bench \
        build/bench/libs/measure/measure_bench [rounds]
"""
import json
import os
import subprocess
import sys
import tempfile
old, new = sys.argv[1], sys.argv[2]
rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
env_old = dict(os.environ, LD_LIBRARY_PATH=os.path.dirname(old))
times = {"old": {}, "new": {}}
out_path = os.path.join(tempfile.mkdtemp(prefix="measure-bench-"), "run.json")
for r in range(rounds):
    for name, exe, env in (("old", old, env_old), ("new", new, dict(os.environ))):
        subprocess.run([exe, "--benchmark_out=" + out_path, "--benchmark_out_format=json",
                        "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true",
                        "--benchmark_min_time=0.1"],
                       env=env, capture_output=True, text=True, check=True)
        with open(out_path) as f:
            data = json.load(f)
        for b in data["benchmarks"]:
            if b.get("aggregate_name") == "median":
                times[name].setdefault(b["run_name"], []).append(b["real_time"])
print(f"{'benchmark':<40}{'old us':>10}{'new us':>10}{'new/old':>9}")
for name in times["new"]:
    n = sorted(times["new"][name])[len(times["new"][name]) // 2]
    o = times["old"].get(name)
    if o:
        o = sorted(o)[len(o) // 2]
        print(f"{name:<40}{o:>10.2f}{n:>10.2f}{n / o:>9.3f}")
    else:
        print(f"{name:<40}{'-':>10}{n:>10.2f}{'-':>9}")
os.remove(out_path)
os.rmdir(os.path.dirname(out_path))
