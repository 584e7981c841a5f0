#!/usr/bin/python3
"""hostsense end to end: the scripted build (hostsense_scripted) and the real one, run as the
host app runs them, with fake sysctl, pgrep and mount alone on PATH.

Usage: test_hostsense_e2e.py HOSTSENSE_SCRIPTED HOSTSENSE XXHSUM PGREP [unittest options]
KORVO_E2E_SLOW=1 also runs the real 20-second init timeout. Where allowed, the tests run in a pid
namespace of their own.
"""

import hashlib
import hmac
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "testing"))
from fake_tools import Answer, FakeTools, Hold, running  # noqa: E402

SCRIPTED = HOSTSENSE = XXHSUM = PGREP = None
WORK = None  # a folder of this run's own: scripts, logs, fake tools
APPLICATION_ID = bytes.fromhex("b3c5e2a0f41d4c7e9a6b2d8f1e3c5a79")
GOLDEN = ('{"machineToken":"abc","machineType":"44bc2cf591ad770999","machineCode":"ac89c58900e4cf770b",'
          '"vmInfo":{"isVm":false,"brand":"None","percentage":0,"vmTypeCode":91}}\n')
TIMEOUT = 30


def xxh64(data):
    run = subprocess.run([XXHSUM, "-H64", "-"], input=data, capture_output=True, check=True)
    return run.stdout.split()[0].decode()


def derive_code(text, number):
    digits = xxh64(text.encode())
    return "%s%02d%s" % (digits[:8], number, digits[8:])


class Run:
    def __init__(self, completed, elapsed, calls):
        self.status = completed.returncode
        self.stdout = completed.stdout
        self.stderr = completed.stderr
        self.elapsed = elapsed
        self.calls = calls

    def report(self):
        return json.loads(self.stdout)


