#!/usr/bin/python3
"""Self-test of check-layers.py on small planted trees.

  scripts/check-layers-test.py        (exit status 0 when every case holds)
"""

import importlib.util
import io
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "check-layers.py")

spec = importlib.util.spec_from_file_location("check_layers", SCRIPT)
check_layers = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_layers)

# A tree that keeps to the layers: core <- state <- links <- window <- main,
# with librds inside the core, includes from outside the tree, and a module
# that includes its own header.
CLEAN = {
    "librds/librds.h": '#include "librds/group.h"\n',
    "librds/group.h": "",
    "librds/group.cpp": '#include "librds/librds.h"\n#include "librds/group.h"\n',
    "rds-utils.h": '#include "librds/string.h"\n',
    "librds/string.h": "",
    "tuner.h": "#include <glib.h>\n",
    "tuner.cpp": '#include "tuner.h"\n#include "librds/librds.h"\n',
    "tuner-callbacks.cpp": '#include "tuner.h"\n#include "rds-utils.h"\n',
    "conf.h": "",
    "conf.cpp": '#include "conf.h"\n#include "dialog-run.h"\n',
    "ui.h": "",
    "ui.cpp": '#include "ui.h"\n#include "conf.h"\n#include "tuner.h"\n',
    "scan.h": "",
    "scan.cpp": '#include "scan.h"\n#include "ui.h"\n',
    "main.cpp": ' #  include "ui.h"\n#include "scan.h"\n',
}


def tree(files):
    root = tempfile.TemporaryDirectory()
    for name, text in files.items():
        path = os.path.join(root.name, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    return root


def planted(**changes):
    files = dict(CLEAN)
    for name, text in changes.items():
        name = name.replace("_cpp", ".cpp").replace("_h", ".h") \
            .replace("_", "-")
        files[name] = files.get(name, "") + text
    return files


class CheckLayers(unittest.TestCase):
    def run_check(self, files, show_all=False):
        with tree(files) as root:
            out = io.StringIO()
            status = check_layers.check(root, show_all, out)
            return status, out.getvalue()

    def test_faults(self):
        # (what, tree, exit status, lines that must appear, texts that must not)
        cases = [
            ("clean", CLEAN, 0,
             ["0 core      librds rds-utils tuner",
              "2 state     tuner-callbacks",
              "6 main      main",
              "0 up a layer, 0 cycle(s)"],
             ["up:", "cycle:", "table:"]),
            ("upward include", planted(tuner_cpp='#include "conf.h"\n'), 1,
             ["up: tuner (core) includes conf (config)  [tuner.cpp:3]",
              "1 up a layer, 0 cycle(s)"],
             ["cycle:"]),
            ("upward from a header", planted(tuner_h='#include "ui.h"\n'), 1,
             ["up: tuner (core) includes ui (window)  [tuner.h:2]"],
             []),
            ("upward from librds, named from the root",
             {**CLEAN, "librds/group.cpp": '#include "ui.h"\n'}, 1,
             ["up: librds (core) includes ui (window)  [librds/group.cpp:1]"],
             []),
            ("cycle in one layer", planted(ui_cpp='#include "scan.h"\n'), 1,
             ["cycle: 2 modules: scan ui", "e.g. scan -> ui -> scan",
              "0 up a layer, 1 cycle(s) (2 includes inside them)"],
             ["up:"]),
            ("cycle round three layers",
             planted(tuner_cpp='#include "tuner-callbacks.h"\n',
                     tuner_callbacks_h="",
                     log_h="",
                     log_cpp='#include "tuner.h"\n',
                     tuner_callbacks_cpp='#include "log.h"\n'), 1,
             ["cycle: 3 modules: log tuner tuner-callbacks",
              "up: tuner (core) includes tuner-callbacks (state)",
              "up: tuner-callbacks (state) includes log (links)"],
             []),
            ("module without a layer",
             planted(**{"gadget_cpp": '#include "ui.h"\n'}), 1,
             ["table: gadget has no layer", "1 not in the table"],
             []),
        ]
        for what, files, status, present, absent in cases:
            with self.subTest(what):
                got, out = self.run_check(files)
                self.assertEqual(got, status, out)
                for text in present:
                    self.assertIn(text, out)
                for text in absent:
                    self.assertNotIn(text, out)

    def test_all_lists_every_offending_include(self):
        files = planted(tuner_cpp='#include "conf.h"\n#include "conf.h"\n',
                        ui_cpp='#include "scan.h"\n')
        status, out = self.run_check(files, show_all=True)
        self.assertEqual(status, 1)
        self.assertIn('tuner.cpp:3: #include "conf.h"', out)
        self.assertIn('tuner.cpp:4: #include "conf.h"', out)
        self.assertIn("scan -> ui: scan.cpp:2", out)
        self.assertIn("ui -> scan: ui.cpp:4", out)

    def test_command_line(self):
        with tree(planted(tuner_cpp='#include "ui.h"\n')) as bad, \
                tree(CLEAN) as good:
            for args, status in [(["--root", good], 0),
                                 (["--root", bad], 1),
                                 (["--root", bad, "--all"], 1),
                                 (["--root", os.path.join(good, "none")], 2)]:
                with self.subTest(args=args[1:]):
                    run = subprocess.run([sys.executable, SCRIPT] + args,
                                         capture_output=True, text=True)
                    self.assertEqual(run.returncode, status,
                                     run.stdout + run.stderr)


if __name__ == "__main__":
    unittest.main()
