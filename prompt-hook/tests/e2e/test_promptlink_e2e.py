#!/usr/bin/python3
"""promptlink end to end: the real binary as a child of the host-app stand-in.

Usage: test_promptlink_e2e.py PATH_TO_PROMPTLINK [unittest options]
(or KORVO_PROMPTLINK=PATH). As root, runs in a private mount namespace whose /tmp shows
everything of the real one except the fixed context directory, which is this run's own.
"""

import ctypes
import hashlib
import hmac
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "testing"))
import host_app as h  # noqa: E402

MAX_STDIN_BYTES = 1_048_576
TOKEN = "0123456789abcdef" * 4
NONCE = "0" * 64

ROOT = None            # the PluginRoot every test runs from
OWN_CONTEXT_DIR = False  # whether this run created the context directory (so may alter it)


def setUpModule():
    global ROOT, OWN_CONTEXT_DIR
    binary = os.environ.get("KORVO_PROMPTLINK", "")
    if not os.path.isfile(binary):
        raise RuntimeError("promptlink binary %r not found (pass it as the first argument)"
                           % binary)
    OWN_CONTEXT_DIR = not os.path.lexists(h.context_dir())
    os.makedirs(h.context_dir(), mode=0o700, exist_ok=True)
    ROOT = h.PluginRoot(binary)


def tearDownModule():
    ROOT.__exit__()
    if OWN_CONTEXT_DIR:
        os.rmdir(h.context_dir())


def with_context(ctx):
    return {"answer": h.hook_output(ctx), "connections": 1}


EMPTY_AFTER_EXCHANGE = {"answer": h.EMPTY_ANSWER, "connections": 1}
EMPTY_WITHOUT_CONNECTION = {"answer": h.EMPTY_ANSWER, "connections": 0}


class HookTestCase(unittest.TestCase):
    maxDiff = 4000

    def hook(self, event=None, **options):
        return h.run_hook([ROOT.binary], h.hook_event() if event is None else event, **options)

    def host(self, **options):
        return h.HostApp(ROOT.path, **options)

    def assert_answer(self, run, answer):
        self.assertEqual((run.stdout, run.stderr.decode(errors="replace"), run.returncode),
                         (answer, "", 0))

    def assert_connections(self, host, count, session_id="sess-1"):
        """`count` valid requests reached the host; session_id None skips the id check."""
        exchanges = host.exchanges()
        self.assertEqual(len(exchanges), count, exchanges)
        for exchange in exchanges:
            self.assertEqual(exchange.problems, [])
            if session_id is not None:
                self.assertEqual(exchange.fields["sessionId"], session_id)
        return exchanges

    def assert_outcome(self, host, run, expected):
        self.assert_answer(run, expected["answer"])
        self.assert_connections(host, expected["connections"])


class CanonicalTextTest(unittest.TestCase):
    """The checker's own proofs, against vectors computed independently of it."""

    def test_golden_proofs(self):
        self.assertEqual(h.request_proof(TOKEN, NONCE, 'prod"1', 1234, "sess-1"),
                         "6054a6464f903c3982addabce8da7ad8504dd7997b56299004f50c68e5208ed9")
        self.assertEqual(h.response_proof(TOKEN, NONCE, "ctx\n/é\u0001"),
                         "a889153c3c172eab2f6eecb42f1e454b57ed80433e60f72624cf2a297a1c0b0e")

    def test_escapes_and_key_order(self):
        cases = [
            ('"\\', b'"\\"\\\\"'),
            ("\b\t\n\f\r", b'"\\b\\t\\n\\f\\r"'),
            ("\x00\x0b\x1f", b'"\\u0000\\u000b\\u001f"'),
            ("/\x7fé\U0001f600", '"/\x7fé\U0001f600"'.encode()),
            ({"proof": 1, "productId": 2, "\u00e9": 3, "z": 4},
             '{"productId":2,"proof":1,"z":4,"é":3}'.encode()),
        ]
        for value, text in cases:
            with self.subTest(value=value):
                self.assertEqual(h.canonical(value), text)


