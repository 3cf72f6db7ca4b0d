// The national and Latin line editors: one editor, in two directions. The
// national one keeps its value in the reverse of reading order (reading
// order while it edits), draws it from the box's right edge and shapes
// what it types, while numbers and Latin typing (F9) go in at one fixed
// point so that they read left to right. The Latin one keeps reading
// order, draws from the box's left edge, and national typing (F9) goes in
// at a fixed point so that a national word reads right to left.
#include "lineedit/field_editors.h"
#include "lineedit/field_ops.h"

#include "screen/keyboard.h"
#include "screen/typing.h"
#include "screen/keys.h"

#include <algorithm>
#include <cassert>
#include <cstring>

using namespace field_edit;

namespace {

struct LineEdit {
    Line line;
    bool national;      // the national editor; else the Latin one
    bool other = false; // F9: the other script
    // Characters typed at one insertion point that stays put, the newest at
    // the cursor and the earlier ones after it: a number in national text,
    // and everything typed in the other script. A run longer than the rest
    // of the value has pushed its first characters out: it counts the ones
    // still there.
    // Invariant: cursor + run <= last + 1.
    int run = 0;
    // The half-space has cut the letter before the cursor off from what
    // follows: the next letter starts a new word.
    bool cut = false;
    // The value's last place was filled by typing: nothing more goes in.
    bool past_end = false;

    // What is typed now is national text: the national editor's own
    // script, or the Latin editor's national typing.
    bool typing_national() const { return national != other; }

    void close_run() { typing::close_run(line.cursor, run, line.last); }
    // A key that leaves the cursor where it is closes a number with the
    // cursor past it, so that the next character follows the number
    // instead of overwriting its newest digit. The other script stays one
    // stretch until F9 ends it.
    void close_number() {
        if (!other) close_run();
    }

    uint8_t* at(int p) { return p >= 0 && p <= line.last ? line.value + p : nullptr; }
    // The places before and after p in the reading order of the national
    // text p is in: the value's own order in the national editor; in the
    // Latin editor's national stretch, whose newest letter stands at the
    // cursor, the other way round.
    uint8_t* before(int p) { return at(national ? p - 1 : p + 1); }
    uint8_t* after(int p) { return at(national ? p + 1 : p - 1); }

    // The byte a typed key stores at the cursor; national text reshapes
    // the letters before it.
    uint8_t stored_byte(uint16_t k) {
        if (!typing_national()) return static_cast<uint8_t>(k);
        // The national editor types before the cursor's place; the Latin
        // editor's national stretch has its letters before it at the
        // cursor and after.
        const int c = line.cursor;
        if (national) return typing::national_byte(k, before(c), before(c - 1), cut);
        return typing::national_byte(k, at(c), at(c + 1), cut);
    }

    // Returns true when typing ends the editing.
    bool type(uint16_t k) {
        // A full value takes nothing more: the key ends the editing.
        if (past_end) return true;
        uint8_t* v = line.value;
        if (typing::grows_run(k, other, national)) {
            run = std::min(run + 1, line.last - line.cursor + 1);
            const int c = line.cursor;
            const uint8_t b = stored_byte(k);
            if (line.insert || other) {
                shift_at(v, c, line.last);
                v[c] = b;
                if (typing_national()) typing::rejoin_typed(v[c], after(c));
                return false;
            }
            // Overwrite: the run's earlier characters move on by one.
            const int earlier = std::min(run - 1, line.last - c);
            std::memmove(v + c + 1, v + c, static_cast<size_t>(earlier));
            v[c] = b;
            if (c + run > line.last) {
                past_end = true;
                return true;
            }
            return false;
        }
        close_run();
        const int c = line.cursor;
        const uint8_t b = stored_byte(k);
        if (line.insert) shift_at(v, c, line.last);
        v[c] = b;
        if (typing_national()) typing::rejoin_typed(v[c], after(c));
        if (c == line.last) {
            past_end = true;
            return true;
        }
        ++line.cursor;
        return false;
    }

    // Deletes at p; national text around it joins again.
    void delete_char(int p) {
        const uint8_t gone = line.value[p];
        delete_at(line.value, p, line.last);
        if (national)
            typing::rejoin_deleted(before(p), gone, at(p));
        else if (other)
            typing::rejoin_deleted(at(p), gone, after(p));
    }

    // The letter before the cursor (in the Latin editor's national stretch
    // the one at it) takes its form that joins nothing after it. Inside a
    // number the character before the cursor is a digit, which has none:
    // the key then does nothing, as it does where there is no letter.
    void half_space() {
        if (past_end) return;
        uint8_t* letter = national ? (run > 0 ? nullptr : before(line.cursor)) : at(line.cursor);
        if (letter && typing::cut_word(*letter)) cut = true;
    }

