// The national line editor: a right-to-left value kept in the reverse of
// reading order, drawn from the box's right edge, with Latin typing (F9) and
// the run that lets numbers and Latin words read left to right.
#include "lineedit/field_editors.h"
#include "lineedit/field_ops.h"
#include "screen/keys.h"

#include "screen/keyboard.h"

#include <algorithm>
#include <cassert>
#include <cstring>

using namespace field_edit;

namespace {

bool is_run_char(uint16_t k) { return (k >= '0' && k <= '9') || k == '.' || k == '/'; }

// While editing, the value is in reading order (reversed from its stored
// form); the cursor's position counts in reading order too.
struct NationalEdit {
    Line line;
    bool latin = false; // F9: Latin typing
    // Characters typed at one insertion point that stays put, so that they
    // read left to right: a number, or everything typed in Latin typing.
    // They lie at cursor .. cursor + run - 1, the newest at the cursor.
    // Invariant: cursor + run <= last + 1.
    int run = 0;
    // The half-space has cut the letter before the cursor off from what
    // follows: the next letter starts a new word.
    bool cut = false;

    // Closes the run with the cursor just past it, where the next character
    // of the text goes.
    void close_run() {
        line.cursor = std::min(line.cursor + run, line.last);
        run = 0;
    }

    // The byte a typed key stores; reshapes the two bytes before the cursor.
    uint8_t shaped_byte(uint16_t k) {
        if (latin) return static_cast<uint8_t>(k);
        if (k == HARD_BREAK) return HARD_BREAK;
        uint8_t* v = line.value;
        const int c = line.cursor;
        if (cut) {
            // A word of its own: nothing before it to join or reshape.
            uint8_t work[3] = {' ', ' ', ' '};
            shape_insert(work, k);
            return work[0];
        }
        uint8_t work[3] = {c >= 1 ? v[c - 1] : uint8_t(' '), c >= 2 ? v[c - 2] : uint8_t(' '),
                           uint8_t(' ')};
        shape_insert(work, k);
        if (c >= 1) v[c - 1] = work[1];
        if (c >= 2) v[c - 2] = work[2];
        return work[0];
    }

    // Returns true when typing ends the editing.
    bool type(uint16_t k) {
        // A number (and, in Latin typing, anything typed) grows at one
        // insertion point; anything else first moves the cursor past it.
        // A run longer than the rest of the value has pushed its first
        // characters out: it counts the ones still there.
        if (latin || is_run_char(k))
            run = std::min(run + 1, line.last - line.cursor + 1);
        else
            close_run();
        const uint8_t b = shaped_byte(k);
        uint8_t* v = line.value;
        const int c = line.cursor;
        if (line.insert || latin) {
            shift_at(v, c, line.last);
            v[c] = b;
            if (!latin && run == 0) {
                if (c == line.last) return true;
                ++line.cursor;
            }
        } else if (run > 0) {
            const int earlier = std::min(run - 1, line.last - c);
            std::memmove(v + c + 1, v + c, static_cast<size_t>(earlier));
            v[c] = b;
            if (c + run > line.last) return true;
        } else {
            v[c] = b;
            if (c == line.last) return true;
            ++line.cursor;
        }
        return false;
    }

    // The letter before the cursor takes its form that joins nothing after
    // it. Inside a run the character before the cursor is a digit or Latin,
    // which has no such form: the key then does nothing, as it does where
    // there is no letter before.
    void half_space() {
        if (latin || run > 0 || line.cursor == 0) return;
        uint8_t& before = line.value[line.cursor - 1];
        const int form = cut_after(before);
        if (form < 0) return;
        before = static_cast<uint8_t>(form);
        cut = true;
    }

    // Returns true when the key ends the editing. A key that moves the
    // cursor closes the run where it leaves the cursor; one that leaves the
    // cursor where it is closes a number with the cursor past it, so that
    // the next character follows the number instead of overwriting its
    // newest digit. Latin typing stays one stretch until F9 ends it.
    bool handle(uint16_t key) {
        switch (key) {
        case KEY_LEFT: // one on in reading order
            if (line.cursor == line.last) return true;
            ++line.cursor;
            run = 0;
            return false;
        case KEY_RIGHT:
            if (line.cursor == 0) return true;
            --line.cursor;
            run = 0;
            return false;
        case KEY_HOME:
            line.cursor = line.display_start = 0;
            run = 0;
            return false;
        case KEY_END:
            if (!latin) close_run();
            return false;
        case KEY_BACKSPACE:
            // Inside a run the character to go is its newest, at the cursor,
            // even when the run began at the first position.
            if (line.cursor == 0 && !latin && run == 0) return true;
            if (!latin && run == 0) --line.cursor;
            delete_at(line.value, line.cursor, line.last);
            if (run > 0) --run;
            return false;
        case KEY_DEL:
            delete_at(line.value, line.cursor, line.last);
            if (run > 0) --run;
            if (!latin) close_run();
            return false;
        case KEY_INS:
            toggle_insert(line);
            if (!latin) close_run();
            return false;
        case KEY_F9:
            close_run();
            latin = !latin;
            return false;
        case KEY_HALF_SPACE:
            // In Latin typing Shift-Space is a space (terminals report it
            // whatever the layout).
            if (latin) return type(KEY_SPACE);
            half_space();
            return false;
        default:
            if (key >= HARD_BREAK && key <= 255 && key != KEY_CTRL_BACKSPACE) return type(key);
            return true;
        }
    }
};

} // namespace

uint16_t edit_line_national(uint8_t* value, int row, int col, int width, uint8_t attr, int length,
                            uint8_t mode, int start) {
    if (length <= 0) return mode == EDIT_MODE_DRAW ? 0 : read_key();
    NationalEdit ed{
        Line{value, length - 1, std::clamp(start, 0, length - 1), 0, row, col, width, attr, false}};
    reverse_bytes(value, length);
    keep_visible(ed.line, true);
    if (mode == EDIT_MODE_DRAW) {
        reverse_bytes(value, length);
        return 0;
    }
    set_cursor_shape(UNDERLINE_START, UNDERLINE_END);
    uint16_t key;
    for (;;) {
        key = read_key();
        if (key == KEY_F4) key = HARD_BREAK;
        const bool ends = ed.handle(key);
        if (key != KEY_HALF_SPACE) ed.cut = false;
        assert(ed.run >= 0 && ed.line.cursor + ed.run <= ed.line.last + 1);
        keep_visible(ed.line, true);
        if (ends) break;
    }
    set_cursor_shape(UNDERLINE_START, UNDERLINE_END);
    reverse_bytes(value, length);
    return key;
}
