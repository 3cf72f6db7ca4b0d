#!/usr/bin/env python3
"""The command lines of the READMEs work as written from the repository root.

Every README.md of the tree is read: each line of an indented code block
(a trailing backslash joins the next), and each inline code span that
starts with `build/` or `./` and holds arguments. Each runs with bash in a
copy of the repository root as `./run.sh` leaves it: the sources linked,
`build/tools` linked to this build's tools, `build/demo` and `docs` copied
(examples write there); and must exit with status 0. Lines that cannot run
here are named in SKIPPED below with the reason, so that a new command line
runs unless it is given one.

    readme_commands_test.py SOURCE-DIR BUILD-DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

# What is not run, and why.
SKIPPED = [
    (r'^\./run\.sh', 'builds this tree and starts the station in a terminal'),
    (r'^\./test\.sh', 'the test suite itself'),
    (r'^(CC=clang .*)?cmake (--preset|--build|-S)', 'builds a tree'),
    (r'^build-fuzz/', 'needs the clang fuzzing build'),
    (r'^sudo ', 'changes the system; the package test unpacks the package instead'),
    (r'^station( |$)', 'the installed command; the package test runs it from the unpacked package'),
    (r'^# ', 'a comment'),
    (r'\b(ARCHIVE-DIR|SOURCE-DIR|OUT-DIR|CRITERION|DIR|FILE)\b', 'a synopsis: its capitals stand for arguments'),
]

INLINE = re.compile(r'`((?:build/|\./)[^`]* [^`]*)`')


def readmes(source):
    for top, dirs, files in os.walk(source):
        dirs[:] = sorted(d for d in dirs if not d.startswith(('build', '.')))
        if 'README.md' in files:
            yield os.path.join(top, 'README.md')


def command_lines(path):
    """(line number, command) of the README at path."""
    lines = open(path, encoding='utf-8').read().split('\n')
    found = []
    fenced = False
    previous_blank = True
    in_block = False
    pending = None
    for number, line in enumerate(lines, 1):
        if line.startswith('```'):
            fenced = not fenced
            continue
        if fenced:
            continue
        if line.startswith('    ') and (previous_blank or in_block) and line.strip():
            in_block = True
            text = line.strip()
            if pending:
                pending = (pending[0], pending[1] + ' ' + text.rstrip('\\').strip())
            else:
                pending = (number, text.rstrip('\\').strip())
            if not text.endswith('\\'):
                found.append(pending)
                pending = None
        else:
            in_block = in_block and not line.strip() == '' and line.startswith('    ')
            if not line.startswith('    '):
                for m in INLINE.finditer(line):
                    found.append((number, m.group(1)))
        previous_blank = not line.strip()
    return found


def skipped(command):
    for pattern, why in SKIPPED:
        if re.search(pattern, command):
            return why
    return None


def sandbox(source, build, root):
    """A copy of the repository root as ./run.sh leaves it."""
    for name in os.listdir(source):
        if name in ('build', 'docs') or name.startswith(('build-', '.git')):
            continue
        os.symlink(os.path.join(source, name), os.path.join(root, name))
    shutil.copytree(os.path.join(source, 'docs'), os.path.join(root, 'docs'))
    os.makedirs(os.path.join(root, 'build'))
    os.symlink(os.path.join(build, 'tools'), os.path.join(root, 'build', 'tools'))
    shutil.copytree(os.path.join(build, 'demo'), os.path.join(root, 'build', 'demo'), symlinks=True)
    os.makedirs(os.path.join(root, 'tmp'))


def main():
    source, build = (os.path.abspath(a) for a in sys.argv[1:3])
    failures, ran = [], 0
    with tempfile.TemporaryDirectory(prefix='station-readme-') as root:
        sandbox(source, build, root)
        env = dict(os.environ, TMPDIR=os.path.join(root, 'tmp'))
        env.pop('STATION_ARCHIVE', None)
        for readme in readmes(source):
            where = os.path.relpath(readme, source)
            for number, command in command_lines(readme):
                why = skipped(command)
                if why:
                    print(f'{where}:{number}: not run ({why}): {command}')
                    continue
                ran += 1
                r = subprocess.run(['bash', '-c', command], cwd=root, env=env, stdin=subprocess.DEVNULL,
                                   capture_output=True, timeout=300)
                if r.returncode != 0:
                    failures.append(f'{where}:{number}: exit status {r.returncode}: {command}\n'
                                    + r.stderr.decode('utf-8', 'replace'))
                else:
                    print(f'{where}:{number}: ok: {command}')
    for f in failures:
        print('FAILED ' + f)
    if ran == 0:
        print('no command line found in any README')
        return 1
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
