// Contextual shaping of a national character typed into a line kept in
// display order, and reversing a line.
#include "screen/keyboard.h"

#include "charset/charset.h"

#include <utility>

namespace {

bool joins_before(uint8_t code) { return charset::shape_table[code].flags & charset::JOINS_BEFORE; }
bool joins_after(uint8_t code) { return charset::shape_table[code].flags & charset::JOINS_AFTER; }
uint8_t form(uint8_t code, int k) { return charset::shape_table[code].forms[k]; }

} // namespace

// text[0] is the character at the insertion point (N), text[1] the one
// after it (M) in display order, i.e. the one before it in reading order.
// The typed character X goes to the left of N; the caller has opened the
// gap, so the old text[2] (a copy of M) is overwritten.
void shape_insert(uint8_t* text, uint16_t key) {
    const uint8_t x = map_key(key);
    const uint8_t n = text[0];
    const uint8_t m = text[1];
    uint8_t n_shaped = n;
    if (n != 0) {
        const int k = (m != 0 && joins_after(m) ? 2 : 0) + (joins_before(x) ? 1 : 0);
        n_shaped = form(n, k);
    }
    // The typed character is the newest of its word: it takes the form that
    // joins the letter still to come; the next key reshapes it.
    const int k_typed = (n != 0 && joins_after(n_shaped) ? 2 : 0) + 1;
    const uint8_t x_shaped = form(x, k_typed);
    if (n != 0) {
        text[0] = x_shaped;
        text[1] = n_shaped;
        text[2] = m;
    } else {
        text[0] = ' ';
        text[1] = x_shaped;
        text[2] = m;
    }
}

void reverse_bytes(uint8_t* buffer, int n) {
    for (int i = 0; i < n / 2; ++i) std::swap(buffer[i], buffer[n - 1 - i]);
}
