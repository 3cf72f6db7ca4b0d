// The Latin line editor: a left-to-right value in reading order, drawn from
// the box's left edge, with national typing (F9) inserted at a fixed point
// so that a national word reads right to left.
#include "lineedit/field_editors.h"
#include "lineedit/field_ops.h"
#include "screen/keys.h"

#include "screen/keyboard.h"

#include <algorithm>
#include <cassert>

using namespace field_edit;

namespace {

struct LatinEdit {
    Line line;
    bool national = false; // F9: national typing
    // What national typing has put in at the cursor, which stays: the
    // newest letter at the cursor, the earlier ones after it.
    // Invariant: cursor + run <= last + 1.
    int run = 0;
    // The half-space has cut the letter at the cursor (the one before in
    // the national word's reading order) off: the next letter starts anew.
    bool cut = false;

    // Returns true when typing ends the editing.
    bool type(uint16_t k) {
        uint8_t* v = line.value;
        const int c = line.cursor;
        if (national) {
            // The new letter goes in at the cursor, pushing the earlier ones
            // on; the cursor stays.
            uint8_t b = HARD_BREAK;
            if (k != HARD_BREAK) {
                uint8_t work[3] = {v[c], c + 1 <= line.last ? v[c + 1] : uint8_t(' '),
                                   uint8_t(' ')};
                if (cut) work[0] = work[1] = ' ';
                shape_insert(work, k);
                if (!cut) {
                    v[c] = work[1];
                    if (c + 1 <= line.last) v[c + 1] = work[2];
                }
                b = work[0];
            }
            shift_at(v, c, line.last);
            v[c] = b;
            run = std::min(run + 1, line.last - c + 1);
            return false;
        }
        if (line.insert) shift_at(v, c, line.last);
        v[c] = static_cast<uint8_t>(k);
        if (c == line.last) return true;
        ++line.cursor;
        return false;
    }

    // The letter at the cursor takes its form that joins nothing after it;
    // only national typing has letters to cut.
    void half_space() {
        if (!national) return;
        uint8_t& before = line.value[line.cursor];
        const int form = cut_after(before);
        if (form < 0) return;
        before = static_cast<uint8_t>(form);
        cut = true;
    }

    bool handle(uint16_t key) {
        switch (key) {
        case KEY_LEFT:
            if (line.cursor == 0) return true;
            --line.cursor;
            run = 0;
            return false;
        case KEY_RIGHT:
            if (line.cursor == line.last) return true;
            ++line.cursor;
            run = 0;
            return false;
        case KEY_HOME:
            line.cursor = line.display_start = 0;
            run = 0;
            return false;
        case KEY_END: return false;
        case KEY_BACKSPACE:
            if (line.cursor == 0 && !national) return true;
            if (!national) --line.cursor;
            delete_at(line.value, line.cursor, line.last);
            if (run > 0) --run;
            return false;
        case KEY_DEL:
            delete_at(line.value, line.cursor, line.last);
            if (run > 0) --run;
            return false;
        case KEY_INS: toggle_insert(line); return false;
        case KEY_F9:
            // Leaving national typing, the cursor goes past what it typed,
            // so that the Latin text goes on after the national words.
            line.cursor = std::min(line.cursor + run, line.last);
            run = 0;
            national = !national;
            return false;
        case KEY_HALF_SPACE:
            // In Latin typing Shift-Space is a space (terminals report it
            // whatever the layout).
            if (!national) return type(KEY_SPACE);
            half_space();
            return false;
        default:
            if (key >= HARD_BREAK && key <= 255 && key != KEY_CTRL_BACKSPACE) return type(key);
            return true;
        }
    }
};

} // namespace

uint16_t edit_line_latin(uint8_t* value, int row, int col, int width, uint8_t attr, int length,
                         uint8_t mode) {
    if (length <= 0) return mode == EDIT_MODE_DRAW ? 0 : read_key();
    LatinEdit ed{Line{value, length - 1, 0, 0, row, col, width, attr, false}};
    draw(ed.line, false);
    if (mode == EDIT_MODE_DRAW) return 0;
    set_cursor_shape(UNDERLINE_START, UNDERLINE_END);
    uint16_t key;
    for (;;) {
        key = read_key();
        if (key == KEY_F4) key = HARD_BREAK;
        const bool ends = ed.handle(key);
        if (key != KEY_HALF_SPACE) ed.cut = false;
        assert(ed.run >= 0 && ed.line.cursor + ed.run <= ed.line.last + 1);
        keep_visible(ed.line, false);
        if (ends) break;
    }
    set_cursor_shape(UNDERLINE_START, UNDERLINE_END);
    return key;
}
