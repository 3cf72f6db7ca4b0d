// The query under the query form's cursor.
#include "screens/current_query.h"

#include "common/services.h"
#include "screen/screen.h"

#include <cassert>
#include <cstring>

namespace {
constexpr int CAPTION_WIDTH = 46;
} // namespace

int query_number_of_row(const uint8_t* rows, int index) {
    assert(index >= 0 && index <= MAX_QUERY_ROWS);
    return parse_number(rows + index * QUERY_ROW_BYTES + QR_QUERY, 3, '1');
}

QueryRows query_under_cursor(const QueryFormState& s) {
    int row = s.top_row + s.current_item;
    const int q = query_number_of_row(s.rows, row);
    while (row > 0 && query_number_of_row(s.rows, row - 1) == q) --row;
    int count = 0;
    // Row 70, the sentinel, never carries a query number.
    while (row + count <= MAX_QUERY_ROWS && query_number_of_row(s.rows, row + count) == q) ++count;
    return QueryRows{s.rows + row * QUERY_ROW_BYTES, count, q};
}

// Laid out for reading from the right, as the form shows the rows: the
// first row's value at the right end, then its connective, then the next
// row's to the left of it. A national value is held in the order of the
// screen cells, so a value cut short keeps its right end, where it is
// begun.
void query_caption(const QueryRows& query, int screen_row) {
    char caption[CAPTION_WIDTH];
    std::memset(caption, ' ', sizeof caption);
    int used = 0;
    for (int i = 0; i < query.count && used < CAPTION_WIDTH; ++i) {
        const uint8_t* row = query.first + i * QUERY_ROW_BYTES;
        int n = skip_blanks(row + QR_VALUE, QR_VALUE_LEN);
        if (used + n >= CAPTION_WIDTH) n = CAPTION_WIDTH - used - 1;
        const uint8_t* text = row + QR_VALUE + QR_VALUE_LEN - n;
        used += n;
        // Invariant: the value and its connective stay inside the caption.
        assert(n >= 0 && used < CAPTION_WIDTH);
        std::memcpy(caption + CAPTION_WIDTH - used, text, size_t(n));
        ++used;
        caption[CAPTION_WIDTH - used] = char(row[QR_CONNECTIVE]);
    }
    // Blanks and zero bytes where the reading ends (the left) are dropped.
    int start = 0;
    while (start < CAPTION_WIDTH && (caption[start] == ' ' || caption[start] == 0)) ++start;
    const int n = CAPTION_WIDTH - start;
    if (n > 0) print_at(screen_row, (CAPTION_WIDTH - n) / 2 + 16, 0x0F, caption + start, n);
}
