#!/usr/bin/python3
"""A stand-in for the host app's side of promptlink: endpoint descriptor, socket, proofs.

Used by the end-to-end tests, the round-trip benchmark and the walkthrough; written from
the protocol alone, sharing no code with promptlink. Standard library only. The server
runs on one background thread; everything else is called from the caller's thread.

CLI: host_app.py --walkthrough PATH_TO_PROMPTLINK
"""

import argparse
import dataclasses
import hashlib
import hmac
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

PROTOCOL_VERSION = 2
EMPTY_ANSWER = b"{}\n"
REQUEST_KEYS = frozenset({"hostPid", "nonce", "productId", "proof", "sessionId", "version"})
MAX_REQUEST_BYTES = 65536
SPLIT_PAUSE_S = 0.02
_SYNC = b"sync\n"
_HEX64 = re.compile(r"[0-9a-f]{64}")


def canonical(value):
    """The canonical JSON text: compact, keys sorted, only '"', '\\' and bytes below 0x20 escaped.

    With ensure_ascii off, json.dumps escapes exactly those (short forms for \\b \\t \\n \\f \\r,
    lowercase \\u00xx for the rest) and writes '/', DEL and non-ASCII raw; code-point key
    order equals UTF-8 byte order. A lone surrogate raises UnicodeEncodeError here.
    """
    return json.dumps(value, ensure_ascii=False, sort_keys=True, separators=(",", ":")).encode()


def proof(token, items):
    """HMAC-SHA256 keyed with the token's ASCII text (not hex-decoded) over canonical(items)."""
    return hmac.new(token.encode("ascii"), canonical(items), hashlib.sha256).hexdigest()


def request_proof(token, nonce, product_id, host_pid, session_id):
    return proof(token, [PROTOCOL_VERSION, "request", nonce, product_id, host_pid, session_id])


def response_proof(token, nonce, context, label="response"):
    return proof(token, [PROTOCOL_VERSION, label, nonce, context])


def strict_loads(data):
    """json.loads that refuses invalid UTF-8, NaN/Infinity and duplicate keys."""
    def pairs(items):
        keys = [k for k, _ in items]
        if len(set(keys)) != len(keys):
            raise ValueError("duplicate key")
        return dict(items)

    def constant(name):
        raise ValueError("non-standard constant " + name)

    return json.loads(data.decode("utf-8"), object_pairs_hook=pairs, parse_constant=constant)


def context_dir():
    return "/tmp/qx-context-%d" % os.getuid()


def descriptor_name(plugin_root, pid):
    root = os.fsencode(os.path.realpath(plugin_root))
    return hashlib.sha256(root + b"\0" + str(pid).encode()).hexdigest()[:24] + ".json"


def hook_event(name="UserPromptSubmit", session_id="sess-1", **extra):
    return json.dumps({"hook_event_name": name, "session_id": session_id, **extra}).encode()


def hook_output(context):
    """The exact stdout expected for a UserPromptSubmit event answered with a non-empty context."""
    return canonical({"hookSpecificOutput": {"additionalContext": context,
                                             "hookEventName": "UserPromptSubmit"}}) + b"\n"


def _is_int(value):
    return isinstance(value, int) and not isinstance(value, bool)


def check_request(line, token, product_id, host_pid):
    """Checks one request line as the host app would. Returns (fields or None, problems)."""
    if not line.endswith(b"\n") or line.count(b"\n") != 1:
        return None, ["not one newline-terminated line: %r" % line[:200]]
    try:
        fields = strict_loads(line[:-1])
        canonical_line = canonical(fields) + b"\n"
    except (ValueError, UnicodeError) as error:
        return None, ["unparsable request %r: %s" % (line[:200], error)]
    if not isinstance(fields, dict):
        return None, ["request is not an object: %r" % line[:200]]
    problems = []
    if canonical_line != line:
        problems.append("not canonical: %r, expected %r" % (line, canonical_line))
    if set(fields) != REQUEST_KEYS:
        problems.append("keys %s, expected %s" % (sorted(fields), sorted(REQUEST_KEYS)))
        return fields, problems
    if not (_is_int(fields["version"]) and fields["version"] == PROTOCOL_VERSION):
        problems.append("version %r" % (fields["version"],))
    if not (_is_int(fields["hostPid"]) and fields["hostPid"] == host_pid):
        problems.append("hostPid %r, expected %d" % (fields["hostPid"], host_pid))
    if fields["productId"] != product_id:
        problems.append("productId %r, expected %r" % (fields["productId"], product_id))
    if not isinstance(fields["sessionId"], str):
        problems.append("sessionId %r" % (fields["sessionId"],))
    nonce = fields["nonce"]
    if not (isinstance(nonce, str) and _HEX64.fullmatch(nonce)):
        problems.append("nonce %r" % (nonce,))
    if not problems:
        expected = request_proof(token, nonce, product_id, host_pid, fields["sessionId"])
        if fields["proof"] != expected:
            problems.append("proof %r, expected %s" % (fields["proof"], expected))
    return fields, problems


