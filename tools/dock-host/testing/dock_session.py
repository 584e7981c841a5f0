#!/usr/bin/python3
"""An application bundle with the Dock tile plug-in and the icon projection publisher in
it, the Dock stand-in running on that bundle, and what the tile showed.

Used by the end-to-end test and the walkthrough; standard library only. Every process runs
with its runtime, config and home folders inside one temporary folder.

CLI: dock_session.py --walkthrough APP_BIN --dock-host DOCK_HOST
"""

import argparse
import json
import os
import plistlib
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

PLUGIN_NAME = "KorvoDockTilePlugin.docktileplugin"
PUBLISHER_NAME = "KorvoApplicationIconPreferenceHelper"
LINE_TIMEOUT_S = 20  # only stops a run whose line never comes; sanitizer builds are slow


# --- PNG, 8-bit RGBA, as far as the tests need it ---------------------------------------

def write_png(path, width, height, pixel):
    """Writes a non-interlaced 8-bit RGBA PNG whose pixel (x, y) is pixel(x, y); replaces
    the file in one step, so that a reader sees the old picture or the new one."""
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
    partial = path + ".partial"
    with open(partial, "wb") as f:
        f.write(data)
    os.replace(partial, path)


def solid(colour):
    return lambda x, y: colour


def read_png(path):
    """(width, height, pixel) of an 8-bit RGBA non-interlaced PNG; pixel(x, y) is a tuple."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s: not a PNG" % path)
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour_type, _, _, interlace = header
    if (depth, colour_type, interlace) != (8, 6, 0):
        raise ValueError("%s: not 8-bit RGBA without interlace" % path)
    raw, stride = zlib.decompress(idat), width * 4
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = row[i - 4] if i >= 4 else 0
            up = previous[i]
            up_left = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                row[i] = (row[i] + left) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + up) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                row[i] = (row[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else up_left)) & 0xFF
        rows.append(row)
        previous = row
    return width, height, lambda x, y: tuple(rows[y][x * 4:x * 4 + 4])


# --- the user's folders, the application bundle, the publisher ---------------------------

def isolated_environment(root):
    """The environment with the runtime, config and home folders inside root."""
    env = dict(os.environ)
    for name, folder in (("XDG_RUNTIME_DIR", "run"), ("XDG_CONFIG_HOME", "config"), ("HOME", "home")):
        path = os.path.join(root, folder)
        os.makedirs(path, mode=0o700, exist_ok=True)
        env[name] = path
    return env


class AppBundle:
    """Korvo.app under root as the app's packager lays it out: the app's bin folder (the
    publisher with every library of ours beside it) in Contents/Resources/bin, the plug-in
    bundle in Contents/PlugIns, the icons in Contents/Resources/application-icons."""

    def __init__(self, root, app_bin, plugin_bundle, env):
        self.path = os.path.join(root, "Korvo.app")
        contents = os.path.join(self.path, "Contents")
        self.env = env
        self.icons = os.path.join(contents, "Resources", "application-icons")
        self.plugin = os.path.join(contents, "PlugIns", PLUGIN_NAME)
        bin_folder = os.path.join(contents, "Resources", "bin")
        self.publisher = os.path.join(bin_folder, PUBLISHER_NAME)
        os.makedirs(self.icons)
        shutil.copytree(app_bin, bin_folder, symlinks=True,
                        ignore=shutil.ignore_patterns(PLUGIN_NAME, "*.node"))
        shutil.copytree(plugin_bundle, self.plugin)
        with open(os.path.join(self.plugin, "Contents", "Info.plist"), "rb") as f:
            self.application_id = plistlib.load(f)["KorvoHostApplicationIdentifier"]

    def icon(self, name, width, height, pixel):
        path = os.path.join(self.icons, name + ".png")
        write_png(path, width, height, pixel)
        return path

    def publish(self, projection, token):
        """Runs the publisher as the host app does; projection is a dict (sent as JSON)."""
        return subprocess.run([self.publisher, self.application_id, json.dumps(projection), token],
                              env=self.env, capture_output=True, timeout=60)

    def sky_light_calls(self):
        try:
            with open(os.path.join(self.env["XDG_RUNTIME_DIR"], "korvo-sky-light", "icon-appearance-calls")) as f:
                return f.read().split()
        except FileNotFoundError:
            return []


def projection(icon_id, appearance, theme_mode, effective_appearance):
    return {"iconId": icon_id, "appearance": appearance, "themeMode": theme_mode,
            "effectiveAppearance": effective_appearance}


# --- the Dock stand-in --------------------------------------------------------------------

class DockHost:
    """dock-host on the bundle's plug-in, talked to line by line."""

    def __init__(self, binary, app, out, appearance, plugin=None):
        """plugin: the path handed over for the bundle's plug-in, when not its plain path."""
        self.process = subprocess.Popen([binary, "--appearance", appearance, out, plugin or app.plugin],
                                        env=app.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
        self._buffer = b""

    def line(self):
        """The next line it prints, waiting at most LINE_TIMEOUT_S."""
        deadline = time.monotonic() + LINE_TIMEOUT_S
        while b"\n" not in self._buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.process.stdout], [], [], left)[0]:
                raise TimeoutError("dock-host printed no line within %ss" % LINE_TIMEOUT_S)
            chunk = os.read(self.process.stdout.fileno(), 4096)
            if not chunk:
                raise EOFError("dock-host ended: %s" % self.process.stderr.read().decode(errors="replace"))
            self._buffer += chunk
        line, self._buffer = self._buffer.split(b"\n", 1)
        return line.decode()

    def expect(self, word):
        """The next line, which must begin with word; answers its remaining fields."""
        line = self.line()
        fields = line.split(" ", 2)
        if fields[0] != word:
            raise AssertionError("expected a %r line from dock-host, got %r" % (word, line))
        return fields[1:]

    def displayed(self):
        """Waits for the next display; answers (sequence number, PNG path)."""
        seq, path = self.expect("displayed")
        return int(seq), path

    def send(self, command):
        self.process.stdin.write(command.encode() + b"\n")
        self.process.stdin.flush()

    def quit(self):
        self.send("quit")
        self.expect("ok")
        self.process.stdin.close()
        return self.process.wait(timeout=60)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            stream.close()


