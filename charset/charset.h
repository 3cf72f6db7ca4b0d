// The station's own 256-code character set.
//
//   0x00-0x7F  ASCII; control codes show as the usual PC glyphs, 0x00 blank
//   0x80-0x89  national digits 0-9 (the ASCII digit plus 0x50)
//   0xB0-0xDF  PC box-drawing and block characters
//   the rest   the national letters in their contextual forms and the
//              national punctuation
//
// The national language is Persian (Farsi). The allocation of the 70
// national codes is tabled in charset/code_table.h.
//
// Type-code twins of the data dictionary are letters: 0x9E, 0xA9, 0xE1,
// 0xEB, 0xEF, 0xF4.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace charset {

// Unicode equivalent of every code; letters map to Arabic presentation
// forms, so a terminal shows exactly the form the station chose.
char32_t to_unicode(uint8_t code);
// The code whose equivalent is ch (presentation forms and, for letters, the
// plain Arabic letter, which gives its isolated form); -1 when none.
int from_unicode(char32_t ch);

// 8x16 glyphs, 16 bytes per code, top row first, bit 7 the leftmost pixel.
extern const uint8_t screen_font[4096];

// One entry per code. flags bit 0: joins the letter before it; bit 1: joins
// the letter after it (in reading order). forms: isolated, joined after,
// joined before, joined both sides. Codes that never change shape have
// flags 0 and their own code in all four forms.
struct ShapeEntry {
    uint8_t flags;
    uint8_t forms[4];
    uint8_t zero;
};
static_assert(sizeof(ShapeEntry) == 6);
extern const ShapeEntry shape_table[256];

constexpr uint8_t JOINS_BEFORE = 0x01;
constexpr uint8_t JOINS_AFTER = 0x02;

// The built-in keyboard table: entry i is the code typed by key code 32 + i.
extern const uint8_t keyboard_table[128];

// The key code (32-159) whose keyboard-table entry is the national letter or
// sign ch (any of its forms), or -1: how a national letter typed on the
// operator's own keyboard layout, arriving as UTF-8, becomes a key.
int key_for_unicode(char32_t ch);
// The same against another keyboard table (one read from kybt.dat).
int key_for_unicode(char32_t ch, const uint8_t table[128]);

// A UTF-8 text in reading order as a national value is stored: the reverse
// of reading order (so that the bytes read left to right are what the screen
// shows), contextual forms applied; runs of digits and Latin text keep their
// left-to-right order, digits become national digits. Characters the set
// does not have become '?'.
std::string national(std::string_view utf8);
// national (utf8) right-aligned in a blank-filled field of width bytes, as
// national values lie in fixed-width fields. A text too long for the field
// keeps its beginning in reading order (the rightmost bytes).
std::string national_right(std::string_view utf8, size_t width);
// The way back: stored national bytes to UTF-8 in reading order, forms
// turned back into plain letters, national digits into Persian digits.
std::string national_to_utf8(std::string_view stored);
// Station bytes shown as they stand, code by code, as UTF-8 (for dumps and
// messages that mix scripts); no reordering.
std::string codes_to_utf8(std::string_view bytes);

// A national letter code (any form of a letter, ء, the tatweel or the
// national punctuation at 0x8A-0xAF, 0xE0-0xFF).
bool is_national_letter(uint8_t code);
// The plain character a code stands for: the Arabic letter U+06xx of a
// letter form, the Persian digit U+06F0-U+06F9 of a national digit, else
// to_unicode (code).
char32_t plain_unicode(uint8_t code);

// UTF-8 helpers. Malformed input decodes to U+FFFD, one per bad sequence.
constexpr char32_t REPLACEMENT = 0xFFFD;
std::u32string decode_utf8(std::string_view text);
void append_utf8(std::string& out, char32_t ch);

} // namespace charset
