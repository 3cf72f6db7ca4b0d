#!/usr/bin/env python3
"""Writes the demo archive sources (forms, layouts, code tables, documents).

The sources in this folder were made with

    python3 generate.py OUT-DIR
    mkarchive OUT-DIR ARCHIVE && dumparchive ARCHIVE data/demo

(the second step puts them in the canonical form that dumparchive writes,
which is what the round-trip test compares). The generator is
deterministic: the same script always gives the same sources.
"""
import os
import random
import sys

R = random.Random(1402)

# ------------------------------------------------------------------ forms
# (ref, type, len, occ, label, heading, width, column)
FORMS = [
    ("1001", "نامه‌های اداری", [
        ("1", "nN", 6, 1, "شماره نامه", "شماره", 6, 1),
        ("2", "nA", 10, 1, "تاریخ", "تاریخ", 10, 2),
        ("3", "L", 0, 1, "فرستنده", "", 0, 0),
        ("3.1", "nA", 30, 1, "نام", "", 0, 0),
        ("3.2", "nA", 30, 1, "سمت", "", 0, 0),
        ("4", "nA", 40, 1, "گیرنده", "گیرنده", 20, 4),
        ("5", "nA", 60, 1, "موضوع", "موضوع", 30, 3),
        ("6", "nA", 30, 4, "رونوشت", "", 0, 0),
        ("7", "nA", 1, 1, "طبقه‌بندی", "طبقه", 4, 5),
        ("8", "nT", 3000, 1, "متن نامه", "", 0, 0),
        ("9", "nA", 20, 5, "کلیدواژه", "", 0, 0),
        ("10", "nN", 2, 1, "پیوست‌ها", "", 0, 0),
    ]),
    ("1002", "کتاب‌ها", [
        ("1", "nA", 60, 1, "عنوان", "عنوان", 28, 1),
        ("2", "nA", 40, 3, "نویسنده", "نویسنده", 18, 2),
        ("3", "A", 60, 1, "عنوان لاتین", "", 0, 0),
        ("4", "A", 17, 1, "شابک", "", 0, 0),
        ("5", "nN", 4, 1, "سال نشر", "سال", 4, 3),
        ("6", "N", 5, 1, "صفحه‌ها", "", 0, 0),
        ("7", "nA", 30, 1, "ناشر", "ناشر", 16, 4),
        ("8", "nA", 2, 1, "موضوع", "", 0, 0),
        ("9", "I", 8, 1, "شماره ثبت", "ثبت", 6, 5),
        ("10", "nA", 10, 1, "قفسه", "", 0, 0),
        ("11", "nA", 10, 1, "ردیف", "", 0, 0),
        ("12", "nT", 1500, 1, "چکیده", "", 0, 0),
        ("13", "T", 1000, 1, "Abstract", "", 0, 0),
    ]),
    ("2001", "پرونده‌های کارکنان", [
        ("1", "nA", 20, 1, "نام", "نام", 12, 2),
        ("2", "nA", 25, 1, "نام خانوادگی", "شهرت", 16, 1),
        ("3", "nN", 10, 1, "کد ملی", "کد ملی", 10, 3),
        ("4", "nA", 10, 1, "تاریخ تولد", "", 0, 0),
        ("5", "nA", 2, 1, "مدرک", "مدرک", 10, 4),
        ("6", "L", 0, 1, "سوابق کار", "", 0, 0),
        ("6.1", "nA", 30, 6, "سازمان", "", 0, 0),
        ("6.2", "nN", 4, 6, "از سال", "", 0, 0),
        ("6.3", "nN", 4, 6, "تا سال", "", 0, 0),
        ("7", "nS", 9, 1, "حقوق ماهانه", "", 0, 0),
        ("8", "A", 40, 1, "پست الکترونیک", "", 0, 0),
        ("9", "nT", 800, 1, "یادداشت", "", 0, 0),
        ("10", "nA", 2, 1, "شهر", "", 0, 0),
    ]),
]


