#!/usr/bin/env python3
"""Writes CODE-MAP.md: one line per source file saying what it is for.

The line is the file's opening comment (its first sentence); a .cpp file
without one takes its header's. Run it after adding or renaming files:
    python3 scripts/code_map.py
With --check it writes nothing and fails when CODE-MAP.md is not what it
would write, or when a source file has no opening comment (./test.sh runs
it so).
"""
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
KINDS = re.compile(r'\.(h|cpp|py|sh|wnd)$')
SECTIONS = [
    ('charset/', 'Character set'), ('platform/', 'Platform'), ('screen/', 'Screen'),
    ('lineedit/', 'Field editors'), ('window/', 'Windows'), ('common/', 'Common services'),
    ('store/', 'Store'), ('archive/', 'Archive formats'), ('textedit/', 'Text editor'),
    ('picker/', 'Code-table picker'), ('docview/', 'Document display'),
    ('search/scan/', 'Data-file scan'), ('search/', 'Search engine'), ('answers/', 'Answers'),
    ('screens/', 'Screens'), ('station/', 'Station'),
    ('tools/', 'Tools'), ('data/', 'Data'), ('bench/', 'Benchmarks'), ('fuzz/', 'Fuzz targets'),
    ('tests/', 'Tests'), ('scripts/', 'Scripts'), ('', 'Top level'),
]


def opening_comment(path):
    try:
        lines = open(os.path.join(ROOT, path), encoding='utf-8', errors='replace').read().split('\n')
    except OSError:
        return None
    text = []
    for line in lines[:20]:
        s = line.strip()
        if s.startswith('#!') or s.startswith('#include') or s.startswith('#pragma'):
            if text:
                break
            continue
        if s.startswith('"""'):
            s = s.strip('"')
        # In C++ a '#' line is the preprocessor's, never a comment.
        marker = r'//+' if path.endswith(('.h', '.cpp')) else r'//+|#+'
        m = re.match(r'^(' + marker + r')\s?(.*)$', s)
        if m and not s.startswith('#include'):
            if m.group(2).strip():
                text.append(m.group(2).strip())
            elif text:
                break
        elif s and text:
            break
        elif s and not text and path.endswith(('.h', '.cpp')) and not s.startswith('#'):
            break  # code before any comment: the file has none
        elif s and not text and path.endswith('.py'):
            text.append(s)
            break
    if not text:
        return None
    joined = ' '.join(text)
    first = re.split(r'(?<=[.])\s', joined, maxsplit=1)[0]
    return first.rstrip(':;')


def code_map():
    files = subprocess.run(['git', 'ls-files', '--cached', '--others', '--exclude-standard'], cwd=ROOT, capture_output=True, text=True).stdout.split()
    files = [f for f in sorted(set(files)) if KINDS.search(f) or os.path.basename(f) == 'CMakeLists.txt' and f.count('/') == 0]
    lines = ['# Code map', '',
             'One line per source file, from its opening comment (made by `scripts/code_map.py`).', '']
    done = set()
    missing = []
    for prefix, title in SECTIONS:
        group = [f for f in files if f.startswith(prefix) and f not in done]
        if not group:
            continue
        lines += [f'## {title}', '']
        for f in sorted(group):
            done.add(f)
            desc = opening_comment(f)
            if desc is None and f.endswith('.cpp'):
                desc = opening_comment(f[:-4] + '.h')
            if desc is None and f.endswith(('.h', '.cpp')):
                missing.append(f)
            lines.append(f'- `{f}`: {desc or ""}'.rstrip(': '))
        lines.append('')
    return '\n'.join(lines), missing


def main():
    text, missing = code_map()
    path = os.path.join(ROOT, 'CODE-MAP.md')
    if '--check' not in sys.argv[1:]:
        with open(path, 'w', encoding='utf-8') as out:
            out.write(text)
        return 0
    problems = [f'{f}: no opening comment saying what the file is for' for f in missing]
    with open(path, encoding='utf-8') as f:
        if f.read() != text:
            problems.append('CODE-MAP.md is not current: run python3 scripts/code_map.py')
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
