"""Fake sysctl, pgrep and mount for hostsense's detectors: a folder to put alone on PATH.

Each tool is a /bin/sh script that appends "<tool> <arguments> stdin=<bytes read>" to
calls.log and answers as the macOS tool does: `sysctl -n <key>` prints the bare value and a
line feed, or "sysctl: unknown oid" and exits 1; `pgrep -f <name>` prints pids and exits 0,
or exits 1; `mount` prints "<device> on <folder> (<type>, <options>)" lines. Answers are
keyed by the whole command line ("sysctl -n hw.model", "pgrep -f vmtoolsd", "mount").
A tool given in `real` is that program instead, linked in place and not logged.
An answer with `hold` stays running until released, so that another process can see it; one
with `after` waits until another call has begun.
"""

import os
import shutil
import tempfile
from dataclasses import dataclass

TOOLS = ("sysctl", "pgrep", "mount")
MAC_MOUNTS = (b"/dev/disk3s1s1 on / (apfs, sealed, local, read-only, journaled)\n"
              b"devfs on /dev (devfs, local, nobrowse)\n")


@dataclass
class Answer:
    stdout: bytes = b""
    status: int = 0
    delay: float = 0.0       # seconds before answering
    signal: bool = False     # ends by SIGKILL instead of exiting
    hold: "Hold" = None      # stays running until released, before answering
    after: str = None        # waits, at most about 10 s, until a call of this command line has begun


class Hold:
    """Tools held running: each marks itself held in `folder`, then waits until release(),
    until the run that started it is gone, or at most about 20 s, so that a failing test
    leaves none behind."""

    def __init__(self, folder):
        self.folder = os.path.abspath(folder)
        os.makedirs(self.folder, exist_ok=True)

    def script(self):
        return (": > '%s/held.'$$; i=0; until [ -e '%s/release' ] || ! kill -0 $PPID 2>/dev/null "
                "|| [ $i -ge 2000 ]; do /bin/sleep 0.01; i=$((i + 1)); done" % (self.folder, self.folder))

    def held(self):
        return len([name for name in os.listdir(self.folder) if name.startswith("held.")])

    def release(self):
        open(os.path.join(self.folder, "release"), "w").close()


def running(pid=1, **options):
    """pgrep's answer for a process found; pid 1 is never hostsense or a tool it started."""
    return Answer(stdout=b"%d\n" % pid, **options)


def _octal(data):
    return "".join("\\%03o" % byte for byte in data)


def _default(tool):
    if tool == "sysctl":
        return "printf 'sysctl: unknown oid %s\\n' \"'$2'\" >&2; exit 1"
    if tool == "pgrep":
        return "exit 1"
    return "printf '%s'" % _octal(MAC_MOUNTS)


def _reply(answer, log):
    steps = []
    if answer.after:
        assert "'" not in answer.after, answer.after
        name, _, arguments = answer.after.partition(" ")
        logged = "%s %s stdin=" % (name, arguments)  # as each tool logs its call
        steps.append("i=0; until /bin/grep -qF -- '%s' '%s' || [ $i -ge 1000 ]; do /bin/sleep 0.01; "
                     "i=$((i + 1)); done" % (logged, log))
    if answer.hold:
        steps.append(answer.hold.script())
    if answer.delay:
        steps.append("/bin/sleep %s" % answer.delay)
    if answer.stdout:
        steps.append("printf '%s'" % _octal(answer.stdout))
    steps.append("kill -9 $$" if answer.signal else "exit %d" % answer.status)
    return "; ".join(steps)


class FakeTools:
    """`answers` maps command lines to Answer; `real` maps a tool to the program that stands in
    for it. With `meeting`, every call first waits, up to 5 s, until that many calls have begun."""

    def __init__(self, answers=None, parent=None, real=None, meeting=0):
        # Absolute: hostsense skips relative PATH entries.
        self.root = os.path.abspath(tempfile.mkdtemp(prefix="hostsense-tools-", dir=parent))
        self.bin = os.path.join(self.root, "bin")
        self.log = os.path.join(self.root, "calls.log")
        self.alone_log = os.path.join(self.root, "alone.log")
        os.mkdir(self.bin)
        meet = ":"
        if meeting:
            arrivals = os.path.join(self.root, "arrivals")
            os.mkdir(arrivals)
            meet = "\n".join([
                ": > '%s/'$$" % arrivals,
                "deadline=$(( $(/bin/date +%s) + 5 ))",
                "until [ \"$(/bin/ls '%s' | /usr/bin/wc -l)\" -ge %d ]; do" % (arrivals, meeting),
                "  if [ \"$(/bin/date +%%s)\" -ge \"$deadline\" ]; then echo \"${0##*/} $*\" >> '%s'; break; fi"
                % self.alone_log,
                "  /bin/sleep 0.01",
                "done",
            ])
        answers = answers or {}
        real = real or {}
        for tool in TOOLS:
            path = os.path.join(self.bin, tool)
            if tool in real:
                os.symlink(real[tool], path)
                continue
            cases = []
            for line, answer in answers.items():
                name, _, arguments = line.partition(" ")
                if name == tool:
                    assert "'" not in arguments, line
                    cases.append("  '%s') %s ;;" % (arguments, _reply(answer, self.log)))
            script = "\n".join([
                "#!/bin/sh",
                "read=$(/bin/cat | /usr/bin/wc -c)",
                "printf '%%s stdin=%%s\\n' \"%s $*\" \"$read\" >> '%s'" % (tool, self.log),
                meet,
                'case "$*" in',
                *cases,
                "  *) %s ;;" % _default(tool),
                "esac",
                "",
            ])
            with open(path, "w") as file:
                file.write(script)
            os.chmod(path, 0o755)

    def calls(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as file:
            return file.read().splitlines()

    def alone(self):
        """The calls that waited for the meeting in vain."""
        if not os.path.exists(self.alone_log):
            return []
        with open(self.alone_log) as file:
            return file.read().splitlines()

    def env(self, **extra):
        """An environment whose PATH holds these tools and nothing else."""
        env = {key: value for key, value in os.environ.items() if key != "PATH"}
        env["PATH"] = self.bin
        env.update(extra)
        return env

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
