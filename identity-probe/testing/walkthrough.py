#!/usr/bin/python3
"""Plays the host app against an installed hostsense: a plain run, a run with fake macOS
tools that show a VMware guest, and a run that hands over an account. Prints each line.

Usage: walkthrough.py PATH_TO_HOSTSENSE [FOLDER]  (the fake tools go into FOLDER, /tmp may be noexec)
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fake_tools import Answer, FakeTools, running  # noqa: E402

VMWARE_GUEST = {
    "sysctl -n machdep.cpu.vendor": Answer(b"VMwareVMware\n"),
    "sysctl -n hw.model": Answer(b"VMware7,1\n"),
    "pgrep -f vmtoolsd": running(),
    "mount": Answer(b".host:/ on /Volumes/VMware Shared Folders (vmhgfs, nodev, nosuid)\n"),
}


def show(title, hostsense, tools, arguments=(), account=None):
    completed = subprocess.run([hostsense, *arguments], input=account, capture_output=True,
                               env=tools.env(), timeout=30,
                               stdin=subprocess.DEVNULL if account is None else None)
    print("-- %s: exit %d" % (title, completed.returncode))
    sys.stdout.write((completed.stdout or completed.stderr).decode(errors="replace"))
    return completed.returncode


def main():
    hostsense = os.path.abspath(sys.argv[1])
    folder = sys.argv[2] if len(sys.argv) > 2 else None
    status = 0
    with FakeTools(parent=folder) as none:
        status |= show("no macOS tools on PATH", hostsense, none)
    with FakeTools(VMWARE_GUEST, parent=folder) as guest:
        status |= show("fake tools of a VMware guest", hostsense, guest)
        status |= show("an account on standard input (the line comes at once, the exit 3 s later)",
                       hostsense, guest, ["--account-stdin"], b'{"account":"erin"}\n')
    return status


if __name__ == "__main__":
    sys.exit(main())
