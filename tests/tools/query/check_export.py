#!/usr/bin/env python3
"""An export of the station checked against the demo sources it was built from.

The expected text comes from the sources' forms.txt and documents.txt alone
(read here with a small parser of their own), never from the exporter: each
document of the export must hold exactly the values its source gives, with
the blanks the record keeps and the control characters as each format
writes them, under the names and in the layout the export formats document
(answers/export_formats.h).

    check_export.py SOURCES FORMAT FILE [--form CODE] [--contains WORD]

FORMAT is csv, text or jsonl. With --form every document must be of that
form (csv needs it: its columns are the form's summary columns). With
--contains the documents must be exactly those of the sources (of the form,
with --form) that hold WORD in some value. Prints the document numbers of
the export in its order, one a line; exit status 1 with the differences.
"""
import argparse
import csv
import io
import json
import re
import sys

LATIN_TYPES = {'A', 'N', 'T', 'S', 'M', 'G'}
PERSIAN_DIGITS = str.maketrans('0123456789', '۰۱۲۳۴۵۶۷۸۹')
# What the station's set stores for the letters and digits it has no code
# for (tools/mkarchive/README.md).
FOLDED = str.maketrans('يىئےكةۀھەأإٱؤ٠١٢٣٤٥٦٧٨٩', 'ییییکههههاااو۰۱۲۳۴۵۶۷۸۹')
STRING = r'"((?:[^"\\]|\\.)*)"'


def unescape(s):
    """A source string's text: \\xHH one byte (a control byte of Latin
    text here), \\C the character C."""
    return re.sub(r'\\x([0-9A-Fa-f]{2})|\\(.)',
                  lambda m: chr(int(m.group(1), 16)) if m.group(1) else m.group(2), s)


def read_forms(path):
    forms = {}
    form = None
    for line in open(path, encoding='utf-8'):
        line = line.rstrip('\n')
        if not line.strip() or line.lstrip().startswith('#'):
            continue
        m = re.match(r'form (\d{4})\s*(.*)', line)
        if m:
            form = {'title': '', 'fields': []}
            forms[m.group(1)] = form
            t = re.search(r'title=' + STRING, m.group(2))
            form['title'] = unescape(t.group(1)) if t else ''
            continue
        m = re.match(r'\s+field (\d+)(?:\.(\d+))?\s*(.*)', line)
        if m:
            keys = dict((k, unescape(v1) if v1 or v2 == '' else v2)
                        for k, v1, v2 in re.findall(r'(\w+)=(?:' + STRING + r'|(\S+))', m.group(3)))
            form['fields'].append({
                'field': int(m.group(1)), 'sub': int(m.group(2) or 0), 'type': keys.get('type', ''),
                'occ': int(keys.get('occ', '1')), 'label': keys.get('label', ''),
                'heading': keys.get('heading', ''), 'width': int(keys.get('width', '0')),
                'column': int(keys.get('column', '0'))})
    return forms


def read_documents(path):
    docs = {}
    doc = None
    last = None
    for line in open(path, encoding='utf-8'):
        line = line.rstrip('\n')
        if not line.strip() or line.lstrip().startswith('#'):
            continue
        m = re.match(r'document (\d+) form (\d{4})', line)
        if m:
            doc = {'form': m.group(2), 'values': {}}
            docs[int(m.group(1))] = doc
            continue
        m = re.match(r'\s+(\d+)(?:\.(\d+))?(?:\[(\d+)\])?\s+' + STRING + r'\s*$', line)
        if m:
            last = (int(m.group(1)), int(m.group(2) or 0), int(m.group(3) or 0))
            doc['values'][last] = [unescape(m.group(4))]
            continue
        m = re.match(r'\s+' + STRING + r'\s*$', line)
        if m and last is not None:
            doc['values'][last].append(unescape(m.group(1)))
    return docs


def stored(field, lines):
    """A source value as the station keeps and gives it back: the record
    keeps every blank but those at the padded side of its place (after a
    left-aligned value: A, T, nT; before a right-aligned one). A national
    value is stored in visual order, its lines last to first, so there the
    padded side is the end of its reading order (nA, nN ...), or the start
    of its first line (nT)."""
    t = field['type']
    lines = list(lines)
    if t not in LATIN_TYPES:
        lines = [l.translate(PERSIAN_DIGITS).translate(FOLDED) for l in lines]
    if t in ('A', 'T'):
        lines[-1] = lines[-1].rstrip(' ')
    elif t == 'nT':
        lines[0] = lines[0].lstrip(' ')
    elif t in LATIN_TYPES:
        lines[0] = lines[0].lstrip(' ')
    else:
        lines[0] = lines[0].rstrip(' ')
    return '\n'.join(lines)


def control_pictures(text):
    """Control characters as the text export shows them."""
    return ''.join(c if c == '\n' or (ord(c) >= 0x20 and c != '\x7f')
                   else ('\u2421' if c == '\x7f' else chr(0x2400 + ord(c))) for c in text)


def unique(label, number, what, used):
    name = label or str(number)
    while name in used:
        name += ' (%s %d)' % (what, number)
    used.add(name)
    return name


def names(form):
    """(field, sub) -> the name the exports give it (documented in
    answers/export_formats.h): its label, its number without one, a taken
    label with '(field N)' or '(subfield N)' after it."""
    out = {}
    top = {'document', 'form'}
    for number in sorted({f['field'] for f in field_defs(form)}):
        name = unique(parent_label(form, number), number, 'field', top)
        out[(number, 0)] = name
        inner = {name}
        for f in field_defs(form):
            if f['field'] != number:
                continue
            out[(number, f['sub'])] = name if f['sub'] == 0 else unique(f['label'], f['sub'], 'subfield', inner)
    return out


