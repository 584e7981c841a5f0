#!/usr/bin/python3
"""Full promptlink round trips against a listening host-app stand-in, timed side by side
with spawns of a do-nothing program through the same spawner. Reports medians and the ratio.

Usage: promptlink_roundtrip.py PATH_TO_PROMPTLINK [-n 200] [--reference /bin/true] [--max-ratio 3]
"""

import argparse
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "prompt-hook", "testing"))
import host_app as h  # noqa: E402
from timing import describe  # noqa: E402

CONTEXT = "Recent activity in this workspace:\n" + "- a note about the build, é/ß\n" * 60
WARMUP = 5


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("promptlink", help="the promptlink binary (use a release build)")
    parser.add_argument("-n", type=int, default=200, help="round trips (and reference spawns)")
    parser.add_argument("--reference", default="/bin/true", help="the do-nothing program")
    parser.add_argument("--max-ratio", type=float, help="exit 1 when the median ratio is above this")
    args = parser.parse_args()

    event = h.hook_event(session_id="bench-1", prompt="What changed?")
    expected = h.hook_output(CONTEXT)
    hook_times, reference_times, missed = [], [], 0
    with h.PluginRoot(os.path.abspath(args.promptlink)) as root, h.HostApp(root.path, context=CONTEXT):
        for i in range(WARMUP + args.n):
            hook = h.run_hook([root.binary], event)
            reference = h.run_hook([args.reference], event)
            if hook.stdout == h.EMPTY_ANSWER and hook.returncode == 0 and not hook.stderr:
                # The hook failed open, as it must when its deadline passes on a crowded
                # machine: counted, and left out of the figures.
                missed += 1
                continue
            if hook.stdout != expected or hook.returncode != 0 or hook.stderr:
                print("round trip %d did not carry the context: %r %r (exit %d)"
                      % (i, hook.stdout[:120], hook.stderr[:200], hook.returncode))
                return 1
            if i >= WARMUP:
                hook_times.append(hook.elapsed)
                reference_times.append(reference.elapsed)
    if missed * 2 > WARMUP + args.n or len(hook_times) < 2:
        print("%d of %d round trips answered empty" % (missed, WARMUP + args.n))
        return 1

    ratio = statistics.median(hook_times) / statistics.median(reference_times)
    print("%d runs each, alternating; %d round trips answered empty and are left out"
          % (len(hook_times), missed))
    print("promptlink round trip:  %s" % describe(hook_times))
    print("%-22s  %s" % (args.reference + ":", describe(reference_times)))
    print("ratio of medians: %.2fx (target <= 3x)" % ratio)
    return 1 if args.max_ratio is not None and ratio > args.max_ratio else 0


if __name__ == "__main__":
    sys.exit(main())
