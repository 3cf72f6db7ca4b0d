// The numeric editor: digits, signs and separators in reading order, drawn
// from the box's left edge; the value is right-justified when editing ends.
#include "lineedit/field_editors.h"
#include "lineedit/field_ops.h"
#include "screen/keys.h"

#include "platform/platform.h"
#include "screen/keyboard.h"

#include <cstring>

using namespace field_edit;

namespace {

// The byte a typed character stores, or -1 when the editor refuses it.
int stored_byte(uint16_t k, bool national_digits) {
    if (k >= '0' && k <= '9') return national_digits ? k + 80 : k;
    if (k == '+' || k == '-' || k == ' ') return k;
    if (k == '.' || k == '/') return national_digits ? '/' : '.';
    return -1;
}

// Leading spaces and the first word move to the end of the value; anything
// after the first word is dropped.
void right_justify(uint8_t* v, int length) {
    int n = 0;
    while (n < length && v[n] == ' ') ++n;
    if (n == length) return;
    while (n < length && v[n] != ' ') ++n;
    if (n == length) return;
    std::memmove(v + length - n, v, static_cast<size_t>(n));
    std::memset(v, ' ', static_cast<size_t>(length - n));
}

} // namespace

uint16_t edit_number(uint8_t* value, int row, int col, int width, uint8_t attr, int length,
                     bool national_digits, uint8_t mode) {
    if (length <= 0) return mode == EDIT_MODE_DRAW ? 0 : read_key();
    Line line{value, length - 1, 0, 0, row, col, width, attr, false};
    draw(line, false);
    if (mode == EDIT_MODE_DRAW) return 0;
    set_cursor_shape(UNDERLINE_START, UNDERLINE_END);
    uint16_t key;
    for (;;) {
        key = read_key();
        bool ends = false;
        switch (key) {
        case KEY_LEFT:
            if (line.cursor == 0)
                ends = true;
            else
                --line.cursor;
            break;
        case KEY_RIGHT:
            if (line.cursor == line.last)
                ends = true;
            else
                ++line.cursor;
            break;
        case KEY_HOME: line.cursor = line.display_start = 0; break;
        case KEY_END: break;
        case KEY_BACKSPACE:
            if (line.cursor == 0) {
                ends = true;
            } else {
                --line.cursor;
                delete_at(value, line.cursor, line.last);
            }
            break;
        case KEY_DEL: delete_at(value, line.cursor, line.last); break;
        case KEY_INS: toggle_insert(line); break;
        case KEY_HALF_SPACE:
            // A join control of national writing: nothing in a number, and
            // not a key that should leave the field either.
            break;
        default:
            if (key < 32 || key >= 127) {
                ends = true;
            } else if (const int b = stored_byte(key, national_digits); b < 0) {
                platform::bell();
            } else {
                if (line.insert) shift_at(value, line.cursor, line.last);
                value[line.cursor] = static_cast<uint8_t>(b);
                if (line.cursor == line.last)
                    ends = true;
                else
                    ++line.cursor;
            }
        }
        keep_visible(line, false);
        if (ends) break;
    }
    set_cursor_shape(UNDERLINE_START, UNDERLINE_END);
    right_justify(value, length);
    return key;
}