def q(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def forms_txt():
    out = []
    for code, title, fields in FORMS:
        out.append(f"form {code} title={q(title)}")
        for ref, typ, ln, occ, label, heading, width, col in fields:
            line = f"  field {ref} type={typ} len={ln}"
            if occ != 1:
                line += f" occ={occ}"
            if label:
                line += f" label={q(label)}"
            if heading:
                line += f" heading={q(heading)}"
            if width:
                line += f" width={width} column={col}"
            out.append(line)
        out.append("")
    return "\n".join(out)


# ---------------------------------------------------------------- layouts
PERSIAN = set(chr(c) for c in range(0x0600, 0x0700)) | {"\u200c"}


class Page:
    """A page drawn in visual cells (what the screen shows)."""

    def __init__(self):
        self.cells = [[" "] * 80 for _ in range(24)]
        self.colours = [["0"] * 80 for _ in range(24)]

    def put(self, row, col, text, colour="0"):
        for i, ch in enumerate(text):
            self.cells[row][col + i] = ch
            self.colours[row][col + i] = colour

    def label(self, row, right, text, colour="1"):
        """A national label read from column right leftwards."""
        items = []  # reading order: (letter, a non-joiner follows)
        for ch in text:
            if ch == "\u200c":
                items[-1] = (items[-1][0], True)
            else:
                items.append((ch, False))
        left = right - len(items) + 1
        for i, item in enumerate(reversed(items)):
            self.cells[row][left + i] = item
            self.colours[row][left + i] = colour

    def box(self, top, left, bottom, right, colour="3"):
        for c in range(left + 1, right):
            self.put(top, c, "═", colour)
            self.put(bottom, c, "═", colour)
        for r in range(top + 1, bottom):
            self.put(r, left, "║", colour)
            self.put(r, right, "║", colour)
        self.put(top, left, "╔", colour)
        self.put(top, right, "╗", colour)
        self.put(bottom, left, "╚", colour)
        self.put(bottom, right, "╝", colour)

    def field(self, row, col, width, colour="2"):
        self.put(row, col, "." * width, colour)

    def rows(self):
        """Rows in reading order for a left-to-right paragraph: each stretch
        from a national letter to the last one before Latin text is read
        right to left, so it is written reversed."""
        out = []
        for r in range(24):
            items = [c if isinstance(c, tuple) else (c, False) for c in self.cells[r]]
            rtl = [it[0] in PERSIAN for it in items]
            strong_l = [it[0].isascii() and it[0].isalnum() for it in items]
            i = 0
            while i < 80:
                if not rtl[i]:
                    i += 1
                    continue
                j = last = i
                while j < 80 and not strong_l[j]:
                    if rtl[j]:
                        last = j
                    j += 1
                items[i:last + 1] = items[i:last + 1][::-1]
                i = last + 1
            out.append("|" + "".join(ch + ("\u200c" if zw else "") for ch, zw in items) + "|")
        return out


def place(ref, page, row, col, width, height=1, occ=None):
    r = ref if occ is None else f"{ref}[{occ}]"
    h = f" height={height}" if height != 1 else ""
    return f"place {r} page={page} row={row} col={col} width={width}{h}"


COLOURS = [("0x17", "BACKGROUND"), ("0x1E", "LABEL"), ("0x70", "FIELD"), ("0x1B", "FRAME"),
           ("0x4F", "field cursor"), ("0x1F", "TITLE")]


def layout_txt(code, pages, places):
    out = [f"layout {code}"]
    for i, (attr, name) in enumerate(COLOURS):
        out.append(f"colour {i} attr={attr} name={q(name)}")
    for n, p in enumerate(pages):
        out.append(f"page {n}")
        out.extend(p.rows())
        out.extend(":" + "".join(row) + ":" for row in p.colours)
    out.extend(places)
    return "\n".join(out) + "\n"


def labelled(p, places, ref, row, label, width, page, right=76, occ=None, col=None):
    p.label(row, right, label)
    c = right - 16 - width + 1 if col is None else col
    p.field(row, c, width)
    places.append(place(ref, page, row, c, width, occ=occ))


def layout_1001():
    p0, p1, places = Page(), Page(), []
    for p, t in ((p0, "نامه‌های اداری"), (p1, "متن و کلیدواژه‌ها")):
        p.box(0, 1, 23, 78)
        p.label(1, 45, t, "5")
    labelled(p0, places, "1", 3, "شماره نامه", 6, 0)
    labelled(p0, places, "2", 3, "تاریخ", 10, 0, right=39)
    p0.label(5, 76, "فرستنده")
    labelled(p0, places, "3.1", 6, "نام", 30, 0, right=70)
    labelled(p0, places, "3.2", 7, "سمت", 30, 0, right=70)
    labelled(p0, places, "4", 9, "گیرنده", 40, 0)
    labelled(p0, places, "5", 11, "موضوع", 60, 0, col=4)
    p0.label(13, 76, "رونوشت")
    for k in range(4):
        p0.field(14 + k, 31, 30)
        places.append(place("6", 0, 14 + k, 31, 30, occ=k))
    labelled(p0, places, "7", 19, "طبقه‌بندی", 1, 0)
    p0.label(21, 76, "برای دیدن متن صفحه بعد")
    p1.label(3, 76, "متن نامه")
    p1.field(4, 4, 72)
    for r in range(5, 16):
        p1.field(r, 4, 72)
    places.append(place("8", 1, 4, 4, 72, height=12))
    p1.label(17, 76, "کلیدواژه")
    for k in range(5):
        p1.field(18, 62 - 14 * k, 12)
        places.append(place("9", 1, 18, 62 - 14 * k, 12, occ=k))
    labelled(p1, places, "10", 20, "پیوست‌ها", 2, 1)
    return layout_txt("1001", [p0, p1], places)


def layout_1002():
    p, places = Page(), []
    p.box(0, 1, 23, 78)
    p.label(1, 45, "کتاب‌ها", "5")
    labelled(p, places, "1", 3, "عنوان", 60, 0, col=4)
    p.label(5, 76, "نویسنده")
    for k in range(3):
        p.field(5 + k, 20, 40)
        places.append(place("2", 0, 5 + k, 20, 40, occ=k))
    p.label(9, 76, "عنوان لاتین")
    p.field(9, 4, 60)
    places.append(place("3", 0, 9, 4, 60))
    labelled(p, places, "4", 11, "شابک", 17, 0)
    labelled(p, places, "5", 11, "سال نشر", 4, 0, right=39)
    labelled(p, places, "6", 12, "صفحه‌ها", 5, 0)
    labelled(p, places, "7", 12, "ناشر", 20, 0, right=39)
    # Two label columns, the fields in reading order (right, then left,
    # row by row), so the cursor goes through them as they are read.
    labelled(p, places, "8", 13, "موضوع", 2, 0)
    labelled(p, places, "9", 13, "شماره ثبت", 8, 0, right=39)
    labelled(p, places, "10", 14, "قفسه", 10, 0)
    labelled(p, places, "11", 14, "ردیف", 10, 0, right=39)
    p.label(16, 76, "چکیده")
    p.field(17, 4, 72)
    p.field(18, 4, 72)
    p.field(19, 4, 72)
    places.append(place("12", 0, 17, 4, 72, height=3))
    p.put(20, 69, "Abstract", "1")
    p.field(21, 4, 72)
    p.field(22, 4, 72)
    places.append(place("13", 0, 21, 4, 72, height=2))
    return layout_txt("1002", [p], places)


def layout_2001():
    p, places = Page(), []
    p.box(0, 1, 23, 78)
    p.label(1, 45, "پرونده‌های کارکنان", "5")
    labelled(p, places, "1", 3, "نام", 20, 0)
    labelled(p, places, "2", 4, "نام خانوادگی", 25, 0)
    labelled(p, places, "3", 5, "کد ملی", 10, 0)
    labelled(p, places, "4", 5, "تاریخ تولد", 10, 0, right=30)
    labelled(p, places, "5", 6, "مدرک", 2, 0)
    labelled(p, places, "10", 6, "شهر", 2, 0, right=30)
    p.label(8, 76, "سوابق کار")
    # Column heads end where their columns end.
    p.label(9, 69, "سازمان")
    p.label(9, 34, "از سال")
    p.label(9, 24, "تا سال")
    for k in range(6):
        p.field(10 + k, 40, 30)
        places.append(place("6.1", 0, 10 + k, 40, 30, occ=k))
        p.field(10 + k, 31, 4)
        places.append(place("6.2", 0, 10 + k, 31, 4, occ=k))
        p.field(10 + k, 21, 4)
        places.append(place("6.3", 0, 10 + k, 21, 4, occ=k))
    labelled(p, places, "7", 17, "حقوق ماهانه", 9, 0)
    labelled(p, places, "8", 18, "پست الکترونیک", 40, 0)
    p.label(19, 76, "یادداشت")
    for r in range(20, 23):
        p.field(r, 4, 72)
    places.append(place("9", 0, 20, 4, 72, height=3))
    return layout_txt("2001", [p], places)


# ----------------------------------------------------------------- tables
TABLES = {
    903: [("ع", "عادی"), ("م", "محرمانه"), ("خ", "خیلی محرمانه"), ("س", "سری"), ("ف", "فوری"),
          ("ب", "بسیار فوری"), ("ک", "کارشناسی"), ("ا", "اطلاع‌رسانی"), ("پ", "پیگیری"), ("ت", "تایید شده"),
          ("ر", "رد شده"), ("ن", "نیازمند بررسی")],
    101: [("۱", "زیر دیپلم"), ("۲", "دیپلم"), ("۳", "کاردانی"), ("۴", "کارشناسی"), ("۵", "کارشناسی ارشد"),
          ("۶", "دکتری")],
    102: [("۱۰", "ادبیات فارسی"), ("۱۱", "شعر"), ("۱۲", "داستان"), ("۲۰", "تاریخ"), ("۲۱", "تاریخ ایران"),
          ("۳۰", "فلسفه و عرفان"), ("۴۰", "علوم اجتماعی"), ("۵۰", "علوم و فنون"), ("۶۰", "هنر")],
    103: [("۱", "تهران"), ("۲", "اصفهان"), ("۳", "شیراز"), ("۴", "تبریز"), ("۵", "مشهد"), ("۶", "کرمان"),
          ("۷", "یزد"), ("۸", "رشت"), ("۹", "همدان"), ("۱۰", "کرمانشاه")],
}


def tables_txt():
    out = []
    for n, items in TABLES.items():
        out.append(f"table {n}")
        for code, text in items:
            out.append(f"  item {q(code)} {q(text)}")
    return "\n".join(out) + "\n"


# -------------------------------------------------------------- documents
FA_DIGITS = str.maketrans("0123456789", "۰۱۲۳۴۵۶۷۸۹")


def fa(n):
    return str(n).translate(FA_DIGITS)


def date_fa(y, m, d):
    return f"{fa(y)}/{fa(m).rjust(2, '۰')}/{fa(d).rjust(2, '۰')}"


NAMES = ["علی", "محمد", "حسین", "رضا", "مهدی", "زهرا", "فاطمه", "مریم", "سارا", "نرگس", "پرویز", "بهرام",
         "شیرین", "لیلا", "کاوه", "آرش", "سیمین", "منیژه", "فرهاد", "ناصر", "پروین", "ژاله", "هوشنگ", "گلناز"]
LATIN_NAMES = ["ali", "mohammad", "hossein", "reza", "mahdi", "zahra", "fatemeh", "maryam", "sara", "narges",
               "parviz", "bahram", "shirin", "leila", "kaveh", "arash", "simin", "manijeh", "farhad", "naser",
               "parvin", "zhaleh", "houshang", "golnaz"]
FAMILIES = ["احمدی", "رضایی", "محمدی", "حسینی", "کریمی", "موسوی", "جعفری", "صادقی", "رحیمی", "کاظمی",
            "نوری", "شریفی", "قاسمی", "یزدانی", "فرهادی", "تهرانی", "اصفهانی", "شیرازی", "کرمانی", "بهرامی"]
LATIN_FAMILIES = ["ahmadi", "rezaei", "mohammadi", "hosseini", "karimi", "mousavi", "jafari", "sadeghi",
                  "rahimi", "kazemi", "nouri", "sharifi", "ghasemi", "yazdani", "farhadi", "tehrani",
                  "esfahani", "shirazi", "kermani", "bahrami"]
POSTS = ["مدیر کل اداری", "رئیس بایگانی", "معاون مالی", "کارشناس اسناد", "مدیر فناوری اطلاعات",
         "رئیس کتابخانه", "کارشناس حقوقی", "مسئول دبیرخانه", "معاون پژوهشی", "مدیر منابع انسانی"]
UNITS = ["اداره کل اسناد", "معاونت پژوهشی", "دبیرخانه مرکزی", "امور مالی", "کتابخانه ملی", "واحد بایگانی",
         "اداره آموزش", "امور حقوقی", "مرکز رایانه", "اداره پشتیبانی"]
SUBJECTS = [
    ("درخواست مرخصی استحقاقی", ["مرخصی", "کارکنان"]),
    ("گزارش پیشرفت طرح بایگانی اسناد", ["بایگانی", "گزارش", "اسناد"]),
    ("خرید قفسه برای مخزن کتابخانه", ["خرید", "کتابخانه", "قفسه"]),
    ("برگزاری دوره آموزش فهرست‌نویسی", ["آموزش", "فهرست‌نویسی"]),
    ("تمدید قرارداد پشتیبانی رایانه", ["قرارداد", "رایانه", "پشتیبانی"]),
    ("انتقال اسناد قدیمی به مخزن جدید", ["اسناد", "مخزن", "انتقال"]),
    ("درخواست بودجه سال آینده", ["بودجه", "مالی"]),
    ("دعوت به جلسه شورای اسناد", ["جلسه", "شورا", "اسناد"]),
    ("اعلام نتیجه بررسی پرونده", ["پرونده", "بررسی"]),
    ("ماموریت اداری به شیراز", ["ماموریت", "شیراز"]),
    ("مرمت نسخه‌های خطی آسیب‌دیده", ["مرمت", "نسخه خطی"]),
    ("گزارش بازدید از مخزن اصفهان", ["بازدید", "اصفهان", "مخزن"]),
    ("استخدام کارشناس بایگانی", ["استخدام", "بایگانی"]),
    ("پیشنهاد خرید دستگاه اسکنر", ["خرید", "اسکنر", "رقومی‌سازی"]),
    ("رقومی‌سازی روزنامه‌های قدیمی", ["رقومی‌سازی", "روزنامه"]),
]
BODY_OPEN = ["با سلام و احترام", "سلام علیکم", "با احترام"]
BODY_LINES = [
    "به پیوست گزارش کار این واحد در ماه گذشته تقدیم می‌شود.",
    "خواهشمند است دستور فرمایید اقدام لازم انجام شود.",
    "این موضوع در جلسه شورای اسناد بررسی و تصویب شد.",
    "هزینه این کار از محل بودجه جاری پرداخت خواهد شد.",
    "نتیجه بررسی تا پایان هفته آینده اعلام می‌شود.",
    "اسناد مربوط در پرونده شماره {n} بایگانی شده است.",
    "لطفا پاسخ این نامه را تا تاریخ {d} ارسال فرمایید.",
    "همکاری آن واحد محترم موجب امتنان است.",
    "فهرست اقلام مورد نیاز در پیوست آمده است.",
    "برای پیگیری با دبیرخانه مرکزی تماس بگیرید.",
]
BODY_CLOSE = ["با تشکر", "با سپاس فراوان", "پیشاپیش از همکاری شما سپاسگزارم"]

BOOKS = [
    ("شاهنامه", ["ابوالقاسم فردوسی"], "The Book of Kings", "۱۱", "Epic poem of the kings of Iran."),
    ("گلستان", ["سعدی شیرازی"], "The Rose Garden", "۱۰", "Prose and verse on ethics and manners."),
    ("بوستان", ["سعدی شیرازی"], "The Orchard", "۱۱", "Didactic poems in ten chapters."),
    ("دیوان حافظ", ["حافظ شیرازی"], "The Divan of Hafez", "۱۱", "Collected lyric poems (ghazals)."),
    ("مثنوی معنوی", ["مولانا جلال‌الدین محمد بلخی"], "Masnavi", "۳۰", "Mystical poem in six books."),
    ("تاریخ بیهقی", ["ابوالفضل بیهقی"], "The History of Beyhaqi", "۲۱", "Court history of the Ghaznavids."),
    ("کلیله و دمنه", ["نصرالله منشی"], "Kalila and Dimna", "۱۲", "Fables of animals, translated prose."),
    ("سیاست‌نامه", ["خواجه نظام‌الملک"], "The Book of Government", "۲۰", "Mirror for princes."),
    ("قابوس‌نامه", ["عنصرالمعالی کیکاووس"], "A Mirror for Princes", "۱۰", "Advice of a king to his son."),
    ("رباعیات خیام", ["عمر خیام"], "The Rubaiyat", "۱۱", "Quatrains on life and time."),
    ("بوف کور", ["صادق هدایت"], "The Blind Owl", "۱۲", "Modern novella."),
    ("سووشون", ["سیمین دانشور"], "Savushun", "۱۲", "Novel set in Shiraz during the war."),
    ("کلیدر", ["محمود دولت‌آبادی"], "Kelidar", "۱۲", "Long novel of a Kurdish family in Khorasan."),
    ("جای خالی سلوچ", ["محمود دولت‌آبادی"], "Missing Soluch", "۱۲", "Novel of village life."),
    ("یکی بود یکی نبود", ["محمدعلی جمالزاده"], "Once Upon a Time", "۱۲", "Short stories."),
    ("تنگسیر", ["صادق چوبک"], "Tangsir", "۱۲", "Novel of a man from the south."),
    ("چشم‌هایش", ["بزرگ علوی"], "Her Eyes", "۱۲", "Novel about a painter."),
    ("سفرنامه", ["ناصرخسرو قبادیانی"], "Book of Travels", "۲۰", "Journey across the eleventh century world."),
    ("منطق‌الطیر", ["عطار نیشابوری"], "The Conference of the Birds", "۳۰", "Allegory of the birds' journey."),
    ("تاریخ ایران باستان", ["حسن پیرنیا"], "History of Ancient Iran", "۲۱", "Study of ancient Iran."),
    ("از صبا تا نیما", ["یحیی آرین‌پور"], "From Saba to Nima", "۱۰", "History of modern Persian literature."),
    ("فرهنگ فارسی", ["محمد معین"], "Persian Dictionary", "۱۰", "Dictionary of the Persian language."),
    ("هزار سال نثر پارسی", ["کریم کشاورز"], "A Thousand Years of Persian Prose", "۱۰", "Anthology of prose."),
    ("شعر و اندیشه", ["عبدالحسین زرین‌کوب", "حمید زرین‌کوب"], "Poetry and Thought", "۱۰", "Essays."),
    ("راهنمای فهرست‌نویسی", ["پوری سلطانی", "فروردین راستین"], "Cataloguing Guide", "۵۰",
     "Manual of library cataloguing."),
]
PUBLISHERS = ["امیرکبیر", "نشر نی", "سخن", "توس", "نیلوفر", "چشمه", "علمی و فرهنگی", "مرکز"]
ABSTRACT_FA = [
    "این کتاب از آثار مهم ادب فارسی است.",
    "چاپ تازه با مقدمه و توضیحات و فهرست‌ها.",
    "متن بر پایه نسخه‌های کهن تصحیح شده است.",
    "در این چاپ واژه‌نامه و نمایه افزوده شده است.",
    "نسخه اهدایی به کتابخانه با مهر مالک پیشین.",
]
NOTES = [
    "کارمند نمونه سال",
    "دوره آموزش بایگانی رقومی را گذرانده است.",
    "مسئول کلید مخزن شماره دو",
    "عضو کمیته خرید کتاب",
    "در حال گذراندن دوره ضمن خدمت",
]
ORGS = ["کتابخانه ملی", "سازمان اسناد", "دانشگاه تهران", "شهرداری اصفهان", "بانک ملی", "اداره پست",
        "وزارت فرهنگ", "مرکز آمار", "دانشگاه شیراز", "موزه ملی"]


def doc_header(n, form, y):
    m, d, h = R.randint(1, 12), R.randint(1, 28), R.randint(7, 19)
    py = (y + R.randint(0, 2)) % 100
    return (f"document {n} form {form} created={y % 100:02d}-{m:02d}-{d:02d} "
            f"packed={py:02d}-{R.randint(1, 12):02d}-{R.randint(1, 28):02d}/{h:02d}")


def letter(n, out):
    y = R.randint(1395, 1402)
    out.append(doc_header(n, "1001", y))
    out.append(f"  1 {q(fa(1000 + n * 7))}")
    out.append(f"  2 {q(date_fa(y, R.randint(1, 12), R.randint(1, 29)))}")
    i, j = R.randrange(len(NAMES)), R.randrange(len(FAMILIES))
    out.append(f"  3.1 {q(NAMES[i] + ' ' + FAMILIES[j])}")
    out.append(f"  3.2 {q(R.choice(POSTS))}")
    out.append(f"  4 {q(R.choice(POSTS) + ' ' + R.choice(UNITS))}")
    subject, keys = R.choice(SUBJECTS)
    out.append(f"  5 {q(subject)}")
    for k in range(R.randint(0, 4)):
        out.append(f"  6[{k}] {q(R.choice(UNITS))}")
    out.append(f"  7 {q(R.choice(TABLES[903])[0])}")
    lines = [R.choice(BODY_OPEN)]
    for line in R.sample(BODY_LINES, R.randint(2, 5)):
        lines.append(line.format(n=fa(R.randint(100, 999)), d=date_fa(y, R.randint(1, 12), R.randint(1, 29))))
    lines.append(R.choice(BODY_CLOSE))
    out.append(f"  8 {q(lines[0])}")
    out.extend(f"    {q(l)}" for l in lines[1:])
    for k, key in enumerate(keys):
        out.append(f"  9[{k}] {q(key)}")
    if R.random() < 0.5:
        out.append(f"  10 {q(fa(R.randint(1, 9)))}")


def book(n, out, serial):
    title, authors, latin, subject, abstract = BOOKS[serial % len(BOOKS)]
    year = R.randint(1335, 1402)
    out.append(doc_header(n, "1002", year))
    edition = serial // len(BOOKS)
    out.append(f"  1 {q(title if edition == 0 else title + ' چاپ ' + ['دوم', 'سوم', 'چهارم', 'پنجم'][edition - 1])}")
    for k, a in enumerate(authors):
        out.append(f"  2[{k}] {q(a)}")
    out.append(f"  3 {q(latin)}")
    out.append(f"  4 {q('978-964-%03d-%03d-%d' % (R.randint(0, 999), R.randint(0, 999), R.randint(0, 9)))}")
    out.append(f"  5 {q(fa(year))}")
    out.append(f"  6 {q(str(R.randint(90, 1200)))}")
    out.append(f"  7 {q(R.choice(PUBLISHERS))}")
    out.append(f"  8 {q(subject)}")
    out.append(f"  9 {q(fa(20000 + n))}")
    out.append(f"  10 {q('قفسه ' + fa(R.randint(1, 40)))}")
    out.append(f"  11 {q('ردیف ' + fa(R.randint(1, 12)))}")
    lines = R.sample(ABSTRACT_FA, R.randint(1, 3))
    out.append(f"  12 {q(lines[0])}")
    out.extend(f"    {q(l)}" for l in lines[1:])
    out.append(f"  13 {q(abstract)}")
    if R.random() < 0.3:
        out.append(f"    {q('Shelved in the reading room.')}")


def person(n, out):
    i, j = R.randrange(len(NAMES)), R.randrange(len(FAMILIES))
    born = R.randint(1330, 1380)
    out.append(doc_header(n, "2001", R.randint(1390, 1402)))
    out.append(f"  1 {q(NAMES[i])}")
    out.append(f"  2 {q(FAMILIES[j])}")
    out.append(f"  3 {q(fa(R.randint(10 ** 9, 10 ** 10 - 1)))}")
    out.append(f"  4 {q(date_fa(born, R.randint(1, 12), R.randint(1, 29)))}")
    out.append(f"  5 {q(R.choice(TABLES[101])[0])}")
    start = born + R.randint(20, 26)
    for k in range(R.randint(1, 6)):
        end = start + R.randint(1, 8)
        if end > 1402:
            break
        out.append(f"  6.1[{k}] {q(R.choice(ORGS))}")
        out.append(f"  6.2[{k}] {q(fa(start))}")
        out.append(f"  6.3[{k}] {q(fa(end))}")
        start = end
    out.append(f"  7 {q(fa(R.randint(80, 400) * 100000))}")
    out.append(f"  8 {q(LATIN_NAMES[i] + '.' + LATIN_FAMILIES[j] + '@archive.example')}")
    if R.random() < 0.6:
        lines = R.sample(NOTES, R.randint(1, 2))
        out.append(f"  9 {q(lines[0])}")
        out.extend(f"    {q(l)}" for l in lines[1:])
    out.append(f"  10 {q(R.choice(TABLES[103])[0])}")


def documents_txt():
    out = []
    serial = 0
    for n in range(1, 321):
        if n % 37 == 0:
            continue  # numbers without a record
        kind = n % 3
        if kind == 0:
            letter(n, out)
        elif kind == 1:
            book(n, out, serial)
            serial += 1
        else:
            person(n, out)
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: generate.py OUT-DIR")
    d = sys.argv[1]
    os.makedirs(d, exist_ok=True)
    files = {"forms.txt": forms_txt(), "layout-1001.txt": layout_1001(), "layout-1002.txt": layout_1002(),
             "layout-2001.txt": layout_2001(), "tables.txt": tables_txt(), "documents.txt": documents_txt()}
    for name, text in files.items():
        with open(os.path.join(d, name), "w", encoding="utf-8") as f:
            f.write(text)


main()
