#!/usr/bin/env python3
"""The layer check on small trees of its own: it passes a house whose
includes run down, and names the file of an upward include or the files of a
circle."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'check_layers.py')

README = '''| layer | folder | what |
|---|---|---|
| 1 | `low/` | the bottom |
| 1 | `mid/deep/` | a room inside another, below it |
| 2 | `mid/`, `side/` | two rooms on one layer |
| 3 | `high/` | the top room |
| — | `tools/` | programs |
'''


def run(root):
    r = subprocess.run([sys.executable, SCRIPT, '--root', root], capture_output=True, text=True)
    return r.returncode, r.stdout


class LayerCheck(unittest.TestCase):
    def house(self, files):
        root = tempfile.mkdtemp()
        self.addCleanup(subprocess.run, ['rm', '-rf', root])
        files = dict(files)
        files['README.md'] = README
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), 'w') as f:
                f.write(text)
        return root

    BASE = {
        'low/a.h': '#pragma once\n',
        'low/a.cpp': '#include "low/a.h"\n',
        'mid/b.h': '#pragma once\n#include "low/a.h"\n',
        'mid/b.cpp': '#include "mid/b.h"\n#include <vector>\n',
        'side/s.cpp': '#include "mid/b.h"\n',
        'high/c.cpp': '#include "mid/b.h"\n#include "low/a.h"\n',
        'tools/t.cpp': '#include "high/c.h"\n',
        'high/c.h': '#pragma once\n',
        # A room's internal header, included by the sources it serves.
        'high/parts.h': '#pragma once\n#include "high/c.h"\n',
        # The inner room serves the room around it.
        'mid/deep/d.h': '#pragma once\n#include "low/a.h"\n',
        'mid/b2.cpp': '#include "mid/deep/d.h"\n',
    }

    def test_a_house_whose_includes_run_down_passes(self):
        code, out = run(self.house(self.BASE))
        self.assertEqual(code, 0, out)

    def test_an_upward_include_fails_and_names_the_file(self):
        cases = [
            ('low/a.cpp', '#include "low/a.h"\n#include "mid/b.h"\n', 'low/a.cpp: includes mid/b.h'),
            ('mid/b.h', '#pragma once\n#include "high/c.h"\n', 'mid/b.h: includes high/c.h'),
            ('low/a.h', '#pragma once\n#include "tools/x.h"\n', 'low/a.h: includes tools/x.h'),
            # A file of an inner room belongs to it, not to the room around it.
            ('mid/deep/d.h', '#pragma once\n#include "mid/b.h"\n', 'mid/deep/d.h: includes mid/b.h'),
        ]
        for path, text, message in cases:
            with self.subTest(path=path):
                files = dict(self.BASE, **{path: text, 'tools/x.h': '#pragma once\n'})
                code, out = run(self.house(files))
                self.assertEqual(code, 1, out)
                self.assertIn(message, out)

    def test_units_that_include_each_other_fail(self):
        files = dict(self.BASE)
        files['high/d.h'] = '#pragma once\n'
        files['high/d.cpp'] = '#include "high/d.h"\n#include "high/c.h"\n'
        files['high/c.cpp'] = '#include "high/c.h"\n#include "high/d.h"\n'
        code, out = run(self.house(files))
        self.assertEqual(code, 1, out)
        self.assertIn('circle: high/c, high/d', out)

    def test_the_station_itself_passes(self):
        code, out = run(os.path.join(os.path.dirname(SCRIPT), '..'))
        self.assertEqual(code, 0, out)


if __name__ == '__main__':
    unittest.main()
