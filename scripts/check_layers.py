#!/usr/bin/env python3
"""The layer rule of the house, checked from the includes.

The rooms and their layers are read from the architecture table of
README.md (rows "| N | `room/` ... |"). A room may stand inside another
(`search/scan/`): a file belongs to the innermost room whose folder holds
it. A file of a room may include files of its own room and of rooms on its
layer or below; tools, tests, benchmarks and fuzz targets stand above every
room. Fails (exit 1) on an include that runs upward, and on a circle of
files that include each other, a header and its source counting as one.

    scripts/check_layers.py [--root DIR]
"""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
ROW = re.compile(r'^\|\s*(\d+)\s*\|(.*?)\|', re.M)
ROOM = re.compile(r'`([a-z_]+(?:/[a-z_]+)*)/')
SOURCE_ENDINGS = ('.cpp', '.h')
SKIPPED = {'build', '.git'}


def read_layers(root):
    with open(os.path.join(root, 'README.md'), encoding='utf-8') as f:
        text = f.read()
    layers = {}
    for number, rooms in ROW.findall(text):
        for room in ROOM.findall(rooms):
            layers[room] = int(number)
    if not layers:
        sys.exit('check_layers: no layer table found in README.md')
    return layers


def source_files(root):
    for top, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIPPED and not d.startswith('build'))
        for name in sorted(files):
            if name.endswith(SOURCE_ENDINGS):
                yield os.path.relpath(os.path.join(top, name), root)


def room_of(path, layers):
    """The innermost room that holds the file, else its top folder."""
    parts = path.replace(os.sep, '/').split('/')[:-1]
    for n in range(len(parts), 0, -1):
        room = '/'.join(parts[:n])
        if room in layers:
            return room
    return parts[0] if parts else ''


def module(path):
    return os.path.splitext(path)[0]


def find_circles(edges):
    """Strongly connected components of more than one module (Tarjan)."""
    index, low, stack, on_stack, circles = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(edges.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            part = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                part.append(w)
                if w == v:
                    break
            if len(part) > 1:
                circles.append(sorted(part))

    sys.setrecursionlimit(10000)
    for v in sorted(edges):
        if v not in index:
            visit(v)
    return circles


def check(root):
    layers = read_layers(root)
    problems = []
    edges = {}
    files = set(source_files(root))
    for path in sorted(files):
        room = room_of(path, layers)
        with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
            text = f.read()
        for target in INCLUDE.findall(text):
            if target not in files:
                continue  # a system header or one found by another path
            # A source's include of a header that has no source of its own
            # (a room's internal header) is no dependence of one unit on
            # another, so it closes no circle; headers' includes always count.
            header_only = module(target) + '.cpp' not in files
            if module(target) != module(path) and not (path.endswith('.cpp') and header_only):
                edges.setdefault(module(path), set()).add(module(target))
            to_room = room_of(target, layers)
            if room in layers and to_room in layers and layers[to_room] > layers[room]:
                problems.append(f'{path}: includes {target}, which lies above it '
                                f'({room}/ is on layer {layers[room]}, {to_room}/ on {layers[to_room]})')
            if room in layers and to_room not in layers and to_room in {'tools', 'tests', 'bench', 'fuzz'}:
                problems.append(f'{path}: includes {target}, from {to_room}/, which stands above every room')
    for circle in find_circles(edges):
        problems.append('files that include each other in a circle: ' + ', '.join(circle))
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--root', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
    args = parser.parse_args()
    problems = check(os.path.abspath(args.root))
    for p in problems:
        print(p)
    if problems:
        print(f'check_layers: {len(problems)} problem(s)')
        return 1
    print('check_layers: every include runs down the layers, and none in a circle')
    return 0


if __name__ == '__main__':
    sys.exit(main())
