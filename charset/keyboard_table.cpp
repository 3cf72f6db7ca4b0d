// The built-in keyboard table and the way back from a national character to
// the key that types it.
//
// The letters sit where the standard Persian layout (ISIRI 9147) has them
// over a US keyboard. Shifted keys that carry a letter of the set there keep
// it (H آ, C ژ, M ء, & ، , " ؛ , ? ؟); shifted keys that carry a letter with
// a mark or another script's form of a letter give the Persian letter it is
// written with (A ؤ→و, S ئ→ی, D ي→ی, F إ→ا, G أ→ا, J ة→ه, Z ك→ک); the rest
// give the letter of the same key unshifted. '-' gives the tatweel (its
// shifted place on that layout, whose '_' stays '_' here), '\' and '|' پ as
// on the older Persian layouts.
#include "charset/charset.h"
#include "charset/code_table.h"

#include <string_view>

namespace charset {

using namespace detail;

namespace {
constexpr uint8_t L(char32_t letter) { return letter_code(letter); }
constexpr uint8_t D(int digit) { return static_cast<uint8_t>(NATIONAL_DIGIT_ZERO + digit); }
} // namespace

// Constant-initialised, read-only; lives for the run.
constinit const uint8_t keyboard_table[128] = {
    /*   ' ' */ ' ',     /* ! */ '!',     /* " */ L(U'؛'), /* # */ '#',
    /*   $   */ '$',     /* % */ '%',     /* & */ L(U'،'), /* ' */ L(U'گ'),
    /*   (   */ '(',     /* ) */ ')',     /* * */ 'x',     /* + */ '+',
    /*   ,   */ L(U'و'), /* - */ L(U'ـ'), /* . */ '.',     /* / */ '/',
    /*   0   */ D(0),    /* 1 */ D(1),    /* 2 */ D(2),    /* 3 */ D(3),
    /*   4   */ D(4),    /* 5 */ D(5),    /* 6 */ D(6),    /* 7 */ D(7),
    /*   8   */ D(8),    /* 9 */ D(9),    /* : */ L(U'؛'), /* ; */ L(U'ک'),
    /*   <   */ '"',     /* = */ '=',     /* > */ '>',     /* ? */ L(U'؟'),
    /*   @   */ '"',     /* A */ L(U'و'), /* B */ L(U'ذ'), /* C */ L(U'ژ'),
    /*   D   */ L(U'ی'), /* E */ L(U'ث'), /* F */ L(U'ا'), /* G */ L(U'ا'),
    /*   H   */ L(U'آ'), /* I */ L(U'ه'), /* J */ L(U'ه'), /* K */ L(U'ن'),
    /*   L   */ L(U'م'), /* M */ L(U'ء'), /* N */ L(U'د'), /* O */ L(U'خ'),
    /*   P   */ L(U'ح'), /* Q */ L(U'ض'), /* R */ L(U'ق'), /* S */ L(U'ی'),
    /*   T   */ L(U'ف'), /* U */ L(U'ع'), /* V */ L(U'ر'), /* W */ L(U'ص'),
    /*   X   */ L(U'ط'), /* Y */ L(U'غ'), /* Z */ L(U'ک'), /* [ */ L(U'ج'),
    /*   \   */ L(U'پ'), /* ] */ L(U'چ'), /* ^ */ ':',     /* _ */ '_',
    /*   `   */ L(U'ـ'), /* a */ L(U'ش'), /* b */ L(U'ذ'), /* c */ L(U'ز'),
    /*   d   */ L(U'ی'), /* e */ L(U'ث'), /* f */ L(U'ب'), /* g */ L(U'ل'),
    /*   h   */ L(U'ا'), /* i */ L(U'ه'), /* j */ L(U'ت'), /* k */ L(U'ن'),
    /*   l   */ L(U'م'), /* m */ L(U'پ'), /* n */ L(U'د'), /* o */ L(U'خ'),
    /*   p   */ L(U'ح'), /* q */ L(U'ض'), /* r */ L(U'ق'), /* s */ L(U'س'),
    /*   t   */ L(U'ف'), /* u */ L(U'ع'), /* v */ L(U'ر'), /* w */ L(U'ص'),
    /*   x   */ L(U'ط'), /* y */ L(U'غ'), /* z */ L(U'ظ'), /* { */ L(U'ج'),
    /*   |   */ L(U'پ'), /* } */ L(U'چ'), /* ~ */ L(U'ـ'),
    // key codes 127-159 type nothing: the remaining 33 entries are 0
};

int key_for_unicode(char32_t ch) { return key_for_unicode(ch, keyboard_table); }

int key_for_unicode(char32_t ch, const uint8_t table[128]) {
    if (ch >= U'0' && ch <= U'9') return -1; // ASCII digits type themselves
    const int code = from_unicode(ch);
    if (code < 0x80) return -1;
    const bool digit = code <= 0x89;
    if (!digit && code_index(static_cast<uint8_t>(code)) < 0) return -1; // box drawing
    const uint8_t base = shape_table[code].forms[0];
    // The unshifted keys first, so that a letter found on several keys
    // comes from its own.
    constexpr std::string_view preferred = "0123456789qwertyuiop[]asdfghjkl;'zxcvbnm,-`\\";
    for (char k : preferred)
        if (table[k - 32] == base) return k;
    for (int i = 0; i < 128; ++i)
        if (table[i] == base) return 32 + i;
    return -1;
}

} // namespace charset
