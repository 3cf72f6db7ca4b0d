// The words of the document display: the search terms highlighted in the
// values on screen, and the word under the cursor picked for the next
// criterion. Both work on the display memory itself.
#include "docview/display_state.h"

#include "docview/shared_words.h"
#include "platform/platform.h"
#include "screen/keyboard.h"

#include <cassert>
#include <cstring>

namespace {

uint8_t* cell_at(int row, int col) { return platform::video() + (row * PAGE_COLS + col) * 2; }

} // namespace

void highlight_words() {
    const uint8_t field = field_colour();
    const uint8_t cursor = display.tables.cursor_attr;
    // Field text of screen rows 1-23; any other cell reads as a space, so a
    // term is found only in values.
    uint8_t text[HIGHLIGHT_TEXT_BYTES];
    for (int t = 0; t < HIGHLIGHT_TEXT_BYTES; ++t) {
        const uint8_t* cell = cell_at(1, t);
        text[t] = (cell[1] == field || cell[1] == cursor) ? cell[0] : uint8_t{' '};
    }

    display.highlight_count = 0;
    static const SearchTerms none;
    const SearchTerms& terms = display.words.terms ? *display.words.terms : none;
    for (const char* term : terms.lines) {
        const int n = static_cast<int>(strnlen(term, SEARCH_TERM_BYTES));
        if (n == 0) break;
        // Matches may overlap: each search resumes one past the last start.
        for (int t = 0; t + n <= HIGHLIGHT_TEXT_BYTES && display.highlight_count < MAX_HIGHLIGHTS; ++t) {
            if (std::memcmp(text + t, term, static_cast<size_t>(n)) != 0) continue;
            for (int k = 0; k < n && display.highlight_count < MAX_HIGHLIGHTS; ++k)
                display.highlights[display.highlight_count++] = {static_cast<uint8_t>(t / PAGE_COLS + 1),
                                                                 static_cast<uint8_t>(t % PAGE_COLS + k)};
        }
    }

    // A column past 79 goes on at the start of the next row.
    assert(display.highlight_count <= MAX_HIGHLIGHTS);
    for (int h = 0; h < display.highlight_count; ++h) {
        const int cell = display.highlights[h].row * PAGE_COLS + display.highlights[h].col;
        if (cell < DISPLAY_CELLS) platform::video()[cell * 2 + 1] = cursor;
    }
}

void pick_word() {
    platform::bell();
    int row = 0, col = 0;
    platform::get_cursor_pos(row, col);
    const bool on_screen = row >= 0 && row < platform::ROWS && col >= 0 && col < PAGE_COLS;

    PendingCriterion scratch; // where the word goes when the run takes none
    PendingCriterion& pending = display.words.pending ? *display.words.pending : scratch;
    std::memset(pending.value, ' ', PENDING_VALUE_BYTES);
    pending.place_set = false; // a word of a document stands for any field
    if (!on_screen || cell_at(row, col)[0] == ' ') {
        pending.value_set = false;
        draw_top_line();
        return;
    }
    pending.value_set = true;
    int right = col;
    while (right < PAGE_COLS && cell_at(row, right)[0] != ' ') ++right;
    --right;
    // Right to left into the buffer from its last byte, as the cells stand.
    int into = PENDING_VALUE_BYTES - 1;
    for (int c = right; c >= 0 && into >= 0; --c) {
        assert(c < PAGE_COLS && into < PENDING_VALUE_BYTES);
        uint8_t* cell = cell_at(row, c);
        if (cell[0] == ' ') break;
        pending.value[into--] = cell[0];
        cell[1] = PICKED_ATTR;
    }
    draw_top_line();
    read_key();
}
