#!/usr/bin/env python3
"""Runs the layer check on a copy of src/ with one fault put in, and on the copy as it stands."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CHECK = os.path.join(ROOT, "scripts", "check-layers.py")


def append(path, text):
    def change(root):
        with open(os.path.join(root, path), "a", encoding="utf-8") as f:
            f.write(text)
    return change


def drop_line(path, line):
    def change(root):
        full = os.path.join(root, path)
        with open(full, encoding="utf-8") as f:
            lines = [l for l in f if l.strip() != line]
        with open(full, "w", encoding="utf-8") as f:
            f.writelines(lines)
    return change


def add_file(path, text):
    def change(root):
        os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
        with open(os.path.join(root, path), "w", encoding="utf-8") as f:
            f.write(text)
    return change


class LayerCheck(unittest.TestCase):
    def run_check(self, change=None):
        with tempfile.TemporaryDirectory() as root:
            shutil.copytree(os.path.join(ROOT, "src"), os.path.join(root, "src"))
            if change:
                change(root)
            done = subprocess.run([sys.executable, CHECK, "--root", root], capture_output=True, text=True,
                                  timeout=300)
            return done.returncode, done.stdout

    def test_the_tree_as_it_stands_passes(self):
        code, out = self.run_check()
        self.assertEqual(code, 0, out)

    def test_each_fault_fails_and_is_named(self):
        cases = [
            ("an upward include",
             append("src/world/run/Run_Step.cpp", '#include "shell/Window_Main.h"\n'),
             'src/world/run/Run_Step.cpp:'),
            ("an upward include from a header",
             append("src/library/DS_Map.h", '  #  include "world/run/Run_Global.h"\n'),
             'includes "world/run/Run_Global.h": world stands above library'),
            ("a folder without a floor",
             add_file("src/extra/Extra_Main.cpp", '#include "core/Console_Log.h"\n'),
             "src/extra/: the folder stands on no floor"),
            ("an exception nothing needs",
             drop_line("src/world/motion/Motion_Grid.cpp", '#include "graphics/device/Colour_Draw.h"'),
             "src/world/motion/Motion_Grid.cpp -> graphics/device/Colour_Draw.h"),
        ]
        for label, change, expected in cases:
            with self.subTest(label):
                code, out = self.run_check(change)
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)

    def test_an_exception_covers_only_its_own_include(self):
        code, out = self.run_check(append("src/world/rooms/Room_Draw.cpp", '#include "shell/Window_Main.h"\n'))
        self.assertEqual(code, 1, out)
        self.assertIn('src/world/rooms/Room_Draw.cpp:', out)
        self.assertIn('includes "shell/Window_Main.h": shell stands above world', out)


if __name__ == "__main__":
    unittest.main()
