#!/usr/bin/env python3
"""Writes CODE-MAP.md: one line per source file saying what it is for.

The line is the file's opening comment (its first sentence): every file
begins with one, a comment on its first line (after a #! line). Run it after
adding or renaming files:
    python3 scripts/code_map.py [--root DIR] [--check]
With --check it writes nothing and fails when CODE-MAP.md is not what it
would write, or when a file does not begin with an opening comment
(./test.sh runs it so).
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


def opening_comment(path, root=ROOT):
    """The first sentence of the file's opening comment, or None when the file
    does not begin with one: for C++ and window sources a // block on the
    first line; for Python, shell and CMake files a # block or a docstring
    after an optional #! line."""
    try:
        lines = open(os.path.join(root, path), encoding='utf-8', errors='replace').read().split('\n')
    except OSError:
        return None
    slashes = path.endswith(('.h', '.cpp', '.wnd'))
    if lines and not slashes and lines[0].startswith('#!'):
        lines = lines[1:]
    text = []
    if not slashes and lines and lines[0].strip().startswith('"""'):
        first = lines[0].strip()[3:]
        for line in [first] + lines[1:]:
            s = line.strip()
            end = s.endswith('"""')
            s = s[:-3].strip() if end else s
            if not s and text:
                break
            if s:
                text.append(s)
            if end:
                break
    else:
        marker = '//' if slashes else '#'
        for line in lines:
            s = line.strip()
            if not s.startswith(marker) or (marker == '#' and s.startswith('#!')):
                break
            s = s.lstrip('/#').strip()
            if not s:
                if text:
                    break
                continue
            text.append(s)
    if not text:
        return None
    joined = ' '.join(text)
    first = re.split(r'(?<=[.])\s', joined, maxsplit=1)[0]
    return first.rstrip(':;')


def code_map(root=ROOT):
    files = subprocess.run(['git', 'ls-files', '--cached', '--others', '--exclude-standard'], cwd=root, capture_output=True, text=True).stdout.split()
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
            desc = opening_comment(f, root)
            if desc is None:
                missing.append(f)
            lines.append(f'- `{f}`: {desc or ""}'.rstrip(': '))
        lines.append('')
    return '\n'.join(lines), missing


def main():
    args = sys.argv[1:]
    root = ROOT
    if '--root' in args and args.index('--root') + 1 < len(args):
        root = os.path.abspath(args[args.index('--root') + 1])
    text, missing = code_map(root)
    path = os.path.join(root, 'CODE-MAP.md')
    if '--check' not in args:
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
