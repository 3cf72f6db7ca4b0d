// The numeric editor: digits, signs and separators in reading order, drawn
// from the box's left edge; the value is right-justified when editing ends.
#include "lineedit/field_editors.h"
#include "lineedit/field_ops.h"
#include "screen/keys.h"

#include "platform/platform.h"
#include "screen/keyboard.h"

#include <algorithm>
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
// after the first word is dropped. Returns how far they moved.
int right_justify(uint8_t* v, int length) {
    int n = 0;
    while (n < length && v[n] == ' ') ++n;
    if (n == length) return 0;
    while (n < length && v[n] != ' ') ++n;
    if (n == length) return 0;
    std::memmove(v + length - n, v, static_cast<size_t>(n));
    std::memset(v, ' ', static_cast<size_t>(length - n));
    return length - n;
}

// Editing that goes on from where it left off takes the value back to
// where it stood before it was right-justified.
void undo_justify(uint8_t* v, int length, int moved) {
    if (moved <= 0 || moved >= length) return;
    for (int i = 0; i < moved; ++i)
        if (v[i] != ' ') return;
    std::memmove(v, v + moved, static_cast<size_t>(length - moved));
    std::memset(v + length - moved, ' ', static_cast<size_t>(moved));
}

} // namespace

uint16_t edit_number(uint8_t* value, int row, int col, int width, uint8_t attr, int length,
                     bool national_digits, uint8_t mode, EditPlace* place) {
    if (length <= 0) return mode == EDIT_MODE_DRAW ? 0 : read_key();
    Line line{value, length - 1, 0, 0, row, col, width, attr, false};
    // The last character typed filled the value's last place.
    bool past_end = false;
    if (place && place->kept && mode != EDIT_MODE_DRAW) {
        // A number place keeps in run how far the value was right-justified.
        undo_justify(value, length, place->run);
        line.cursor = std::clamp(place->cursor, 0, line.last);
        line.display_start = std::clamp(place->first_shown, 0, line.cursor);
        line.insert = place->insert;
        past_end = place->past_end;
    }
    keep_visible(line, false);
    if (mode == EDIT_MODE_DRAW) return 0;
    show_mode_cursor(line);
    uint16_t key;
    for (;;) {
        key = read_key();
        bool ends = false;
        switch (key) {
        case KEY_LEFT:
            if (past_end)
                past_end = false;
            else if (line.cursor == 0)
                ends = true;
            else
                --line.cursor;
            break;
        case KEY_RIGHT:
            if (past_end || line.cursor == line.last)
                ends = true;
            else
                ++line.cursor;
            break;
        case KEY_HOME:
            line.cursor = line.display_start = 0;
            past_end = false;
            break;
        case KEY_END: break;
        case KEY_BACKSPACE:
            if (past_end) {
                // The last digit typed goes, and typing goes on there.
                past_end = false;
                delete_at(value, line.cursor, line.last);
            } else if (line.cursor == 0) {
                ends = true;
            } else {
                --line.cursor;
                delete_at(value, line.cursor, line.last);
            }
            break;
        case KEY_DEL:
            if (!past_end) delete_at(value, line.cursor, line.last);
            break;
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
            } else if (past_end) {
                ends = true; // a full value takes nothing more
            } else {
                if (line.insert) shift_at(value, line.cursor, line.last);
                value[line.cursor] = static_cast<uint8_t>(b);
                if (line.cursor == line.last)
                    ends = past_end = true;
                else
                    ++line.cursor;
            }
        }
        keep_visible(line, false);
        if (ends) break;
    }
    set_cursor_shape(UNDERLINE_START, UNDERLINE_END);
    const int moved = right_justify(value, length);
    if (place)
        *place = EditPlace{.kept = true,
                           .cursor = line.cursor,
                           .first_shown = line.display_start,
                           .insert = line.insert,
                           .run = moved,
                           .past_end = past_end,
                           .key = key};
    return key;
}