class RoundTripTest(HookTestCase):
    def test_proved_context_is_the_exact_answer_with_a_fresh_nonce(self):
        with self.host(context="Open tickets: 3") as host:
            runs = [self.hook(), self.hook()]
            for run in runs:
                self.assert_answer(run, b'{"hookSpecificOutput":{"additionalContext":'
                                        b'"Open tickets: 3","hookEventName":"UserPromptSubmit"}}\n')
            first, second = self.assert_connections(host, 2)
        self.assertNotEqual(first.fields["nonce"], second.fields["nonce"])

    def test_context_stays_one_canonical_line(self):
        contexts = ['say "hi" \\ bye', "line1\nline2\r\n\ttab", "\x00\x01\x08\x0b\x0c\x1f",
                    "a/b é ß \x7f \U0001f600", "x" * 12000, "é" * 6000]
        for context in contexts:
            with self.subTest(context=context[:40]), self.host(context=context) as host:
                run = self.hook()
                self.assert_answer(run, h.hook_output(context))
                self.assertEqual(run.stdout.count(b"\n"), 1)
                self.assert_connections(host, 1)

    def test_product_id_with_quote_and_control_char_is_proved_canonically(self):
        with self.host(product_id='prod"1\x01é', context="ok") as host:
            self.assert_outcome(host, self.hook(), with_context("ok"))

    def test_session_start_exchanges_but_answers_empty(self):
        with self.host(context="dropped") as host:
            self.assert_outcome(host, self.hook(h.hook_event("SessionStart")),
                                EMPTY_AFTER_EXCHANGE)

    def test_closed_stdout_still_exits_zero(self):
        with self.host() as host:
            run = self.hook(stdout_closed=True)
            self.assert_answer(run, b"")
            self.assert_connections(host, 1)


def _line(token, nonce, context, mac=None, version=2, ensure_ascii=False):
    mac = mac or h.response_proof(token, nonce, context)
    return json.dumps({"context": context, "proof": mac, "version": version},
                      ensure_ascii=ensure_ascii, separators=(",", ":")).encode() + b"\n"


def _wire_escaped(request):
    # Non-ASCII as \u escapes and "/" as "\/" on the wire; the proof stays over decoded text.
    return [_line(request.token, request.nonce, "é/ü", ensure_ascii=True).replace(b"/", b"\\/")]


def _proof_over_wire_text(request):
    text = json.dumps([2, "response", request.nonce, "é/ü"], separators=(",", ":")).encode()
    mac = hmac.new(request.token.encode(), text, hashlib.sha256).hexdigest()
    return [_line(request.token, request.nonce, "é/ü", mac=mac, ensure_ascii=True)]


class ResponseTest(HookTestCase):
    def test_response_forms(self):
        ok = "proved"
        cases = [
            ("split over several writes", h.split_answer(ok), with_context(ok)),
            ("CR before the newline", lambda r: [r.response(ok)[:-1] + b"\r\n"], with_context(ok)),
            ("bytes after the newline", lambda r: [r.response(ok) + b'{"more":1}\ngarbage'],
             with_context(ok)),
            ("wire escapes, proof over decoded text", _wire_escaped, with_context("é/ü")),
            ("extra member", lambda r: [r.response(ok)[:-2] + b',"zz":[1]}\n'], with_context(ok)),
            ("12000-byte context", h.answer("é" * 6000), with_context("é" * 6000)),
            ("12001-byte context", h.answer("é" * 6000 + "a"), EMPTY_AFTER_EXCHANGE),
            ("empty context", h.answer(""), EMPTY_AFTER_EXCHANGE),
            ("proof labelled request", lambda r: [r.response(ok, label="request")],
             EMPTY_AFTER_EXCHANGE),
            ("proof over another nonce", lambda r: [r.response(ok, nonce="1" * 64)],
             EMPTY_AFTER_EXCHANGE),
            ("proof over wire text", _proof_over_wire_text, EMPTY_AFTER_EXCHANGE),
            ("upper-case proof", lambda r: [_line(r.token, r.nonce, ok,
                                                  h.response_proof(r.token, r.nonce, ok).upper())],
             EMPTY_AFTER_EXCHANGE),
            ("62-character proof", lambda r: [_line(r.token, r.nonce, ok,
                                                    h.response_proof(r.token, r.nonce, ok)[:62])],
             EMPTY_AFTER_EXCHANGE),
            ("version 2.0", lambda r: [r.response(ok, version=2.0)], EMPTY_AFTER_EXCHANGE),
            ('version "2"', lambda r: [r.response(ok, version="2")], EMPTY_AFTER_EXCHANGE),
            ("context not a string", lambda r: [_line(r.token, r.nonce, ["x"])],
             EMPTY_AFTER_EXCHANGE),
            ("not JSON", lambda r: [b"context: proved\n"], EMPTY_AFTER_EXCHANGE),
            ("closed without answer", h.close_early, EMPTY_AFTER_EXCHANGE),
            ("16385 bytes without newline", lambda r: [b" " * 16385], EMPTY_AFTER_EXCHANGE),
        ]
        for name, respond, expected in cases:
            with self.subTest(name), self.host(respond=respond) as host:
                self.assert_outcome(host, self.hook(), expected)