    void backspace_acts() {
        // Inside a run (or in the other script) the character to go is the
        // one at the cursor, the run's newest.
        if (!other && run == 0) --line.cursor;
        delete_char(line.cursor);
        if (run > 0) --run;
    }

    // Returns true when the key ends the editing. A key that moves the
    // cursor closes the run where it leaves the cursor.
    bool handle(uint16_t key) {
        switch (key) {
        case KEY_LEFT:
        case KEY_RIGHT:
            // Left goes on in reading order in the national editor, back in
            // the Latin one; from past the end, back is onto the last place.
            if ((key == KEY_LEFT) == national) {
                if (past_end || line.cursor == line.last) return true;
                ++line.cursor;
            } else if (past_end) {
                past_end = false;
            } else {
                if (line.cursor == 0) return true;
                --line.cursor;
            }
            run = 0;
            return false;
        case KEY_HOME:
            line.cursor = line.display_start = 0;
            run = 0;
            past_end = false;
            return false;
        case KEY_END: close_number(); return false;
        case KEY_BACKSPACE:
            if (past_end) {
                // The last character typed goes, and typing goes on there.
                past_end = false;
                if (other || run > 0)
                    backspace_acts();
                else
                    delete_char(line.cursor);
                return false;
            }
            if (line.cursor == 0 && !other && run == 0) return true;
            backspace_acts();
            return false;
        case KEY_DEL:
            if (past_end) return false;
            delete_char(line.cursor);
            if (run > 0) --run;
            close_number();
            return false;
        case KEY_INS:
            toggle_insert(line);
            close_number();
            return false;
        case KEY_F9:
            // Leaving the other script, the cursor goes past what it typed.
            close_run();
            other = !other;
            return false;
        case KEY_HALF_SPACE:
            // Outside national text Shift-Space is a space (terminals report
            // it whatever the layout).
            if (!typing_national()) return type(KEY_SPACE);
            half_space();
            return false;
        default:
            if (key >= HARD_BREAK && key <= 255 && key != KEY_CTRL_BACKSPACE) return type(key);
            return true;
        }
    }

    void check() const {
        assert(run >= 0 && line.cursor + run <= line.last + 1);
        assert(line.cursor >= 0 && line.cursor <= line.last);
    }
};

uint16_t edit_line(bool national, uint8_t* value, int row, int col, int width, uint8_t attr,
                   int length, uint8_t mode, EditPlace* place) {
    if (length <= 0) return mode == EDIT_MODE_DRAW ? 0 : read_key();
    LineEdit ed{Line{value, length - 1, 0, 0, row, col, width, attr, false}, national};
    if (place && place->kept && mode != EDIT_MODE_DRAW) {
        Line& l = ed.line;
        l.cursor = std::clamp(place->cursor, 0, l.last);
        l.display_start = std::clamp(place->first_shown, 0, l.cursor);
        l.insert = place->insert;
        ed.other = place->other_script;
        ed.run = std::clamp(place->run, 0, l.last - l.cursor + 1);
        ed.cut = place->cut;
        ed.past_end = place->past_end;
    }
    if (national) reverse_bytes(value, length);
    keep_visible(ed.line, national);
    if (mode == EDIT_MODE_DRAW) {
        if (national) reverse_bytes(value, length);
        return 0;
    }
    show_mode_cursor(ed.line);
    uint16_t key;
    for (;;) {
        key = read_key();
        if (key == KEY_F4) key = HARD_BREAK;
        const bool ends = ed.handle(key);
        // The half-space's cut holds for the key after it; a key that ends
        // the editing leaves it for the next call.
        if (!ends && key != KEY_HALF_SPACE) ed.cut = false;
        ed.check();
        keep_visible(ed.line, national);
        if (ends) break;
    }
    set_cursor_shape(UNDERLINE_START, UNDERLINE_END);
    if (national) reverse_bytes(value, length);
    if (place) {
        const Line& l = ed.line;
        *place = EditPlace{.kept = true,
                           .cursor = l.cursor,
                           .first_shown = l.display_start,
                           .insert = l.insert,
                           .other_script = ed.other,
                           .run = ed.run,
                           .cut = ed.cut,
                           .past_end = ed.past_end,
                           .key = key};
    }
    return key;
}

} // namespace

uint16_t edit_line_national(uint8_t* value, int row, int col, int width, uint8_t attr, int length,
                            uint8_t mode, EditPlace* place) {
    return edit_line(true, value, row, col, width, attr, length, mode, place);
}

uint16_t edit_line_latin(uint8_t* value, int row, int col, int width, uint8_t attr, int length,
                         uint8_t mode, EditPlace* place) {
    return edit_line(false, value, row, col, width, attr, length, mode, place);
}