# --- walkthrough ----------------------------------------------------------------------------

# The colours of the classic icons, one each for the dark and the light look.
DARK = (20, 30, 90, 255)
LIGHT = (250, 220, 60, 255)


def walkthrough(app_bin, dock_host):
    root = tempfile.mkdtemp(prefix="korvo-dock-walkthrough-")
    env = isolated_environment(root)
    app = AppBundle(root, app_bin, os.path.join(app_bin, PLUGIN_NAME), env)
    app.icon("classic-dark", 128, 128, solid(DARK))
    app.icon("classic-light", 128, 128, solid(LIGHT))
    out = os.path.join(root, "tile")
    os.mkdir(out)
    print("Dock tile walkthrough in %s (the tile's pictures stay there)" % root)
    print("application %s, plug-in %s" % (app.application_id, app.plugin))
    dock = DockHost(dock_host, app, out, "dark")
    try:
        dock.expect("ready")
        print("the Dock shows the plug-in's tile, in dark mode; nothing stored yet, nothing drawn")
        steps = [("the host app publishes a dark projection", projection("classic", "dark", "manual", "dark"), None),
                 ("the host app publishes a light projection", projection("classic", "light", "manual", "light"), None),
                 ("the host app publishes a projection that follows the Dock",
                  projection("classic", "follow-app", "auto", "light"), None),
                 ("the Dock switches to light mode", None, "appearance light")]
        for token, (what, record, command) in enumerate(steps, start=1):
            if record is not None:
                run = app.publish(record, "token-%d" % token)
                print("%s: publisher exit status %d" % (what, run.returncode))
            else:
                dock.send(command)
                print(what)
            seq, path = dock.displayed()
            width, height, pixel = read_png(path)
            print("  tile display %d: %s (%dx%d, centre pixel %s)" % (seq, path, width, height,
                                                                     pixel(width // 2, height // 2)))
            if command is not None:
                dock.expect("ok")
        print("system icon appearance calls: %s" % " ".join(app.sky_light_calls()))
        print("dock-host exit status %d" % dock.quit())
    finally:
        dock.kill()
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--walkthrough", metavar="APP_BIN", required=True,
                        help="shows the Dock tile following published projections, with the "
                             "publisher and plug-in installed in APP_BIN")
    parser.add_argument("--dock-host", required=True, help="the Dock stand-in")
    args = parser.parse_args()
    return walkthrough(os.path.abspath(args.walkthrough), os.path.abspath(args.dock_host))


if __name__ == "__main__":
    sys.exit(main())
