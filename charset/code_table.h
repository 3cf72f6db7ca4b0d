// The character tables of the station's set, as data. Internal to charset/;
// everything else goes through charset.h.
//
// National part (0x8A-0xAF, 0xE0-0xFF: 70 codes). Persian has 32 letters and
// up to four contextual forms each; four forms of every letter would take
// about 117 codes, so, as the DOS-era Persian code pages did, most
// dual-joining letters get two codes:
//   - one for the isolated and final forms; it shows the isolated form,
//   - one for the initial and medial forms; it shows the initial form
//     (its connection points left, into the following letter, and the
//     letter before it reaches it from the right anyway).
// The letters whose shapes differ most in every position, ع غ ه ی, get four
// codes. ط and ظ look alike in all positions and get one code (shown in the
// initial form). ا gets two (isolated, final), the other right-joining
// letters آ د ذ ر ز ژ و one. Besides the letters: ء, the tatweel ـ (joins on
// both sides) and the punctuation ، ؛ ؟.
//
// Allocation (forms: i isolated, f final, n initial, m medial):
//
//   8A ،      8B ؛      8C ؟      8D ء      8E ـ
//   8F ب if   90 ب nm   91 پ if   92 پ nm   93 ث if   94 ث nm
//   95 ج if   96 ج nm   97 چ if   98 چ nm   99 ح if   9A ح nm
//   9B خ if   9C خ nm   9D آ if   9E ا i    9F ا f
//   A0 د if   A1 ذ if   A2 ر if   A3 ز if   A4 ژ if
//   A5 ش if   A6 ش nm   A7 ص if   A8 ص nm   A9 س if   AA س nm
//   AB ض if   AC ض nm   AD ظ ifnm AE ق if   AF ق nm
//   E0 و if   E1 ن if   E2 ن nm
//   E3 ع i    E4 ع n    E5 ع f    E6 ع m
//   E7 غ i    E8 غ n    E9 غ f    EA غ m
//   EB م if   EC م nm   ED ک if   EE ک nm   EF گ if   F0 گ nm
//   F1 ل if   F2 ل nm   F3 ط ifnm F4 ت if   F5 ت nm
//   F6 ه i    F7 ه n    F8 ه f    F9 ه m
//   FA ی i    FB ی n    FC ی f    FD ی m
//   FE ف if   FF ف nm
//
// The national type codes of the data dictionary land on letters that
// sound like their Latin codes, each the isolated form (the table of field
// types, archive/field_types.h, holds them and checks that they are).
#pragma once

#include <cstdint>

