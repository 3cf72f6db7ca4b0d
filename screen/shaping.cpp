// Contextual shaping of a national character typed into a line kept in
// display order, the typing rules every editor shares (the form at a word's
// end, mirrored signs, the half-space, the run of a number or of the other
// script), and reversing a line.
#include "screen/keyboard.h"
#include "screen/keys.h"
#include "screen/typing.h"

#include "charset/bidi_order.h"
#include "charset/charset.h"

#include <algorithm>
#include <utility>

namespace {

bool joins_before(uint8_t code) { return charset::shape_table[code].flags & charset::JOINS_BEFORE; }
bool joins_after(uint8_t code) { return charset::shape_table[code].flags & charset::JOINS_AFTER; }
uint8_t form(uint8_t code, int k) { return charset::shape_table[code].forms[k]; }

// A letter that joins on and shows a form joined to the letter after it.
// Codes that serve every position count as joined.
bool shows_join_after(uint8_t code) {
    return joins_after(code) && (code == form(code, 1) || code == form(code, 3));
}

} // namespace

// text[0] is the character at the insertion point (N), text[1] the one
// after it (M) in display order, i.e. the one before it in reading order.
// The typed character X goes to the left of N; the caller has opened the
// gap, so the old text[2] (a copy of M) is overwritten.
//
// While a word is typed M shows its joining form when it joins N (it was
// reshaped when N was typed); a form that does not join there is a cut the
// operator made with the half-space, and N keeps it.
void shape_insert(uint8_t* text, uint16_t key) {
    const uint8_t x = map_key(key);
    const uint8_t n = text[0];
    const uint8_t m = text[1];
    uint8_t n_shaped = n;
    if (n != 0) {
        const int k = (m != 0 && shows_join_after(m) ? 2 : 0) + (joins_before(x) ? 1 : 0);
        n_shaped = form(n, k);
    }
    // The typed character is the newest of its word: it takes the form of a
    // word's last letter, as the word reads and is stored until the next
    // key, which reshapes it when it joins on.
    const int k_typed = n != 0 && joins_after(n_shaped) ? 2 : 0;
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

int cut_after(uint8_t code) {
    if (!joins_after(code)) return -1;
    // One code for the joined and the unjoined forms: a cut cannot show.
    if (form(code, 0) == form(code, 1) && form(code, 2) == form(code, 3)) return -1;
    if (code == form(code, 1)) return form(code, 0);
    if (code == form(code, 3)) return form(code, 2);
    return code;
}

void reverse_bytes(uint8_t* buffer, int n) {
    for (int i = 0; i < n / 2; ++i) std::swap(buffer[i], buffer[n - 1 - i]);
}

namespace typing {

bool is_number_key(uint16_t key) { return (key >= '0' && key <= '9') || key == '.' || key == '/'; }

bool grows_run(uint16_t key, bool other_script, bool national_text) {
    return other_script || (national_text && is_number_key(key));
}

void close_run(int& cursor, int& run, int limit) {
    cursor = std::min(cursor + run, limit);
    run = 0;
}

uint8_t national_byte(uint16_t key, uint8_t* before, uint8_t* before_that, bool cut) {
    if (key == HARD_BREAK) return HARD_BREAK;
    const bool reshape = !cut;
    uint8_t work[3] = {reshape && before ? *before : uint8_t(' '),
                       reshape && before_that ? *before_that : uint8_t(' '), uint8_t(' ')};
    shape_insert(work, key);
    if (reshape) {
        if (before) *before = work[1];
        if (before_that) *before_that = work[2];
    }
    // A bracket in right-to-left text shows its mirror image; the stored
    // code is the glyph the reader sees, as the archive stores it.
    return charset::shown_code(work[0], 1);
}

namespace {

// The form index bits a code shows: 2 joined to the letter before it, 1 to
// the one after it. A code that stands for both forms of a side shows
// either; form() gives the same code for both.
int before_bit(uint8_t c) { return c == form(c, 2) || c == form(c, 3) ? 2 : 0; }
int after_bit(uint8_t c) { return c == form(c, 1) || c == form(c, 3) ? 1 : 0; }

void set_join(uint8_t* before, uint8_t* after, bool join) {
    if (before) *before = form(*before, before_bit(*before) + (join ? 1 : 0));
    if (after) *after = form(*after, (join ? 2 : 0) + after_bit(*after));
}

} // namespace

void rejoin_typed(uint8_t& typed, uint8_t* after) {
    if (after == nullptr) return;
    set_join(&typed, after, joins_after(typed) && joins_before(*after));
}

void rejoin_deleted(uint8_t* before, uint8_t gone, uint8_t* after) {
    if (before == nullptr && after == nullptr) return;
    // A letter that could join the one it stood before but showed a form
    // that does not was cut off from it: the cut stays.
    const bool was_cut =
        before && joins_after(*before) && !shows_join_after(*before) && joins_before(gone);
    const bool join = before && after && !was_cut && joins_after(*before) && joins_before(*after);
    set_join(before, after, join);
}

bool cut_word(uint8_t& letter) {
    const int cut = cut_after(letter);
    if (cut < 0) return false;
    letter = static_cast<uint8_t>(cut);
    return true;
}

} // namespace typing