class DeadlineTest(HookTestCase):
    """Real process deadlines; bounds are loose for loaded machines and sanitizer builds."""

    def test_silent_host_gives_empty_answer_after_the_exchange_timeout(self):
        with self.host(respond=h.silent) as host:
            run = self.hook()
            self.assert_outcome(host, run, EMPTY_AFTER_EXCHANGE)
        self.assertGreaterEqual(run.elapsed, 0.2)
        self.assertLess(run.elapsed, 1.0)

    def test_stdin_never_closed_gives_empty_answer_at_the_deadline(self):
        with self.host() as host:
            run = self.hook(stdin_open=True)
            self.assert_outcome(host, run, EMPTY_WITHOUT_CONNECTION)
        self.assertGreaterEqual(run.elapsed, 0.29)
        self.assertLess(run.elapsed, 1.0)


def _sized(size):
    base = len(h.hook_event(pad=""))
    event = h.hook_event(pad="x" * (size - base))
    assert len(event) == size
    return event


class EventTest(HookTestCase):
    def test_event_names(self):
        cases = [
            ("UserPromptSubmit", with_context("c")),
            ("SessionStart", EMPTY_AFTER_EXCHANGE),
            ("userpromptsubmit", EMPTY_WITHOUT_CONNECTION),
            ("SESSIONSTART", EMPTY_WITHOUT_CONNECTION),
            ("UserPromptSubmit ", EMPTY_WITHOUT_CONNECTION),
            ("UserPromptSubmit\x00", EMPTY_WITHOUT_CONNECTION),
            ("PreToolUse", EMPTY_WITHOUT_CONNECTION),
            ("", EMPTY_WITHOUT_CONNECTION),
            (None, EMPTY_WITHOUT_CONNECTION),
            (7, EMPTY_WITHOUT_CONNECTION),
        ]
        with self.host(context="c") as host:
            for name, expected in cases:
                with self.subTest(name=name):
                    before = len(host.exchanges())
                    self.assert_answer(self.hook(h.hook_event(name)), expected["answer"])
                    self.assert_connections(host, before + expected["connections"])

    def test_session_ids(self):
        accepted = ["a", "7", "a" * 256, "Ab9-x.y:z_w", "s.-:_"]
        refused = ["", "a" * 257, "-a", "_a", ".a", ":a", "a b", "a/b", "é", "a\n", "a\x00"]
        with self.host(context="c") as host:
            for session_id in accepted + refused:
                with self.subTest(session_id=session_id[:20]):
                    run = self.hook(h.hook_event(session_id=session_id))
                    answer = h.hook_output("c") if session_id in accepted else h.EMPTY_ANSWER
                    self.assert_answer(run, answer)
            exchanges = self.assert_connections(host, len(accepted), session_id=None)
        self.assertEqual([e.fields["sessionId"] for e in exchanges], accepted)

    def test_malformed_events_answer_empty_without_connecting(self):
        depth = 500_000
        cases = {
            "session_id a number": h.hook_event(session_id=5),
            "session_id missing": b'{"hook_event_name":"UserPromptSubmit"}',
            "hook_event_name missing": b'{"session_id":"sess-1"}',
            "an array": b'["UserPromptSubmit","sess-1"]',
            "trailing content": h.hook_event() + b" {}",
            "byte order mark": b"\xef\xbb\xbf" + h.hook_event(),
            "empty input": b"",
            "one byte over the limit": _sized(MAX_STDIN_BYTES + 1),
            "deep open arrays": b"[" * depth,
            "deep closed arrays": b"[" * depth + b"]" * depth,
            "deep objects in the event": h.hook_event()[:-1] + b',"x":' + b'{"a":' * depth,
        }
        with self.host() as host:
            for name, event in cases.items():
                with self.subTest(name):
                    self.assert_answer(self.hook(event), h.EMPTY_ANSWER)
            self.assert_connections(host, 0)

    def test_event_of_exactly_the_limit_is_parsed(self):
        # Reading 1 MiB in a sanitized build can take the whole 300 ms on a crowded machine:
        # a refused event fails every attempt, a missed deadline only some.
        event = _sized(MAX_STDIN_BYTES)
        for attempt in range(3):
            with self.host(context="big") as host:
                run = self.hook(event)
                if run.stdout != h.EMPTY_ANSWER or attempt == 2:
                    self.assert_outcome(host, run, with_context("big"))
                    return


