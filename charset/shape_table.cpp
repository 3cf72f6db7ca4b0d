// The shaping table: the joining flags and the four contextual forms of every
// code, derived from the letter and code tables. Every form code of a letter
// carries the letter's flags and all four of its forms, so a letter already
// shaped can be reshaped.
#include "charset/charset.h"
#include "charset/code_table.h"

namespace charset {

using namespace detail;

namespace {

constexpr ShapeEntry shape_of(uint8_t code) {
    const int n = code_index(code);
    if (n < 0) return ShapeEntry{0, {code, code, code, code}, 0};
    const Letter& l = LETTERS[letter_index(NATIONAL_CODES[n].letter)];
    return ShapeEntry{static_cast<uint8_t>(l.joining),
                      {form_code(l.plain, 0), form_code(l.plain, 1), form_code(l.plain, 2),
                       form_code(l.plain, 3)},
                      0};
}

} // namespace

#define SHAPE4(c) shape_of(c), shape_of(c + 1), shape_of(c + 2), shape_of(c + 3)
#define SHAPE16(c) SHAPE4(c), SHAPE4(c + 4), SHAPE4(c + 8), SHAPE4(c + 12)

// Constant-initialised, read-only; lives for the run.
constinit const ShapeEntry shape_table[256] = {
    SHAPE16(0x00), SHAPE16(0x10), SHAPE16(0x20), SHAPE16(0x30), SHAPE16(0x40), SHAPE16(0x50),
    SHAPE16(0x60), SHAPE16(0x70), SHAPE16(0x80), SHAPE16(0x90), SHAPE16(0xA0), SHAPE16(0xB0),
    SHAPE16(0xC0), SHAPE16(0xD0), SHAPE16(0xE0), SHAPE16(0xF0),
};

#undef SHAPE16
#undef SHAPE4

} // namespace charset
