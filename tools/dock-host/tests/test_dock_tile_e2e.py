#!/usr/bin/python3
"""The icon projection road end to end: the Dock stand-in hosting the plug-in bundle inside
an application bundle, the publisher run as a separate process, and the tile's pixels.

Usage: test_dock_tile_e2e.py --app-bin BIN --plugin-bundle B --dock-host D
       [unittest options]
"""

import argparse
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testing"))
import dock_session as d  # noqa: E402

BUILT = None  # the parsed paths of what was built

REPLACED = (200, 40, 40, 255)
GREEN = (0, 200, 0, 255)
BLUE = (0, 0, 220, 255)
CLEAR = (0, 0, 0, 0)


class DockTileEndToEndTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="korvo-dock-e2e-")
        self.addCleanup(shutil.rmtree, self.root)
        self.app = d.AppBundle(self.root, BUILT.app_bin, BUILT.plugin_bundle,
                               d.isolated_environment(self.root))
        self.out = os.path.join(self.root, "tile")
        os.mkdir(self.out)

    def start_dock(self, appearance, plugin=None):
        dock = d.DockHost(BUILT.dock_host, self.app, self.out, appearance, plugin)
        self.addCleanup(dock.kill)
        return dock

    def publish(self, record, token):
        run = self.app.publish(record, token)
        self.assertEqual((run.returncode, run.stdout, run.stderr), (0, b"", b""))

    def assert_tile(self, dock, seq, regions):
        """The next display is number seq; regions maps (x0, y0, x1, y1) to the one colour
        every pixel in it has (ends exclusive)."""
        shown, path = dock.displayed()
        self.assertEqual(shown, seq)
        self.assertEqual(path, os.path.join(self.out, "tile-%d.png" % seq))
        width, height, pixel = d.read_png(path)
        self.assertEqual((width, height), (128, 128))
        for (x0, y0, x1, y1), colour in regions.items():
            wrong = [(x, y, pixel(x, y)) for y in range(y0, y1) for x in range(x0, x1) if pixel(x, y) != colour]
            self.assertEqual(wrong[:3], [], "region %s of display %d should be %s" % ((x0, y0, x1, y1), seq, colour))

    def test_tile_follows_published_projections_and_the_dock_appearance(self):
        self.app.icon("classic-dark", 128, 128, d.solid(d.DARK))
        self.app.icon("classic-light", 64, 64, d.solid(d.LIGHT))
        self.app.icon("wide-light", 256, 128, lambda x, y: GREEN if x < 128 else BLUE)
        whole = (0, 0, 128, 128)
        dock = self.start_dock("dark")
        self.assertEqual(dock.line(), "ready", "nothing is drawn before a projection is stored")

        follow = d.projection("classic", "follow-app", "auto", "light")
        self.publish(follow, "t1")
        self.assert_tile(dock, 1, {whole: d.DARK})

        dock.send("appearance light")
        self.assert_tile(dock, 2, {whole: d.LIGHT})  # the 64-pixel icon fills the tile
        self.assertEqual(dock.expect("ok"), ["appearance", "light"])

        # Same name, new picture: the plug-in must read the file again, not a cached image.
        self.app.icon("classic-light", 128, 128, d.solid(REPLACED))
        self.publish(follow, "t1")
        self.assert_tile(dock, 3, {whole: REPLACED})

        self.publish(d.projection("wide", "follow-app", "manual", "light"), "t1")
        self.assert_tile(dock, 4, {(0, 0, 128, 32): CLEAR, (0, 32, 64, 96): GREEN, (64, 32, 128, 96): BLUE,
                                   (0, 96, 128, 128): CLEAR})

        self.assertEqual(self.app.sky_light_calls(), ["fetch", "save"], "one refresh for the one token")
        self.assertEqual(dock.quit(), 0)

    def test_nothing_drawn_keeps_the_last_picture_across_processes(self):
        self.app.icon("classic-dark", 128, 128, d.solid(d.DARK))
        self.app.icon("classic-light", 128, 128, d.solid(d.LIGHT))
        self.publish(d.projection("classic", "pinned", "manual", "dark"), "t1")
        dock = self.start_dock("light")
        self.assert_tile(dock, 1, {(0, 0, 128, 128): d.DARK})
        self.assertEqual(dock.expect("ready"), [])

        for bad in (d.projection("../application-icons/classic", "pinned", "manual", "dark"),
                    d.projection("missing", "pinned", "manual", "dark"),
                    {"iconId": "classic", "appearance": "pinned", "themeMode": "manual"}):
            self.publish(bad, "t1")
        # The next display, whenever the announcements are taken, is the good record's.
        self.publish(d.projection("classic", "pinned", "manual", "light"), "t1")
        self.assert_tile(dock, 2, {(0, 0, 128, 128): d.LIGHT})

    def test_plugin_path_with_dots_finds_the_icons(self):
        self.app.icon("classic-dark", 128, 128, d.solid(d.DARK))
        self.publish(d.projection("classic", "pinned", "manual", "dark"), "t1")
        name = os.path.basename(self.app.plugin)
        dock = self.start_dock("light", os.path.join(self.app.plugin, "..", ".", name))
        self.assert_tile(dock, 1, {(0, 0, 128, 128): d.DARK})
        self.assertEqual(dock.expect("ready"), [])
        self.assertEqual(dock.quit(), 0)


def main():
    global BUILT
    parser = argparse.ArgumentParser()
    for option in ("--app-bin", "--plugin-bundle", "--dock-host"):
        parser.add_argument(option, required=True)
    BUILT, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
