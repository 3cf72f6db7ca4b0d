#!/usr/bin/env python3
"""The code map on small trees of its own: each file's line is the first
sentence of the comment it begins with, and the check refuses a file that
does not begin with one."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'code_map.py')


def run(root, *args):
    r = subprocess.run([sys.executable, SCRIPT, '--root', root, *args], capture_output=True, text=True)
    return r.returncode, r.stdout


class CodeMap(unittest.TestCase):
    def tree(self, files):
        root = tempfile.mkdtemp()
        self.addCleanup(subprocess.run, ['rm', '-rf', root])
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), 'w') as f:
                f.write(text)
        subprocess.run(['git', 'init', '-q', root], check=True)
        return root

    GOOD = {
        'low/a.h': '// A header: what it holds.\n// More of it.\n#pragma once\n',
        'low/a.cpp': '// Its source, on two\n// lines. Then another sentence.\n#include "low/a.h"\n',
        'tools/t.py': '#!/usr/bin/env python3\n"""A tool whose docstring runs\nover two lines. And on."""\nimport os\n',
        'tools/s.sh': '#!/bin/sh\n# A script.\nset -e\n',
        'data/w.wnd': '// A window.\n<W0,0,3,3>\n',
    }

    def test_each_line_is_the_first_sentence_of_the_opening_comment(self):
        root = self.tree(self.GOOD)
        self.assertEqual(run(root)[0], 0)
        with open(os.path.join(root, 'CODE-MAP.md')) as f:
            text = f.read()
        for line in ['- `low/a.h`: A header: what it holds.',
                     '- `low/a.cpp`: Its source, on two lines.',
                     '- `tools/t.py`: A tool whose docstring runs over two lines.',
                     '- `tools/s.sh`: A script.',
                     '- `data/w.wnd`: A window.']:
            self.assertIn(line, text)
        self.assertEqual(run(root, '--check'), (0, ''))

    def test_a_file_that_does_not_begin_with_a_comment_is_refused(self):
        cases = [
            ('low/a.cpp', '#include "low/a.h"\n// A comment too late.\n'),
            ('low/b.h', '#pragma once\n// Not first either.\n'),
            ('tools/t.py', '#!/usr/bin/env python3\nimport os\n"""Too late."""\n'),
            ('tools/s.sh', 'set -e\n# Too late.\n'),
        ]
        for path, text in cases:
            with self.subTest(path=path):
                root = self.tree(dict(self.GOOD, **{path: text}))
                run(root)
                code, out = run(root, '--check')
                self.assertEqual(code, 1, out)
                self.assertIn(path + ': no opening comment', out)

    def test_a_map_that_is_not_current_fails_the_check(self):
        root = self.tree(self.GOOD)
        run(root)
        with open(os.path.join(root, 'low/a.h'), 'w') as f:
            f.write('// Another header now.\n#pragma once\n')
        code, out = run(root, '--check')
        self.assertEqual(code, 1)
        self.assertIn('CODE-MAP.md is not current', out)


if __name__ == '__main__':
    unittest.main()