@dataclasses.dataclass
class Request:
    """A checked request, handed to a responder to build the answer."""
    fields: dict
    token: str

    @property
    def nonce(self):
        return self.fields["nonce"]

    def response(self, context, *, label="response", nonce=None, version=PROTOCOL_VERSION):
        """One canonical response line; the knobs produce wrong ones (label, nonce, version)."""
        mac = response_proof(self.token, nonce or self.nonce, context, label)
        return canonical({"context": context, "proof": mac, "version": version}) + b"\n"


# Responder results besides a list of chunks: hold the connection open without answering.
SILENT = object()


def answer(context):
    return lambda request: [request.response(context)]


def split_answer(context, parts=3):
    """The response line in `parts` writes, SPLIT_PAUSE_S apart."""
    def respond(request):
        line = request.response(context)
        step = -(-len(line) // parts)
        return [line[i:i + step] for i in range(0, len(line), step)]
    return respond


def silent(_request):
    return SILENT


def close_early(_request):
    return []


@dataclasses.dataclass
class Exchange:
    """One connection the host accepted: the request line, its check and what was sent back."""
    request: bytes
    fields: dict | None
    problems: list
    response: bytes | None = None


class HostApp:
    """Announces an endpoint for `plugin_root` under this process's pid and serves it.

    `descriptor` maps the default descriptor fields (a dict) to the fields to write, or to
    raw bytes; `respond` maps a Request to a list of chunks to send, SILENT or [] (close).
    """

    def __init__(self, plugin_root, *, context="context from the host app", respond=None,
                 product_id="korvo.test", token=None, descriptor=None, descriptor_mode=0o600,
                 descriptor_symlink=False):
        self.plugin_root = plugin_root
        self.product_id = product_id
        self.token = token or os.urandom(32).hex()
        self.pid = os.getpid()
        self.ctx = context_dir()
        self.socket_path = "%s/%s.sock" % (self.ctx, self.token[:20])
        self._respond = respond or answer(context)
        self._descriptor = descriptor or (lambda fields: fields)
        self._descriptor_mode = descriptor_mode
        self._descriptor_symlink = descriptor_symlink
        self._written = []
        self._held = []
        self._exchanges = []
        self._listener = None
        self._thread = None
        self._made_ctx = False

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *_):
        self.close()

    def descriptor_fields(self):
        return {"version": PROTOCOL_VERSION, "hostPid": self.pid, "productId": self.product_id,
                "token": self.token, "socketPath": self.socket_path}

    def start(self):
        self._made_ctx = not os.path.lexists(self.ctx)
        os.makedirs(self.ctx, mode=0o700, exist_ok=True)
        self._listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._listener.bind(self.socket_path)
        self._listener.listen(16)
        self._thread = threading.Thread(target=self._serve, name="host-app", daemon=True)
        self._thread.start()
        content = self._descriptor(self.descriptor_fields())
        self.descriptor_path = self.write_descriptor(self.pid, content, self._descriptor_mode,
                                                     self._descriptor_symlink)

    def write_descriptor(self, pid, content, mode=0o600, symlink=False):
        """Writes a descriptor for `pid` (fields dict or raw bytes); a symlink points at a
        private regular file beside it. Removed again by close()."""
        if isinstance(content, dict):
            content = json.dumps(content).encode()
        path = os.path.join(self.ctx, descriptor_name(self.plugin_root, pid))
        target = path + ".target" if symlink else path
        fd = os.open(target, os.O_CREAT | os.O_EXCL | os.O_WRONLY | os.O_NOFOLLOW | os.O_CLOEXEC,
                     0o600)
        self._written.append(target)
        try:
            os.write(fd, content)
            os.fchmod(fd, mode)
        finally:
            os.close(fd)
        if symlink:
            os.symlink(target, path)
            self._written.append(path)
        return path

    def exchanges(self):
        """The connections so far. Connections are served in arrival order, so a sync
        connection answered means every earlier one has been recorded."""
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
            probe.settimeout(5)
            probe.connect(self.socket_path)
            probe.sendall(_SYNC)
            probe.recv(16)
        return list(self._exchanges)

    def close(self):
        if self._listener is not None:
            self._listener.shutdown(socket.SHUT_RDWR)
            self._thread.join()
            self._listener.close()
            os.unlink(self.socket_path)
            self._listener = None
        for conn in self._held:
            conn.close()
        for path in reversed(self._written):
            os.unlink(path)
        self._written.clear()
        if self._made_ctx:
            os.rmdir(self.ctx)
            self._made_ctx = False

    def _serve(self):
        while True:
            try:
                conn, _ = self._listener.accept()
            except OSError:
                return
            with conn:
                self._serve_one(conn)

    def _serve_one(self, conn):
        conn.settimeout(2)
        line = _read_line(conn)
        if line == _SYNC:
            conn.sendall(b"ok\n")
            return
        fields, problems = check_request(line, self.token, self.product_id, self.pid)
        exchange = Exchange(line, fields, problems)
        self._exchanges.append(exchange)
        if problems:
            return
        chunks = self._respond(Request(fields, self.token))
        if chunks is SILENT:
            self._held.append(conn.dup())
            return
        exchange.response = b"".join(chunks)
        try:
            for i, chunk in enumerate(chunks):
                if i:
                    time.sleep(SPLIT_PAUSE_S)
                conn.sendall(chunk)
        except OSError:
            pass  # promptlink gave up first; its answer tells the test


