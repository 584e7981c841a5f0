#!/usr/bin/python3
"""Full hostsense runs (security library, five detectors with ten tool runs, report line) with
instant fake tools alone on PATH, timed side by side with ten spawns of a do-nothing program
through the same spawner. Reports medians and the ratio.

Usage: hostsense_run.py PATH_TO_HOSTSENSE [-n 200] [--reference /bin/true] [--max-ratio 2]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from timing import describe
WARMUP = 5
TOOL_RUNS = 10  # what one hostsense run spawns


def timed(argv, env):
    started = time.perf_counter()
    completed = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, env=env)
    return time.perf_counter() - started, completed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("hostsense", help="the hostsense binary (use a release build)")
    parser.add_argument("-n", type=int, default=200, help="runs (and rounds of reference spawns)")
    parser.add_argument("--reference", default="/bin/true", help="the do-nothing program")
    parser.add_argument("--max-ratio", type=float, help="exit 1 when the median ratio is above this")
    args = parser.parse_args()

    tools = tempfile.mkdtemp(prefix="hostsense-bench-")
    try:
        # Instant tools: sysctl and mount answer nothing, pgrep finds nothing.
        for name, target in (("sysctl", "/bin/true"), ("mount", "/bin/true"), ("pgrep", "/bin/false")):
            os.symlink(target, os.path.join(tools, name))
        env = dict(os.environ, PATH=tools)
        run_times, reference_times = [], []
        for i in range(WARMUP + args.n):
            elapsed, run = timed([args.hostsense], env)
            if run.returncode != 0 or not run.stdout.startswith(b'{"machineToken":'):
                print("run %d failed: %r %r (exit %d)" % (i, run.stdout[:120], run.stderr[:200], run.returncode))
                return 1
            reference = sum(timed([args.reference], env)[0] for _ in range(TOOL_RUNS))
            if i >= WARMUP:
                run_times.append(elapsed)
                reference_times.append(reference)
    finally:
        shutil.rmtree(tools, ignore_errors=True)

    ratio = statistics.median(run_times) / statistics.median(reference_times)
    print("%d rounds each, alternating" % args.n)
    print("hostsense run:              %s" % describe(run_times))
    print("%-26s  %s" % ("%d x %s:" % (TOOL_RUNS, args.reference), describe(reference_times)))
    print("ratio of medians: %.2fx (target <= 2x)" % ratio)
    return 1 if args.max_ratio is not None and ratio > args.max_ratio else 0


if __name__ == "__main__":
    sys.exit(main())
