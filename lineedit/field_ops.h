// Byte operations, drawing and cursor handling shared by the three one-line
// field editors. Private to lineedit/field_*.cpp.
#pragma once

#include <cstdint>

namespace field_edit {

// One editing call over the caller's value.
// Invariant: 0 <= cursor <= last and 0 <= display_start <= last whenever a
// key is read; keep_visible brings display_start <= cursor < display_start +
// width back after each key.
struct Line {
    uint8_t* value;
    int last; // index of the last position (length - 1)
    int cursor = 0;
    int display_start = 0;
    int row, col, width;
    uint8_t attr;
    bool insert = false;
};

// Moves the bytes after p up to last one place towards p; a space at last.
void delete_at(uint8_t* value, int p, int last);
// Moves the bytes from p up to the one before last one place on; the byte at
// last is lost.
void shift_at(uint8_t* value, int p, int last);

// Box drawn from its right edge in reading order (national editor) or from
// its left edge (Latin and numeric editors); the cursor is placed in its cell.
// Pre: the invariant of Line.
void draw(const Line& line, bool from_right);
// Scrolls the display start so that the cursor lies inside the box, drawing
// as it goes.
void keep_visible(Line& line, bool from_right);
// The cursor of the line's mode: the block in insert mode, else the
// underline.
void show_mode_cursor(const Line& line);
void toggle_insert(Line& line);

} // namespace field_edit