def _read_line(conn):
    data = b""
    try:
        while b"\n" not in data and len(data) < MAX_REQUEST_BYTES:
            chunk = conn.recv(4096)
            if not chunk:
                break
            data += chunk
    except OSError:
        pass
    return data


class PluginRoot:
    """A temporary plugin root R holding a copy of the binary at R/bin/promptlink."""

    def __init__(self, binary, name="plugin-"):
        self.path = tempfile.mkdtemp(prefix=name)
        os.mkdir(os.path.join(self.path, "bin"))
        self.binary = os.path.join(self.path, "bin", "promptlink")
        shutil.copy2(binary, self.binary)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        shutil.rmtree(self.path)


@dataclasses.dataclass
class HookRun:
    stdout: bytes
    stderr: bytes
    returncode: int
    elapsed: float  # seconds from just before the spawn to the process's exit


# Sits between the caller and promptlink so that promptlink has a nearer ancestor; it waits
# for one byte on a pipe so that the caller can write that ancestor's descriptor first.
_RELAY = "import os,subprocess,sys; os.read(int(sys.argv[1]), 1); sys.exit(subprocess.call(sys.argv[2:]))"


def run_hook(argv, event, *, env=None, stdin_open=False, stdout_closed=False, relay=None,
             timeout=10):
    """Runs one hook process the way the agent host does and collects what it wrote.

    KORVO_PRODUCT_ID is taken from `env` only. `stdin_open` writes the event but never closes
    stdin; `stdout_closed` gives the process a pipe whose reader is already gone; `relay`,
    when given, is called with the pid of an intermediate parent before promptlink starts.
    """
    environment = {k: v for k, v in os.environ.items() if k != "KORVO_PRODUCT_ID"}
    environment.update(env or {})
    pipes = []
    stdin = stdout = subprocess.PIPE
    if stdin_open:
        stdin_r, stdin_w = os.pipe()
        os.write(stdin_w, event)
        stdin, pipes = stdin_r, pipes + [stdin_r, stdin_w]
    if stdout_closed:
        stdout_r, stdout = os.pipe()
        os.close(stdout_r)
        pipes.append(stdout)
    go_r = go_w = None
    if relay:
        go_r, go_w = os.pipe()
        pipes += [go_r, go_w]
        argv = [sys.executable, "-c", _RELAY, str(go_r)] + list(argv)
    start = time.monotonic()
    try:
        proc = subprocess.Popen(argv, stdin=stdin, stdout=stdout, stderr=subprocess.PIPE,
                                env=environment, pass_fds=[go_r] if relay else [])
        with proc:
            try:
                if relay:
                    relay(proc.pid)
                    os.write(go_w, b"x")
                out, err = proc.communicate(None if stdin_open else event, timeout=timeout)
            except BaseException:
                proc.kill()
                raise
        return HookRun(out or b"", err, proc.returncode, time.monotonic() - start)
    finally:
        for fd in pipes:
            os.close(fd)


def walkthrough(binary):
    """One round trip against `binary`, narrated. Returns the exit status (0: as expected)."""
    context = "Open tickets: #12 \"login\" flow\nowner: é/ß"
    event = hook_event(session_id="walkthrough-1", prompt="What is open?")
    with PluginRoot(binary) as root, HostApp(root.path, context=context) as host:
        print("promptlink walkthrough")
        print("  binary:      %s (copied to %s)" % (binary, root.binary))
        print("  endpoint:    %s (host pid %d)" % (host.descriptor_path, host.pid))
        print("  socket:      %s" % host.socket_path)
        print("event on stdin:\n  %s" % event.decode())
        run = run_hook([root.binary], event)
        exchanges = host.exchanges()
        for exchange in exchanges:
            print("host received:\n  %s" % exchange.request.decode(errors="replace").rstrip("\n"))
            print("  check: %s" % ("; ".join(exchange.problems) or "ok (canonical, keys, hostPid, proof)"))
            if exchange.response is not None:
                print("host answered:\n  %s" % exchange.response.decode().rstrip("\n"))
        if not exchanges:
            print("host received: no connection")
        print("promptlink answered (exit %d, %.0f ms):\n  %s" % (
            run.returncode, run.elapsed * 1000, run.stdout.decode(errors="replace").rstrip("\n")))
        if run.stderr:
            print("promptlink stderr:\n%s" % run.stderr.decode(errors="replace"))
        ok = (run.stdout == hook_output(context) and run.returncode == 0 and not run.stderr
              and len(exchanges) == 1 and not exchanges[0].problems)
        print("result: %s" % ("ok" if ok else "UNEXPECTED"))
        return 0 if ok else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--walkthrough", metavar="PROMPTLINK", required=True,
                        help="run one narrated round trip against this promptlink binary")
    return walkthrough(os.path.abspath(parser.parse_args().walkthrough))


if __name__ == "__main__":
    sys.exit(main())
