#!/usr/bin/env python3
"""Every national sentence of the station and its tools is written with the
half-spaces (U+200C) Persian spelling needs: the string literals of the
program's and the tools' sources and the national texts of the window
sources, held against the words that take one. The checker itself is
tried first on a small table of right and wrong spellings.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
# The program's rooms and the tools; tests, benchmarks and fuzz targets
# write no text an operator reads.
ROOMS = ["charset", "platform", "screen", "lineedit", "window", "common", "store", "archive",
         "textedit", "picker", "docview", "search", "answers", "screens", "station", "tools"]

L = "\u0600-\u06FF"  # a letter (or digit) of the Arabic script
NOT_L = f"(?![{L}\u200C])"
RULES = [
    (re.compile(f"(?<![{L}\u200C])(?:ن?می) (?=[{L}])"),
     "the verb prefix می / نمی joins its verb with a half-space (می‌شود)"),
    (re.compile(f"(?:باز|بر|در|فرا|وا)می (?=[{L}])"),
     "a verb's prefix می joins it with a half-space (بازمی‌گردید)"),
    (re.compile(f"(?<=[{L}]) (?:ها|های|هایی|هایش|هایشان|هایم|هایمان){NOT_L}"),
     "the plural ها joins its word with a half-space (فایل‌ها)"),
    (re.compile(f"(?<=ه) (?:ای|ام|اید|ایم|اند|ی){NOT_L}"),
     "after a final ه, ای ام اید ایم اند ی join with a half-space (خانه‌ای, شده‌اند)"),
    (re.compile(f"(?<=[{L}]) (?:تر|ترین){NOT_L}"),
     "تر and ترین join their word with a half-space (بیش‌تر)"),
]

# The checker on spellings whose answer is known.
SELF_TEST = [
    ("از برنامه خارج می شوید؟", True),
    ("از برنامه خارج می‌شوید؟", False),
    ("نمی توان خواند", True),
    ("به فرم پرسش بازمی گردید؟", True),
    ("به فرم پرسش بازمی‌گردید؟", False),
    ("شمار فایل های باز", True),
    ("فایل‌های باز", False),
    ("خانه ای بزرگ", True),
    ("نامه ی اداری", True),
    ("کار انجام شده است", False),
    ("نامی می‌ماند", False),
    ("همین هاله", False),
    ("بیش تر", True),
    ("بیشتر از ترانه", False),
    ("پرسش ۱", False),
]


def faults(text):
    return [why for rule, why in RULES if rule.search(text)]


def cpp_strings(source):
    """The string literals of a C++ source with their line numbers,
    comments left out."""
    out = []
    i, line, n = 0, 1, len(source)
    while i < n:
        c = source[i]
        if c == "\n":
            line += 1
            i += 1
        elif source.startswith("//", i):
            i = source.find("\n", i)
            i = n if i < 0 else i
        elif source.startswith("/*", i):
            end = source.find("*/", i + 2)
            end = n if end < 0 else end + 2
            line += source.count("\n", i, end)
            i = end
        elif c == "'":
            m = re.compile(r"'(?:\\.|[^'\\\n])*'").match(source, i)
            i = m.end() if m else i + 1
        elif c == '"':
            m = re.compile(r'"(?:\\.|[^"\\\n])*"').match(source, i)
            if not m:
                i += 1
                continue
            out.append((line, m.group(0)[1:-1]))
            i = m.end()
        else:
            i += 1
    return out


def wnd_texts(source):
    """The «...» national texts of a window source, comment lines left out."""
    out = []
    for number, text in enumerate(source.splitlines(), 1):
        if text.lstrip().startswith("//"):
            continue
        out += [(number, m) for m in re.findall("«([^»]*)»", text)]
    return out


def main():
    wrong = [(t, want) for t, want in SELF_TEST if bool(faults(t)) != want]
    for text, want in wrong:
        print(f"checker: {text!r} should {'' if want else 'not '}be found wanting")
    if wrong:
        return 1
    found = []
    checked = 0
    files = [p for room in ROOMS for p in (ROOT / room).rglob("*") if p.suffix in (".cpp", ".h")]
    files += sorted((ROOT / "data" / "wnd").glob("*.wnd"))
    for path in files:
        source = path.read_text(encoding="utf-8")
        texts = wnd_texts(source) if path.suffix == ".wnd" else cpp_strings(source)
        for line, text in texts:
            if not re.search(f"[{L}]", text):
                continue
            checked += 1
            for why in faults(text):
                found.append(f"{path.relative_to(ROOT)}:{line}: \"{text}\": {why}")
    for f in found:
        print(f)
    if checked == 0:
        print("no national text found: the rooms moved?")
        return 1
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