def _padded(size):
    return lambda fields: json.dumps(fields).encode().ljust(size)


class DescriptorTest(HookTestCase):
    """The host's own descriptor (promptlink's parent), one mutation per row."""

    def test_descriptor_rules(self):
        def fields(**changes):
            return lambda f: {k: v for k, v in {**f, **changes}.items() if v is not None}

        ctx = h.context_dir()

        def respelled(prefix):  # the same socket file, named differently
            return lambda f: {**f, "socketPath": f["socketPath"].replace(ctx + "/", prefix)}

        token63, token65 = os.urandom(32).hex()[:63], os.urandom(33).hex()[:65]
        cases = [
            ("valid", {}, with_context("c")),
            ("extra members", {"descriptor": fields(createdAt="2024-01-01", v=[1])}, with_context("c")),
            ("2048 bytes", {"descriptor": _padded(2048)}, with_context("c")),
            ("2049 bytes", {"descriptor": _padded(2049)}, EMPTY_WITHOUT_CONNECTION),
            ("mode 0644", {"descriptor_mode": 0o644}, EMPTY_WITHOUT_CONNECTION),
            ("mode 0640", {"descriptor_mode": 0o640}, EMPTY_WITHOUT_CONNECTION),
            ("symlink to a valid file", {"descriptor_symlink": True}, EMPTY_WITHOUT_CONNECTION),
            ("not JSON", {"descriptor": lambda f: b"{version: 2"}, EMPTY_WITHOUT_CONNECTION),
            ("an array", {"descriptor": lambda f: json.dumps(list(f.values())).encode()},
             EMPTY_WITHOUT_CONNECTION),
            ("version 2.0", {"descriptor": fields(version=2.0)}, EMPTY_WITHOUT_CONNECTION),
            ('version "2"', {"descriptor": fields(version="2")}, EMPTY_WITHOUT_CONNECTION),
            ("version 1", {"descriptor": fields(version=1)}, EMPTY_WITHOUT_CONNECTION),
            ("another hostPid", {"descriptor": fields(hostPid=os.getppid())}, EMPTY_WITHOUT_CONNECTION),
            ("hostPid + 2^32", {"descriptor": fields(hostPid=os.getpid() + 2**32)},
             EMPTY_WITHOUT_CONNECTION),
            ("hostPid a string", {"descriptor": fields(hostPid=str(os.getpid()))},
             EMPTY_WITHOUT_CONNECTION),
            ("no productId", {"descriptor": fields(productId=None)}, EMPTY_WITHOUT_CONNECTION),
            ("upper-case token", {"token": os.urandom(32).hex().upper()}, EMPTY_WITHOUT_CONNECTION),
            ("63-character token", {"token": token63}, EMPTY_WITHOUT_CONNECTION),
            ("65-character token", {"token": token65}, EMPTY_WITHOUT_CONNECTION),
            ("socketPath with //", {"descriptor": respelled(ctx + "//")}, EMPTY_WITHOUT_CONNECTION),
            ("socketPath with /./", {"descriptor": respelled(ctx + "/./")}, EMPTY_WITHOUT_CONNECTION),
        ]
        for name, options, expected in cases:
            with self.subTest(name), self.host(context="c", **options) as host:
                self.assert_outcome(host, self.hook(), expected)


