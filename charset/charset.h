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
// The national type codes of the data dictionary are letters of the set in
// their isolated form; archive/field_types.h lists them and checks that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// What a cell shows. Most letters have one code for the isolated and final
// forms and one for the initial and medial forms (code_table.h), so the
// code alone does not say which form to draw: the display chooses it from
// the cell's neighbours in its row. What is stored, searched and compared
// stays the code; only what reaches the terminal or the font changes.
//
// A glyph is a number: 0-255 the glyph of that code (screen_font,
// to_unicode), from 256 one of the CONTEXT_GLYPHS contextual forms that no
// code shows on its own (context_font).
using Glyph = uint16_t;
constexpr int CONTEXT_GLYPHS = 51;
constexpr int GLYPH_COUNT = 256 + CONTEXT_GLYPHS;

// The glyphs of a row of n cells. A row is stored in visual order, left to
// right, and read right to left, so the letter before a cell in reading
// order is the cell to its right. A code fixes every side on which the
// forms it stands for agree (ب's initial-and-medial code always joins the
// letter after it, to its left) and leaves the other side to the
// neighbour: it joins there when the neighbour can join back. Codes that
// are not letters, and letters with a code per form (ع غ ه ی), keep their
// code's own glyph.
// Pre: codes and out hold n >= 0 entries.
void choose_glyphs(const uint8_t* codes, int n, Glyph* out);
// The Unicode character of a glyph: to_unicode for 0-255, else the
// Arabic presentation form it draws. Pre: g < GLYPH_COUNT.
char32_t glyph_unicode(Glyph g);
// Its 16 rows of 8x16 pixels in the station's font. Pre: g < GLYPH_COUNT.
const uint8_t* glyph_bits(Glyph g);
// Station bytes, taken as one row, as UTF-8 of what the display shows for
// them (the glyphs choose_glyphs picks).
std::string shown_utf8(std::string_view codes);

// The contextual glyphs 256 and up of the station's font, 16 bytes each,
// and the character each was drawn from (made by make_screen_font with the
// rest of the font, so a font made before the glyph list changed is seen).
extern const uint8_t context_font[CONTEXT_GLYPHS * 16];
extern const char32_t context_font_unicode[CONTEXT_GLYPHS];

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
// turned back into plain letters, national digits into Persian digits, and
// a half-space wherever the forms of two letters show one (cut_between).
// Control codes come out as their PC glyphs, or with control_characters as
// the characters U+0000-U+001F and U+007F themselves.
std::string national_to_utf8(std::string_view stored);
std::string national_to_utf8(std::string_view stored, bool control_characters);
// Whether two codes that stand side by side in reading order are letters
// that could join but were kept apart by a half-space: one of them shows a
// form that does not join the other.
bool cut_between(uint8_t first, uint8_t second);
// The places (indexes into text) of the half-spaces (U+200C) of a
// reading-order text that its stored form cannot show, so that reading it
// back loses them: at either end, beside a space, a digit or another
// half-space, or between letters that show the same forms without it
// (after ا د ر و, or ط ظ before ب ک ...).
std::vector<size_t> unkept_half_spaces(std::u32string_view text);
// Station bytes shown as they stand, code by code, as UTF-8 (for dumps and
// messages that mix scripts); no reordering.
std::string codes_to_utf8(std::string_view bytes);

// A character the set has no code of its own for but writes as one of
// its letters or digits: the other scripts' forms of a letter and letters
// with a mark (ي ى ئ ك ة ۀ ھ أ إ ٱ ؤ ..., their presentation forms too) as the
// Persian letter, an Arabic-Indic digit as the Persian digit. 0 for any
// other character: one the set holds as it is (a presentation form of its
// own letters included), or one it has nothing for.
char32_t folded_into(char32_t ch);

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