namespace charset::detail {

// How a letter joins its neighbours in reading order.
enum Joining : uint8_t {
    JOIN_NONE = 0,   // ء and the punctuation
    JOIN_RIGHT = 1,  // joins only the letter before it: ا آ د ذ ر ز ژ و
    JOIN_DUAL = 3,   // joins both neighbours; the tatweel too
};

// Which contextual forms a code stands for.
enum Serves : uint8_t {
    ISO = 1, // isolated
    INI = 2, // joined after only (initial)
    FIN = 4, // joined before only (final)
    MED = 8, // joined both sides (medial)
    ALL = ISO | INI | FIN | MED,
};

// One letter of the national set with the Unicode presentation forms of its
// four positions (0 where Unicode has none).
struct Letter {
    char32_t plain;
    Joining joining;
    char32_t iso, fin, ini, med;
};

inline constexpr Letter LETTERS[] = {
    // plain   joining     isolated  final    initial  medial
    {U'ء', JOIN_NONE, 0xFE80, 0, 0, 0},
    {U'آ', JOIN_RIGHT, 0xFE81, 0xFE82, 0, 0},
    {U'ا', JOIN_RIGHT, 0xFE8D, 0xFE8E, 0, 0},
    {U'ب', JOIN_DUAL, 0xFE8F, 0xFE90, 0xFE91, 0xFE92},
    {U'پ', JOIN_DUAL, 0xFB56, 0xFB57, 0xFB58, 0xFB59},
    {U'ت', JOIN_DUAL, 0xFE95, 0xFE96, 0xFE97, 0xFE98},
    {U'ث', JOIN_DUAL, 0xFE99, 0xFE9A, 0xFE9B, 0xFE9C},
    {U'ج', JOIN_DUAL, 0xFE9D, 0xFE9E, 0xFE9F, 0xFEA0},
    {U'چ', JOIN_DUAL, 0xFB7A, 0xFB7B, 0xFB7C, 0xFB7D},
    {U'ح', JOIN_DUAL, 0xFEA1, 0xFEA2, 0xFEA3, 0xFEA4},
    {U'خ', JOIN_DUAL, 0xFEA5, 0xFEA6, 0xFEA7, 0xFEA8},
    {U'د', JOIN_RIGHT, 0xFEA9, 0xFEAA, 0, 0},
    {U'ذ', JOIN_RIGHT, 0xFEAB, 0xFEAC, 0, 0},
    {U'ر', JOIN_RIGHT, 0xFEAD, 0xFEAE, 0, 0},
    {U'ز', JOIN_RIGHT, 0xFEAF, 0xFEB0, 0, 0},
    {U'ژ', JOIN_RIGHT, 0xFB8A, 0xFB8B, 0, 0},
    {U'س', JOIN_DUAL, 0xFEB1, 0xFEB2, 0xFEB3, 0xFEB4},
    {U'ش', JOIN_DUAL, 0xFEB5, 0xFEB6, 0xFEB7, 0xFEB8},
    {U'ص', JOIN_DUAL, 0xFEB9, 0xFEBA, 0xFEBB, 0xFEBC},
    {U'ض', JOIN_DUAL, 0xFEBD, 0xFEBE, 0xFEBF, 0xFEC0},
    {U'ط', JOIN_DUAL, 0xFEC1, 0xFEC2, 0xFEC3, 0xFEC4},
    {U'ظ', JOIN_DUAL, 0xFEC5, 0xFEC6, 0xFEC7, 0xFEC8},
    {U'ع', JOIN_DUAL, 0xFEC9, 0xFECA, 0xFECB, 0xFECC},
    {U'غ', JOIN_DUAL, 0xFECD, 0xFECE, 0xFECF, 0xFED0},
    {U'ف', JOIN_DUAL, 0xFED1, 0xFED2, 0xFED3, 0xFED4},
    {U'ق', JOIN_DUAL, 0xFED5, 0xFED6, 0xFED7, 0xFED8},
    {U'ک', JOIN_DUAL, 0xFB8E, 0xFB8F, 0xFB90, 0xFB91},
    {U'گ', JOIN_DUAL, 0xFB92, 0xFB93, 0xFB94, 0xFB95},
    {U'ل', JOIN_DUAL, 0xFEDD, 0xFEDE, 0xFEDF, 0xFEE0},
    {U'م', JOIN_DUAL, 0xFEE1, 0xFEE2, 0xFEE3, 0xFEE4},
    {U'ن', JOIN_DUAL, 0xFEE5, 0xFEE6, 0xFEE7, 0xFEE8},
    {U'و', JOIN_RIGHT, 0xFEED, 0xFEEE, 0, 0},
    {U'ه', JOIN_DUAL, 0xFEE9, 0xFEEA, 0xFEEB, 0xFEEC},
    {U'ی', JOIN_DUAL, 0xFBFC, 0xFBFD, 0xFBFE, 0xFBFF},
    {U'ـ', JOIN_DUAL, 0, 0, 0, 0},
    {U'،', JOIN_NONE, 0, 0, 0, 0},
    {U'؛', JOIN_NONE, 0, 0, 0, 0},
    {U'؟', JOIN_NONE, 0, 0, 0, 0},
};

// One national code: the letter it belongs to, the forms it stands for and
// the Unicode character a terminal shows for it.
struct NationalCode {
    uint8_t code;
    char32_t letter;
    uint8_t serves;
    char32_t shows;
};

inline constexpr NationalCode NATIONAL_CODES[] = {
    // code letter serves      shows
    {0x8A, U'،', ALL, U'،'},
    {0x8B, U'؛', ALL, U'؛'},
    {0x8C, U'؟', ALL, U'؟'},
    {0x8D, U'ء', ALL, 0xFE80},
    {0x8E, U'ـ', ALL, U'ـ'},
    {0x8F, U'ب', ISO | FIN, 0xFE8F},
    {0x90, U'ب', INI | MED, 0xFE91},
    {0x91, U'پ', ISO | FIN, 0xFB56},
    {0x92, U'پ', INI | MED, 0xFB58},
    {0x93, U'ث', ISO | FIN, 0xFE99},
    {0x94, U'ث', INI | MED, 0xFE9B},
    {0x95, U'ج', ISO | FIN, 0xFE9D},
    {0x96, U'ج', INI | MED, 0xFE9F},
    {0x97, U'چ', ISO | FIN, 0xFB7A},
    {0x98, U'چ', INI | MED, 0xFB7C},
    {0x99, U'ح', ISO | FIN, 0xFEA1},
    {0x9A, U'ح', INI | MED, 0xFEA3},
    {0x9B, U'خ', ISO | FIN, 0xFEA5},
    {0x9C, U'خ', INI | MED, 0xFEA7},
    {0x9D, U'آ', ALL, 0xFE81},
    {0x9E, U'ا', ISO | INI, 0xFE8D},
    {0x9F, U'ا', FIN | MED, 0xFE8E},
    {0xA0, U'د', ALL, 0xFEA9},
    {0xA1, U'ذ', ALL, 0xFEAB},
    {0xA2, U'ر', ALL, 0xFEAD},
    {0xA3, U'ز', ALL, 0xFEAF},
    {0xA4, U'ژ', ALL, 0xFB8A},
    {0xA5, U'ش', ISO | FIN, 0xFEB5},
    {0xA6, U'ش', INI | MED, 0xFEB7},
    {0xA7, U'ص', ISO | FIN, 0xFEB9},
    {0xA8, U'ص', INI | MED, 0xFEBB},
    {0xA9, U'س', ISO | FIN, 0xFEB1},
    {0xAA, U'س', INI | MED, 0xFEB3},
    {0xAB, U'ض', ISO | FIN, 0xFEBD},
    {0xAC, U'ض', INI | MED, 0xFEBF},
    {0xAD, U'ظ', ALL, 0xFEC7},
    {0xAE, U'ق', ISO | FIN, 0xFED5},
    {0xAF, U'ق', INI | MED, 0xFED7},
    {0xE0, U'و', ALL, 0xFEED},
    {0xE1, U'ن', ISO | FIN, 0xFEE5},
    {0xE2, U'ن', INI | MED, 0xFEE7},
    {0xE3, U'ع', ISO, 0xFEC9},
    {0xE4, U'ع', INI, 0xFECB},
    {0xE5, U'ع', FIN, 0xFECA},
    {0xE6, U'ع', MED, 0xFECC},
    {0xE7, U'غ', ISO, 0xFECD},
    {0xE8, U'غ', INI, 0xFECF},
    {0xE9, U'غ', FIN, 0xFECE},
    {0xEA, U'غ', MED, 0xFED0},
    {0xEB, U'م', ISO | FIN, 0xFEE1},
    {0xEC, U'م', INI | MED, 0xFEE3},
    {0xED, U'ک', ISO | FIN, 0xFB8E},
    {0xEE, U'ک', INI | MED, 0xFB90},
    {0xEF, U'گ', ISO | FIN, 0xFB92},
    {0xF0, U'گ', INI | MED, 0xFB94},
    {0xF1, U'ل', ISO | FIN, 0xFEDD},
    {0xF2, U'ل', INI | MED, 0xFEDF},
    {0xF3, U'ط', ALL, 0xFEC3},
    {0xF4, U'ت', ISO | FIN, 0xFE95},
    {0xF5, U'ت', INI | MED, 0xFE97},
    {0xF6, U'ه', ISO, 0xFEE9},
    {0xF7, U'ه', INI, 0xFEEB},
    {0xF8, U'ه', FIN, 0xFEEA},
    {0xF9, U'ه', MED, 0xFEEC},
    {0xFA, U'ی', ISO, 0xFBFC},
    {0xFB, U'ی', INI, 0xFBFE},
    {0xFC, U'ی', FIN, 0xFBFD},
    {0xFD, U'ی', MED, 0xFBFF},
    {0xFE, U'ف', ISO | FIN, 0xFED1},
    {0xFF, U'ف', INI | MED, 0xFED3},
};
static_assert(sizeof(NATIONAL_CODES) / sizeof(NATIONAL_CODES[0]) == 70);

// Characters of other scripts' Arabic letters, and letters with a mark, that
// Persian text writes with one of its own letters.
struct Variant {
    char32_t ch;
    char32_t letter;
};

inline constexpr Variant VARIANTS[] = {
    {U'ي', U'ی'}, {U'ى', U'ی'}, {U'ئ', U'ی'}, {U'ے', U'ی'}, {U'ك', U'ک'},
    {U'ة', U'ه'}, {U'ۀ', U'ه'}, {U'ھ', U'ه'}, {U'ە', U'ه'}, {U'أ', U'ا'},
    {U'إ', U'ا'}, {U'ٱ', U'ا'}, {U'ؤ', U'و'},
    // their presentation forms
    {0xFEF1, U'ی'}, {0xFEF2, U'ی'}, {0xFEF3, U'ی'}, {0xFEF4, U'ی'}, {0xFBE8, U'ی'},
    {0xFBE9, U'ی'}, {0xFEEF, U'ی'}, {0xFEF0, U'ی'}, {0xFE89, U'ی'}, {0xFE8A, U'ی'},
    {0xFE8B, U'ی'}, {0xFE8C, U'ی'}, {0xFED9, U'ک'}, {0xFEDA, U'ک'}, {0xFEDB, U'ک'},
    {0xFEDC, U'ک'}, {0xFE93, U'ه'}, {0xFE94, U'ه'}, {0xFBA4, U'ه'}, {0xFBA5, U'ه'},
    {0xFE83, U'ا'}, {0xFE84, U'ا'}, {0xFE87, U'ا'}, {0xFE88, U'ا'}, {0xFE85, U'و'},
    {0xFE86, U'و'},
};

// 0x00-0x1F and 0x7F as the PC shows them (0x00 blank).
inline constexpr char32_t CONTROL_GLYPHS[32] = {
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙',
    U'♂', U'♀', U'♪', U'♫', U'☼', U'►', U'◄', U'↕', U'‼', U'¶', U'§',
    U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
};
inline constexpr char32_t DEL_GLYPH = U'⌂';

// 0xB0-0xDF: the PC box-drawing and block characters.
inline constexpr char32_t BOX_GLYPHS[48] = {
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗',
    U'╝', U'╜', U'╛', U'┐', U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟',
    U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧', U'╨', U'╤', U'╥', U'╙',
    U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
};

inline constexpr char32_t PERSIAN_ZERO = U'۰';  // U+06F0
inline constexpr char32_t ARABIC_ZERO = U'٠';   // U+0660
inline constexpr uint8_t NATIONAL_DIGIT_ZERO = 0x80;

// Table positions, -1 when absent (indices rather than pointers: they stay
// constant expressions under every compiler option).
constexpr int letter_index(char32_t plain) {
    for (int i = 0; i < int(sizeof(LETTERS) / sizeof(LETTERS[0])); ++i)
        if (LETTERS[i].plain == plain) return i;
    return -1;
}

constexpr int code_index(uint8_t code) {
    for (int i = 0; i < int(sizeof(NATIONAL_CODES) / sizeof(NATIONAL_CODES[0])); ++i)
        if (NATIONAL_CODES[i].code == code) return i;
    return -1;
}

// The code standing for form k (0 isolated, 1 initial, 2 final, 3 medial:
// the order of ShapeEntry::forms) of a letter; 0 when the letter is not in
// the set.
constexpr uint8_t form_code(char32_t letter, int k) {
    constexpr uint8_t bit[4] = {ISO, INI, FIN, MED};
    for (const NationalCode& n : NATIONAL_CODES)
        if (n.letter == letter && (n.serves & bit[k])) return n.code;
    return 0;
}

// The base code of a letter: its isolated form.
constexpr uint8_t letter_code(char32_t letter) { return form_code(letter, 0); }

} // namespace charset::detail