class AncestorTest(HookTestCase):
    """promptlink under an intermediate process: the host is its grandparent."""

    def run_under_relay(self, host, nearest):
        return self.hook(relay=lambda pid: host.write_descriptor(pid, **nearest(pid)))

    def test_refused_nearest_descriptor_is_skipped(self):
        def own(pid):  # a valid-looking endpoint of the intermediate, whose socket does not exist
            token = os.urandom(32).hex()
            return {"version": 2, "hostPid": pid, "productId": "korvo.test", "token": token,
                    "socketPath": "%s/%s.sock" % (h.context_dir(), token[:20])}

        cases = [
            ("mode 0644", lambda pid: {"content": own(pid), "mode": 0o644}),
            ("symlink", lambda pid: {"content": own(pid), "symlink": True}),
            ("2049 bytes", lambda pid: {"content": json.dumps(own(pid)).encode().ljust(2049)}),
            ("not JSON", lambda pid: {"content": b"not json"}),
        ]
        for name, nearest in cases:
            with self.subTest(name), self.host(context="from grandparent") as host:
                self.assert_outcome(host, self.run_under_relay(host, nearest),
                                    with_context("from grandparent"))

    def test_nearest_descriptor_naming_another_host_stops_the_search(self):
        # The nearest descriptor names the (valid, listening) grandparent; it must not be used.
        with self.host() as host:
            run = self.run_under_relay(host, lambda pid: {"content": host.descriptor_fields()})
            self.assert_outcome(host, run, EMPTY_WITHOUT_CONNECTION)


class EnvironmentTest(HookTestCase):
    def test_product_filter(self):
        cases = [
            ("matching", "korvo.test", with_context("c")),
            ("different", "korvo.other", EMPTY_WITHOUT_CONNECTION),
            ("prefix", "korvo", EMPTY_WITHOUT_CONNECTION),
            ("empty means no filter", "", with_context("c")),
            ("not UTF-8 means no filter", "korvo.\udcff", with_context("c")),
        ]
        for name, value, expected in cases:
            with self.subTest(name), self.host(context="c") as host:
                self.assert_outcome(host, self.hook(env={"KORVO_PRODUCT_ID": value}), expected)

    def test_plugin_root_is_taken_from_the_unresolved_executable_path(self):
        with h.PluginRoot(ROOT.binary, name="linked-") as linked:
            os.unlink(linked.binary)
            os.symlink(ROOT.binary, linked.binary)
            with h.HostApp(linked.path, context="via link") as host:
                run = h.run_hook([linked.binary], h.hook_event())
                self.assert_outcome(host, run, with_context("via link"))

    def test_non_utf8_plugin_root_answers_empty(self):
        with h.PluginRoot(ROOT.binary, name="plugin-\udcff-") as root:
            with h.HostApp(root.path) as host:
                run = h.run_hook([root.binary], h.hook_event())
                self.assert_outcome(host, run, EMPTY_WITHOUT_CONNECTION)

    def test_unsafe_context_directory_answers_empty(self):
        if not OWN_CONTEXT_DIR:
            self.skipTest("the context directory belongs to someone else; not altering it")
        ctx = h.context_dir()
        moved = ctx + ".real"

        def group_readable():
            os.chmod(ctx, 0o755)
            return lambda: os.chmod(ctx, 0o700)

        def symlinked():
            os.rename(ctx, moved)
            os.symlink(moved, ctx)
            return lambda: (os.unlink(ctx), os.rename(moved, ctx))

        def foreign_owner():
            os.chown(ctx, 65534, -1)
            return lambda: os.chown(ctx, os.getuid(), -1)

        cases = [("mode 0755", group_readable), ("symlink to a private directory", symlinked)]
        if os.geteuid() == 0:
            cases.append(("owned by another user", foreign_owner))
        for name, alter in cases:
            with self.subTest(name), self.host() as host:
                restore = alter()
                try:
                    run = self.hook()
                finally:
                    restore()
                self.assert_outcome(host, run, EMPTY_WITHOUT_CONNECTION)