def field_defs(form):
    return [f for f in form['fields'] if f['type'] != 'L']


def value(form, doc, f, occ):
    v = doc['values'].get((f['field'], f['sub'], occ))
    return stored(f, v) if v else ''


def parent_label(form, number):
    for f in form['fields']:
        if f['field'] == number and f['sub'] == 0:
            return f['label']
    return ''


def expected_text(n, forms, doc):
    form = forms[doc['form']]
    code = doc['form']
    out = ['سند: %d' % n, 'فرم: ' + (code + ' ' + form['title'] if form['title'] else code)]
    fields = field_defs(form)
    named = names(form)
    for number in sorted({f['field'] for f in fields}):
        members = [f for f in fields if f['field'] == number]
        most = max(f['occ'] for f in members)
        for k in range(most):
            for f in members:
                if f['occ'] <= k:
                    continue
                v = value(form, doc, f, k)
                if not v:
                    continue
                if f['sub'] == 0:
                    label = named[(number, 0)] + (' %d' % (k + 1) if most > 1 else '')
                else:
                    parent = named[(number, 0)]
                    label = parent + (' %d' % (k + 1) if most > 1 else '') + '/' + named[(number, f['sub'])]
                out.append(label + ': ' + control_pictures(v).replace('\n', '\n  '))
    return '\n'.join(out) + '\n'


def expected_json(n, forms, doc):
    form = forms[doc['form']]
    obj = {'document': n, 'form': doc['form']}
    fields = field_defs(form)
    named = names(form)
    for number in sorted({f['field'] for f in fields}):
        members = [f for f in fields if f['field'] == number]
        grouped = any(f['sub'] != 0 for f in members)
        most = max(f['occ'] for f in members)
        key = named[(number, 0)]

        def at(k):
            if not grouped:
                return value(form, doc, members[0], k) or None
            o = {}
            for f in members:
                if f['occ'] > k and value(form, doc, f, k):
                    o[named[(number, f['sub'])]] = value(form, doc, f, k)
            return o or None

        if most == 1:
            v = at(0)
        else:
            items = [at(k) for k in range(most)]
            while items and items[-1] is None:
                items.pop()
            v = items or None
        if v is not None:
            obj[key] = v
    return obj


def summary_columns(form):
    by_position = {}
    for f in field_defs(form):
        if f['column']:
            by_position[f['column']] = f
    widths = {f['column']: f for f in form['fields'] if f['width'] and f['column']}
    columns = []
    p = 1
    while p in by_position and p in widths:
        columns.append((widths[p]['heading'], by_position[p]))
        p += 1
    return columns


def holds(forms, doc, word):
    form = forms[doc['form']]
    for f in field_defs(form):
        for (number, sub, _), lines in doc['values'].items():
            if (number, sub) == (f['field'], f['sub']) and word in stored(f, lines):
                return True
    return False


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('sources')
    ap.add_argument('format', choices=['csv', 'text', 'jsonl'])
    ap.add_argument('file')
    ap.add_argument('--form')
    ap.add_argument('--contains')
    a = ap.parse_args()
    forms = read_forms(a.sources + '/forms.txt')
    docs = read_documents(a.sources + '/documents.txt')
    raw = open(a.file, 'rb').read()
    problems = []
    numbers = []

    def known(n):
        if n not in docs:
            problems.append('document %d is not in the sources' % n)
            return False
        if a.form and docs[n]['form'] != a.form:
            problems.append('document %d is of form %s, not %s' % (n, docs[n]['form'], a.form))
            return False
        return True

    if a.format == 'csv':
        if not a.form:
            sys.exit('check_export: csv needs --form')
        rows = list(csv.reader(io.StringIO(raw.decode('utf-8'), newline='')))
        columns = summary_columns(forms[a.form])
        header = ['شماره سند'] + [h for h, _ in columns]
        if not rows or rows[0] != header:
            problems.append('header %r, expected %r' % (rows[:1], header))
        if raw.count(b'\r\n') != len(rows) or not raw.endswith(b'\r\n'):
            problems.append('records do not end in CR LF')
        for row in rows[1:]:
            n = int(row[0])
            numbers.append(n)
            if not known(n):
                continue
            want = [str(n)] + [value(forms[a.form], docs[n], f, 0) for _, f in columns]
            if row != want:
                problems.append('document %d: %r, expected %r' % (n, row, want))
    elif a.format == 'text':
        text = raw.decode('utf-8')
        if not text.endswith('\n\n'):
            problems.append('the text does not end with a whole document')
        for block in text.split('\n\n')[:-1]:
            m = re.match(r'سند: (\d+)\n', block)
            if not m:
                problems.append('a block without its document line: %r' % block[:60])
                continue
            n = int(m.group(1))
            numbers.append(n)
            if known(n) and block + '\n' != expected_text(n, forms, docs[n]):
                problems.append('document %d:\n%s\nexpected:\n%s' % (n, block, expected_text(n, forms, docs[n])))
    else:
        for line in raw.decode('utf-8').splitlines():
            obj = json.loads(line)
            n = obj['document']
            numbers.append(n)
            if known(n) and obj != expected_json(n, forms, docs[n]):
                problems.append('document %d: %s\nexpected: %s' % (
                    n, json.dumps(obj, ensure_ascii=False), json.dumps(expected_json(n, forms, docs[n]), ensure_ascii=False)))

    if a.contains is not None:
        want = sorted(n for n, d in docs.items()
                      if (not a.form or d['form'] == a.form) and holds(forms, d, a.contains))
        if sorted(numbers) != want:
            problems.append('documents %s, expected those holding the word: %s' % (sorted(numbers), want))
    if len(set(numbers)) != len(numbers):
        problems.append('a document is written twice')
    for p in problems:
        print(p, file=sys.stderr)
    for n in numbers:
        print(n)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
