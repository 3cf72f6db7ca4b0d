// The pieces the three one-line field editors share: deleting and shifting
// bytes, drawing the visible part of a line, keeping the cursor in view and
// the insert toggle.
#include "lineedit/field_ops.h"

#include "screen/keyboard.h"
#include "screen/screen.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace field_edit {

void delete_at(uint8_t* value, int p, int last) {
    if (p < 0 || p > last) return;
    std::memmove(value + p, value + p + 1, static_cast<size_t>(last - p));
    value[last] = ' ';
}

void shift_at(uint8_t* value, int p, int last) {
    if (p < 0 || p >= last) return;
    std::memmove(value + p + 1, value + p, static_cast<size_t>(last - p));
}

void draw(const Line& line, bool from_right) {
    assert(line.last >= 0);
    assert(line.cursor >= 0 && line.cursor <= line.last);
    assert(line.display_start >= 0 && line.display_start <= line.last);
    // A box wider than the rest of the value shows only the value's bytes.
    const int shown = std::min(line.width, line.last + 1 - line.display_start);
    if (shown <= 0) return;
    char cells[256];
    const int n = std::min(shown, static_cast<int>(sizeof cells));
    if (from_right) {
        for (int k = 0; k < n; ++k)
            cells[k] = static_cast<char>(line.value[line.display_start + n - 1 - k]);
        print_at(line.row, line.col + line.width - n, line.attr, cells, n);
        set_cursor_pos(line.row, line.col + line.width - 1 - (line.cursor - line.display_start));
    } else {
        std::memcpy(cells, line.value + line.display_start, static_cast<size_t>(n));
        print_at(line.row, line.col, line.attr, cells, n);
        set_cursor_pos(line.row, line.col + (line.cursor - line.display_start));
    }
}

void keep_visible(Line& line, bool from_right) {
    if (line.cursor < line.display_start) line.display_start = line.cursor;
    draw(line, from_right);
    if (line.width > 0 && line.cursor - line.display_start >= line.width) {
        line.display_start = line.cursor - line.width + 1;
        draw(line, from_right);
    }
}

void show_mode_cursor(const Line& line) {
    if (line.insert)
        set_cursor_shape(BLOCK_START, BLOCK_END);
    else
        set_cursor_shape(UNDERLINE_START, UNDERLINE_END);
}

void toggle_insert(Line& line) {
    line.insert = !line.insert;
    show_mode_cursor(line);
}

} // namespace field_edit