class CheckoutPlaceTest(unittest.TestCase):
    def test_runs_from_a_checkout_under_tmp(self):
        # A copy of this script, its helper and the binary under /tmp, run on its own.
        here = os.path.dirname(os.path.abspath(__file__))
        checkout = tempfile.mkdtemp(prefix="checkout-", dir="/tmp")
        self.addCleanup(shutil.rmtree, checkout)
        script = os.path.join(checkout, "prompt-hook", "tests", "e2e", os.path.basename(__file__))
        os.makedirs(os.path.dirname(script))
        os.makedirs(os.path.join(checkout, "prompt-hook", "testing"))
        shutil.copy2(os.path.abspath(__file__), script)
        shutil.copy2(os.path.join(here, "..", "..", "testing", "host_app.py"),
                     os.path.join(checkout, "prompt-hook", "testing"))
        binary = os.path.join(checkout, "promptlink")
        shutil.copy2(ROOT.binary, binary)
        env = {k: v for k, v in os.environ.items() if k != "KORVO_PROMPTLINK"}
        run = subprocess.run([sys.executable, "-B", script, binary,
                              "RoundTripTest.test_session_start_exchanges_but_answers_empty",
                              "EnvironmentTest.test_unsafe_context_directory_answers_empty"],
                             env=env, capture_output=True, timeout=120)
        report = run.stderr.decode(errors="replace")
        self.assertEqual(run.returncode, 0, report)
        self.assertIn("Ran 2 tests", report)


CLONE_NEWNS = 0x00020000
MS_BIND, MS_REC, MS_PRIVATE = 0x1000, 0x4000, 0x40000


def _mount(libc, source, target, fstype, flags, data=None):
    if libc.mount(source, os.fsencode(target), fstype, flags, data) != 0:
        code = ctypes.get_errno()
        raise OSError(code, "mount %s: %s" % (target, os.strerror(code)))


def _mirror(libc, real_tmp, name):
    """Shows the real /tmp's entry `name` at the same place in the private /tmp."""
    target = os.path.join("/tmp", name)
    try:
        info = os.lstat(name, dir_fd=real_tmp)
        if stat.S_ISLNK(info.st_mode):
            os.symlink(os.readlink(name, dir_fd=real_tmp), target)
            return
        if stat.S_ISDIR(info.st_mode):
            os.mkdir(target)
        else:
            open(target, "x").close()
        _mount(libc, b"/proc/self/fd/%d/%s" % (real_tmp, os.fsencode(name)), target, None,
               MS_BIND | MS_REC)
    except FileNotFoundError:
        pass  # gone from the real /tmp meanwhile


def isolate_context_dir():
    """As root, gives this process a /tmp where only the context directory is its own: a
    fresh tmpfs showing every other entry of the real /tmp bound in place, so a checkout or
    build under /tmp stays reachable. Without the privilege, the ctest lock covers it."""
    if os.geteuid() != 0:
        return
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWNS) != 0:
        return  # e.g. a container without CAP_SYS_ADMIN
    _mount(libc, b"none", "/", None, MS_REC | MS_PRIVATE)
    real_tmp = os.open("/tmp", os.O_RDONLY | os.O_DIRECTORY)
    try:
        _mount(libc, b"tmpfs", "/tmp", b"tmpfs", 0, b"mode=1777")
        private = os.path.basename(h.context_dir())
        for name in os.listdir(real_tmp):
            if name != private:
                _mirror(libc, real_tmp, name)
    finally:
        os.close(real_tmp)


def main():
    args = sys.argv[1:]
    if args and not args[0].startswith("-"):
        os.environ["KORVO_PROMPTLINK"] = os.path.abspath(args.pop(0))
    isolate_context_dir()
    unittest.main(argv=[sys.argv[0]] + args)


if __name__ == "__main__":
    main()