class HostsenseTestCase(unittest.TestCase):
    maxDiff = 4000

    def setUp(self):
        self.folder = tempfile.mkdtemp(dir=WORK)
        self.log = os.path.join(self.folder, "library.log")
        # A cleanup, not tearDown: it comes after the test's own cleanups, which may need the folder.
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)

    def run_scripted(self, *arguments, script=(), tools=None, stdin=None, keychain=None, binary=None):
        script_file = os.path.join(self.folder, "script")
        with open(script_file, "w") as file:
            file.write("\n".join(list(script) + ["log=" + self.log, ""]))
        if os.path.exists(self.log):
            os.remove(self.log)
        tools = tools or FakeTools(parent=self.folder)
        env = tools.env(KORVO_BASTIDE_SCRIPT=script_file)
        if keychain is not None:
            env["KORVO_KEYCHAIN_STATUS"] = str(keychain)
        started = time.monotonic()
        completed = subprocess.run([binary or SCRIPTED, *arguments], input=stdin, capture_output=True,
                                   env=env, timeout=TIMEOUT, stdin=None if stdin is not None else subprocess.DEVNULL)
        elapsed = time.monotonic() - started
        return Run(completed, elapsed, self.library_calls())

    def library_calls(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as file:
            return file.read().splitlines()

    def assert_error(self, run, message):
        self.assertEqual((run.status, run.stdout, run.stderr), (1, b"", message.encode() + b"\n"))


class GoldenAndErrors(HostsenseTestCase):
    def test_golden_line_for_a_known_token(self):
        run = self.run_scripted("17")
        self.assertEqual((run.status, run.stdout.decode(), run.stderr), (0, GOLDEN, b""))
        self.assertEqual(run.calls, ["init 17", "callback 0", "get_token 17", "release"])

    def test_keychain_failure_comes_before_everything(self):
        for arguments in ([], [b"\xff"]):
            run = self.run_scripted(*arguments, keychain=-25293)
            self.assert_error(run, "failed to disable macOS Keychain user interaction: OSStatus -25293")
            self.assertEqual(run.calls, [])

    def test_init_error_code_after_two_seconds(self):
        run = self.run_scripted("--account-stdin", script=["callbacks=thread 2000:3"],
                                stdin=b'{"account":"erin"}\n')
        self.assert_error(run, "bdsdk init callback reported error code 3")
        self.assertGreaterEqual(run.elapsed, 2.0)
        self.assertEqual(run.calls[0], "init 0")
        self.assertNotIn("get_token 0", run.calls)
        self.assertFalse(any(call.startswith("submit") for call in run.calls))

    def test_null_and_empty_tokens(self):
        run = self.run_scripted(script=["token=null"])
        self.assert_error(run, "bdsdk returned null token")
        self.assertEqual(run.calls, ["init 0", "callback 0", "get_token 0"])
        run = self.run_scripted(script=["token=hex:"])
        self.assert_error(run, "bdsdk returned empty token")
        self.assertEqual(run.calls, ["init 0", "callback 0", "get_token 0", "release"])

    def test_invalid_token_bytes_become_replacement_characters_in_token_and_codes(self):
        run = self.run_scripted(script=["token=hex:61ff62"])
        self.assertEqual(run.status, 0, run.stderr)
        report = run.report()
        self.assertEqual(report["machineToken"], "a\ufffdb")
        self.assertEqual(report["machineType"], derive_code("a\ufffdb", 91))

    @unittest.skipUnless(os.environ.get("KORVO_E2E_SLOW"), "the real 20-second wait runs in its own ctest entry")
    def test_init_that_calls_back_too_late_times_out_after_twenty_seconds(self):
        # The timeout shows it gave up before the callback at 25 s; the bound shows it waited.
        run = self.run_scripted(script=["callbacks=thread 25000:0"])
        self.assert_error(run, "bdsdk init callback timed out after 20s")
        self.assertGreaterEqual(run.elapsed, 20.0)


class Accounts(HostsenseTestCase):
    def test_successful_submission_prints_at_once_and_exits_three_seconds_later(self):
        script_file = os.path.join(self.folder, "script")
        with open(script_file, "w") as file:
            file.write("log=%s\n" % self.log)
        tools = FakeTools(parent=self.folder)
        started = time.monotonic()
        child = subprocess.Popen([SCRIPTED, "--account-stdin"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, env=tools.env(KORVO_BASTIDE_SCRIPT=script_file))
        # The line feed ends the line: the input stays open.
        child.stdin.write(b'{"account":" erin "}\n')
        child.stdin.flush()
        line = child.stdout.readline()
        printed = time.monotonic() - started
        status = child.wait(timeout=TIMEOUT)
        ended = time.monotonic() - started
        child.stdin.close()
        self.assertEqual(status, 0, child.stderr.read())
        self.assertEqual(line.decode(), GOLDEN[:-2] + ',"accountOutcome":"success"}\n')
        # The pause comes after the line: a line written after it would come just before the exit.
        self.assertGreaterEqual(ended - printed, 2.9)
        self.assertEqual(self.library_calls(), ["init 0", "callback 0", "get_token 0", "submit 4", "release"])
        child.stdout.close()
        child.stderr.close()

    def test_refused_submission_reports_the_code_last(self):
        run = self.run_scripted("--account-stdin", script=["submit=-2"], stdin=b'["carol"]\n')
        self.assertEqual(run.status, 0, run.stderr)
        self.assertTrue(run.stdout.endswith(b',"accountOutcome":"failed","accountReturnCode":-2}\n'), run.stdout)

    def test_invalid_line_never_reaches_the_library(self):
        run = self.run_scripted("5", "--account-stdin", stdin=b'{"account":"a","account":"b"}\n')
        self.assertEqual(run.status, 0, run.stderr)
        self.assertEqual(run.stdout.decode(), GOLDEN[:-2] + ',"accountOutcome":"invalid_input"}\n')
        self.assertEqual(run.calls, ["init 5", "callback 0", "get_token 5", "release"])


class AbnormalEnds(HostsenseTestCase):
    def test_argument_that_is_not_utf8(self):
        run = self.run_scripted("5", b"caf\xe9")
        self.assertEqual((run.status, run.stdout), (101, b""))
        self.assertEqual(run.stderr, b"hostsense: argument 2 is not valid UTF-8\n")
        self.assertEqual(run.calls, [])

    def test_standard_output_whose_reader_is_gone(self):
        read_end, write_end = os.pipe()
        os.close(read_end)
        script_file = os.path.join(self.folder, "script")
        with open(script_file, "w") as file:
            file.write("\n")
        tools = FakeTools(parent=self.folder)
        try:
            completed = subprocess.run([SCRIPTED], stdin=subprocess.DEVNULL, stdout=write_end,
                                       stderr=subprocess.PIPE, env=tools.env(KORVO_BASTIDE_SCRIPT=script_file),
                                       timeout=TIMEOUT)
        finally:
            os.close(write_end)
        self.assertEqual(completed.returncode, 101)
        self.assertTrue(completed.stderr.startswith(b"hostsense: writing the report"), completed.stderr)
        self.assertNotIn(b"flush", completed.stderr)


def run_at_once(argv, count, env):
    """`count` runs of argv released at the same moment: each waits for the end of one pipe, which
    comes when the parent closes it. Their exit statuses and standard outputs."""
    release_read, release_write = os.pipe()
    runs = []
    try:
        for _ in range(count):
            runs.append(subprocess.Popen(["/bin/sh", "-c", 'read -r _; exec "$@" </dev/null', "run_at_once", *argv],
                                         stdin=release_read, stdout=subprocess.PIPE, env=env))
    finally:
        os.close(release_read)
        os.close(release_write)
    results = []
    for run in runs:
        output, _ = run.communicate(timeout=TIMEOUT)
        results.append((run.returncode, output))
    return results


def reported(run):
    report = run.report()
    return report["vmInfo"]["brand"], report["vmInfo"]["percentage"], report["vmInfo"]["vmTypeCode"]


class Detectors(HostsenseTestCase):
    def run_with(self, answers, *arguments, **options):
        tools = FakeTools(answers, parent=self.folder)
        run = self.run_scripted(*arguments, tools=tools, **options)
        self.assertEqual(run.status, 0, run.stderr)
        return run, tools

    def test_fake_tool_scenarios_with_both_codes_recomputed(self):
        vendor, model = "sysctl -n machdep.cpu.vendor", "sysctl -n hw.model"
        hgfs = b".host:/ on /Volumes/VMware Shared Folders (vmhgfs, nodev, nosuid)\n"
        cases = [
            ("no tool answers", {}, ("None", 0, 91)),
            ("cpu vendor", {vendor: Answer(b"VMwareVMware\n")}, ("VMware", 80, 10)),
            ("vmtoolsd and an hgfs mount", {"pgrep -f vmtoolsd": running(), "mount": Answer(hgfs)},
             ("VMware", 129, 10)),
            ("HGFS in capitals", {"pgrep -f vmtoolsd": running(), "mount": Answer(b"x on /HGFS (apfs)\n")},
             ("None", 0, 91)),
            ("qemu model", {model: Answer(b"QEMU Virtual Machine\n")}, ("QEMU", 90, 16)),
            ("kvm model", {model: Answer(b"KVM\n")}, ("KVM", 90, 13)),
            ("virtualbox model", {model: Answer(b"VirtualBox\n")}, ("VirtualBox", 85, 11)),
            ("virtualbox model and service", {model: Answer(b"VirtualBox\n"), "pgrep -f VBoxService": running()},
             ("VirtualBox", 114, 11)),
            ("both parallels processes",
             {"pgrep -f prl_client_app": running(), "pgrep -f prl_tools_service": running()},
             ("Parallels", 120, 15)),
            ("vendor printed but status 1", {vendor: Answer(b"VMwareVMware\n", status=1)}, ("None", 0, 91)),
            ("vendor killed", {vendor: Answer(b"VMwareVMware\n", signal=True)}, ("None", 0, 91)),
            ("vendor not UTF-8", {vendor: Answer(b"VMware\xff\n")}, ("None", 0, 91)),
            ("only the timer", {"sysctl -n machdep.tsc.frequency": Answer(b"2592000000\n")}, ("None", 0, 91)),
        ]
        for name, answers, expected in cases:
            with self.subTest(name):
                run, _ = self.run_with(answers)
                report = run.report()
                self.assertEqual(reported(run), expected)
                percentage = expected[1]
                self.assertEqual(report["machineType"], derive_code("abc", expected[2]))
                self.assertEqual(report["machineCode"],
                                 derive_code(report["machineType"], percentage - 1 if percentage > 50 else percentage))
                self.assertEqual(list(report), ["machineToken", "machineType", "machineCode", "vmInfo"])
                self.assertEqual(list(report["vmInfo"]), ["isVm", "brand", "percentage", "vmTypeCode"])

    def test_equal_scores_go_to_the_detector_that_finished_later(self):
        tie = {"sysctl -n machdep.cpu.vendor": Answer(b"VMwareVMware\n"), "pgrep -f vmtoolsd": running(),
               "sysctl -n hw.model": Answer(b"VirtualBox\n"), "pgrep -f VBoxService": running()}
        # The slow one answers half a second after the other detector's last tool began, so that
        # the order does not rest on how fast the tools before that one ran on a loaded machine.
        for slow, other_last, expected in (("pgrep -f VBoxService", "mount", ("VirtualBox", 123, 11)),
                                           ("pgrep -f vmtoolsd", "pgrep -f VBoxService", ("VMware", 123, 10))):
            with self.subTest(slow):
                answers = dict(tie)
                answers[slow] = running(after=other_last, delay=0.5)
                run, _ = self.run_with(answers)
                self.assertEqual(reported(run), expected)

    def test_each_tool_runs_as_given_with_empty_standard_input(self):
        # The account line arrives and the input stays open: a tool that read it would block.
        tools = FakeTools(parent=self.folder)
        script_file = os.path.join(self.folder, "script")
        with open(script_file, "w") as file:
            file.write("\n")
        child = subprocess.Popen([SCRIPTED, "--account-stdin"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, env=tools.env(KORVO_BASTIDE_SCRIPT=script_file))
        child.stdin.write(b'["erin"]\n')
        child.stdin.flush()
        try:
            line = child.stdout.readline()
        finally:
            child.stdin.close()
            child.wait(timeout=TIMEOUT)
            child.stdout.close()
            child.stderr.close()
        self.assertIn(b'"accountOutcome":"success"', line)
        calls = sorted(call.rsplit(" stdin=", 1) for call in tools.calls())
        self.assertEqual(sorted({reading for _, reading in calls}), ["0"])
        self.assertEqual(sorted(line for line, _ in calls), sorted([
            "sysctl -n machdep.cpu.vendor", "pgrep -f vmtoolsd", "mount ",
            "sysctl -n hw.model", "pgrep -f VBoxService",
            "sysctl -n hw.model", "pgrep -f prl_client_app", "pgrep -f prl_tools_service",
            "sysctl -n hw.model", "sysctl -n machdep.tsc.frequency"]))

    def test_the_five_detectors_run_side_by_side(self):
        # Each detector's first call is a sysctl, and these five meet before any answers: run
        # one after another, the first would wait alone.
        tools = FakeTools(parent=self.folder, meeting=5)
        run = self.run_scripted(tools=tools)
        self.assertEqual(run.status, 0, run.stderr)
        self.assertEqual(len(tools.calls()), 10)
        self.assertEqual(tools.alone(), [])


class WithRealPgrep(HostsenseTestCase):
    """The real pgrep beside the fake sysctl and mount."""
    TOOLS = ("prl_client_app", "prl_tools_service", "vmtoolsd", "VBoxService")

    def run_with_pgrep(self, *arguments):
        run = self.run_scripted(*arguments, tools=FakeTools(parent=self.folder, real={"pgrep": PGREP}))
        self.assertEqual(run.status, 0, run.stderr)
        return reported(run)


class ProcessProbes(WithRealPgrep):
    """hostsense's own command line may name a guest tool, and pgrep -f sees it there."""

    def test_tools_named_in_its_own_arguments_do_not_count(self):
        self.assertEqual(self.run_with_pgrep("0", *self.TOOLS), ("None", 0, 91))

    def test_other_processes_of_those_names_do(self):
        others = [subprocess.Popen([name, "60"], executable="/bin/sleep") for name in self.TOOLS[:2]]
        try:
            self.assertEqual(self.run_with_pgrep(), ("Parallels", 120, 15))
        finally:
            for other in others:
                other.kill()
                other.wait()


class OtherRuns(WithRealPgrep):
    """Other hostsense runs beside this one: neither they nor the tools they start are a guest's
    processes, while look-alikes that no hostsense started still count."""
    HELD = 10  # seconds to wait for the other runs' tools to be held

    def start_other(self, *arguments, hold=None, held_tools=()):
        """Another run of the same program; the tools named in `held_tools` stay running until
        `hold` is released."""
        tools = FakeTools({tool: Answer(hold=hold) for tool in held_tools}, parent=self.folder)
        script_file = os.path.join(self.folder, "held-script")
        with open(script_file, "w") as file:
            file.write("\n")
        child = subprocess.Popen([SCRIPTED, *arguments], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, env=tools.env(KORVO_BASTIDE_SCRIPT=script_file))
        self.addCleanup(self.finish, child, hold)
        return child

    def finish(self, child, hold):
        # Released, the run ends with its tools; held ones would be seen by later tests.
        if hold:
            hold.release()
        try:
            child.communicate(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            child.kill()
            child.communicate()

    def wait_until_held(self, hold, count):
        deadline = time.monotonic() + self.HELD
        while hold.held() < count:
            self.assertLess(time.monotonic(), deadline, "only %d of %d tools held" % (hold.held(), count))
            time.sleep(0.01)

    # Each starts its processes in sessions of their own, to be ended by group.
    def look_alikes_of_pgrep(self, folder):
        """tail following files named after the tools, with a pgrep tool's exact command line."""
        for tool in self.TOOLS[:2]:
            open(os.path.join(folder, tool), "w").close()
        return [subprocess.Popen(["pgrep", "-f", tool], executable="/usr/bin/tail", cwd=folder,
                                 start_new_session=True)
                for tool in self.TOOLS[:2]]

    def children_of_a_script_named_hostsense(self, folder):
        """sleep under the tools' names, started by a shell script whose file is named hostsense."""
        for tool in self.TOOLS[:2]:
            os.symlink("/bin/sleep", os.path.join(folder, tool))
        script = os.path.join(folder, "hostsense")
        with open(script, "w") as file:
            file.write("#!/bin/sh\n%s\nwait\n" % "\n".join("'%s/%s' 60 &" % (folder, tool)
                                                            for tool in self.TOOLS[:2]))
        os.chmod(script, 0o755)
        return [subprocess.Popen([script], start_new_session=True)]

    def wait_until_listed(self, names):
        deadline = time.monotonic() + self.HELD
        for name in names:
            while subprocess.run([PGREP, "-f", name], stdout=subprocess.DEVNULL).returncode != 0:
                self.assertLess(time.monotonic(), deadline, "%s did not start" % name)
                time.sleep(0.01)

    def test_the_tools_another_run_is_running_do_not_count(self):
        # Both Parallels probes at once: each run asks for one name at a time.
        hold = Hold(os.path.join(self.folder, "hold"))
        runs = [self.start_other(hold=hold, held_tools=["pgrep -f " + tool]) for tool in self.TOOLS[:2]]
        self.wait_until_held(hold, 2)
        self.assertEqual(self.run_with_pgrep(), ("None", 0, 91))
        hold.release()
        for run in runs:
            self.assertEqual(run.communicate(timeout=TIMEOUT), (GOLDEN.encode(), b""))

    def test_another_run_whose_arguments_name_the_tools_does_not_count(self):
        hold = Hold(os.path.join(self.folder, "hold"))
        run = self.start_other("0", *self.TOOLS, hold=hold, held_tools=["sysctl -n hw.model"])
        self.wait_until_held(hold, 3)  # the three detectors that ask for the model
        self.assertEqual(self.run_with_pgrep(), ("None", 0, 91))
        hold.release()
        self.assertEqual(run.communicate(timeout=TIMEOUT), (GOLDEN.encode(), b""))

    def test_another_run_that_ended_since_pgrep_listed_it_does_not_count(self):
        # Listed while it ran; by the check it is a zombie whose parent has not reaped it yet.
        ended = self.start_other("0", *self.TOOLS)
        os.waitid(os.P_PID, ended.pid, os.WEXITED | os.WNOWAIT)
        listed = FakeTools({"pgrep -f " + tool: running(pid=ended.pid) for tool in self.TOOLS}, parent=self.folder)
        run = self.run_scripted(tools=listed)
        self.assertEqual((run.status, reported(run)), (0, ("None", 0, 91)))
        self.assertEqual(ended.communicate(timeout=TIMEOUT), (GOLDEN.encode(), b""))

    def test_runs_started_together_each_give_a_lone_runs_report(self):
        # Not held: every pid the real pgrep lists may be a tool starting, running, a zombie or gone.
        tools = FakeTools(parent=self.folder, real={"pgrep": PGREP})
        script_file = os.path.join(self.folder, "script")
        with open(script_file, "w") as file:
            file.write("\n")
        env = tools.env(KORVO_BASTIDE_SCRIPT=script_file)
        lone = subprocess.run([SCRIPTED], stdin=subprocess.DEVNULL, capture_output=True, env=env,
                              timeout=TIMEOUT)
        self.assertEqual((lone.returncode, lone.stdout.decode(), lone.stderr), (0, GOLDEN, b""))
        for round_ in range(10):
            reports = run_at_once([SCRIPTED], 4, env)
            self.assertEqual(reports, [(0, GOLDEN.encode())] * 4, "round %d" % round_)

    def test_look_alikes_no_hostsense_started_still_count(self):
        for start in (self.look_alikes_of_pgrep, self.children_of_a_script_named_hostsense):
            with self.subTest(start.__name__), tempfile.TemporaryDirectory(dir=self.folder) as folder:
                others = start(folder)
                try:
                    self.wait_until_listed(self.TOOLS[:2])
                    self.assertEqual(self.run_with_pgrep(), ("Parallels", 120, 15))
                finally:
                    for other in others:
                        os.killpg(other.pid, signal.SIGKILL)
                        other.wait()


class RealProgram(HostsenseTestCase):
    def test_token_is_this_machines_application_specific_id(self):
        with FakeTools(parent=self.folder) as tools:
            completed = subprocess.run([HOSTSENSE], capture_output=True, env=tools.env(),
                                       stdin=subprocess.DEVNULL, timeout=TIMEOUT)
        try:
            with open("/etc/machine-id") as file:
                machine_id = bytes.fromhex(file.read().strip())
        except (OSError, ValueError):
            self.assertEqual(completed.returncode, 1)
            self.assertTrue(completed.stderr.startswith(b"bdsdk init callback reported error code -"))
            return
        self.assertEqual(completed.returncode, 0, completed.stderr)
        digest = bytearray(hmac.new(machine_id, APPLICATION_ID, hashlib.sha256).digest()[:16])
        digest[6] = (digest[6] & 0x0F) | 0x40
        digest[8] = (digest[8] & 0x3F) | 0x80
        report = json.loads(completed.stdout)
        self.assertEqual(report["machineToken"], digest.hex())
        self.assertNotIn(machine_id.hex(), completed.stdout.decode())
        self.assertEqual(report["machineType"], derive_code(digest.hex(), 91))
        systemd_id128 = shutil.which("systemd-id128")
        if systemd_id128:
            oracle = subprocess.run([systemd_id128, "machine-id", "--app-specific=" + APPLICATION_ID.hex()],
                                    capture_output=True, text=True)
            if oracle.returncode == 0:
                self.assertEqual(report["machineToken"], oracle.stdout.strip())


def own_pid_namespace():
    """The command that runs this script again in a pid namespace with its own /proc, or None
    where that is not allowed. The real pgrep sees every process of the machine, and other runs
    of these tests there start look-alikes of guest tools and runs of other hostsense builds.
    A shell is the namespace's first process, as it reaps what is left to it."""
    command = ["unshare", "--pid", "--fork", "--mount-proc", "--kill-child"]
    try:
        allowed = subprocess.run(command + ["/bin/true"], capture_output=True).returncode == 0
    except OSError:
        allowed = False
    if not allowed:
        return None
    return command + ["/bin/sh", "-c", '"$@" & wait $!', "sh", sys.executable, "-B", os.path.abspath(__file__)]


if __name__ == "__main__":
    if not os.environ.get("KORVO_E2E_OWN_PIDS"):
        isolated = own_pid_namespace()
        if isolated:
            os.execvpe(isolated[0], isolated + sys.argv[1:], dict(os.environ, KORVO_E2E_OWN_PIDS="1"))
        print("hostsense e2e: no pid namespace of its own here, so processes of other runs on the machine "
              "may be seen", file=sys.stderr)
    SCRIPTED, HOSTSENSE, XXHSUM, PGREP = sys.argv[1:5]
    WORK = tempfile.mkdtemp(prefix="hostsense-e2e-", dir=os.environ.get("KORVO_E2E_WORK"))
    try:
        unittest.main(argv=[sys.argv[0]] + sys.argv[5:])
    finally:
        shutil.rmtree(WORK, ignore_errors=True)
