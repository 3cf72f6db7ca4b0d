// The keys of the text editor: typing with contextual shaping, the run of
// a number or of the other script, the half-space, deleting, cursor
// movement, the mark hooks and the paste file.
#include "textedit/text_ops.h"

#include "screen/keyboard.h"
#include "screen/typing.h"
#include "screen/keys.h"

#include <algorithm>

namespace text_edit {

namespace {

// The place pos of the text (before the marker), or null.
uint8_t* at(Editor& ed, int pos) {
    return pos >= 0 && pos < ed.marker() ? ed.value + pos : nullptr;
}

// The cursor past the run, which closes: where the next character of the
// text goes.
void close_run(Editor& ed) { typing::close_run(ed.cursor, ed.run, ed.marker()); }

// A key that leaves the cursor where it is ends a number with the cursor
// past it, so that the next character follows the number instead of
// overwriting its newest digit. The other script stays one stretch until
// F9 ends it.
void close_number(Editor& ed) {
    if (!ed.other_script) close_run(ed);
}

// The places before and after pos in the reading order of the national
// text pos is in: the text's own order in the national variant; in the
// Latin variant's national stretch, whose newest letter stands at the
// cursor, the other way round.
uint8_t* before(Editor& ed, int pos) { return at(ed, ed.national() ? pos - 1 : pos + 1); }
uint8_t* after(Editor& ed, int pos) { return at(ed, ed.national() ? pos + 1 : pos - 1); }

// National variant. A number (digits, '.', '/') goes in at one insertion
// point that stays put, so it reads left to right; the next other key moves
// the cursor past it. Latin typing (F9) inserts at a fixed point the same
// way, for as long as it lasts.
void type_national(Editor& ed, uint16_t k) {
    const bool grows_run = typing::grows_run(k, ed.other_script, true);
    if (grows_run) {
        ++ed.run;
    } else {
        close_run(ed);
    }
    const bool inserting = ed.insert || ed.other_script || ed.run > 0;
    // Nothing is typed over the marker, nor into a value without room.
    if (inserting ? ed.end >= ed.length : ed.cursor == ed.marker()) {
        if (grows_run) --ed.run;
        return;
    }
    const int c = ed.cursor;
    uint8_t b = static_cast<uint8_t>(k);
    if (!ed.other_script) b = typing::national_byte(k, at(ed, c - 1), at(ed, c - 2), ed.cut);
    if (inserting) {
        insert_at(ed, c, b);
        if (ed.run == 0) ++ed.cursor;
    } else {
        ed.value[c] = b;
        ++ed.cursor;
    }
    if (!ed.other_script) typing::rejoin_typed(ed.value[c], at(ed, c + 1));
}

// Latin variant. National typing (F9) puts each letter in at the cursor,
// which stays, so a national word reads right to left.
void type_latin(Editor& ed, uint16_t k) {
    const int c = ed.cursor;
    if (ed.other_script) {
        if (ed.end >= ed.length) return;
        const uint8_t b = typing::national_byte(k, at(ed, c), at(ed, c + 1), ed.cut);
        insert_at(ed, c, b);
        typing::rejoin_typed(ed.value[c], at(ed, c - 1));
        ++ed.run;
        return;
    }
    if (ed.insert) {
        if (insert_at(ed, c, static_cast<uint8_t>(k))) ++ed.cursor;
    } else if (c < ed.marker()) {
        ed.value[c] = static_cast<uint8_t>(k);
        ++ed.cursor;
    }
}

// The letter before the cursor in reading order takes its form that joins
// nothing after it: in national text the byte before the cursor, in
// national typing inside Latin text the byte at it. Where that is no letter
// with such a form (a digit or Latin letter of a run included), nothing
// happens.
void half_space(Editor& ed) {
    uint8_t* letter = nullptr;
    if (ed.national()) {
        if (ed.other_script || ed.run > 0) return;
        letter = at(ed, ed.cursor - 1);
    } else {
        if (!ed.other_script) return;
        letter = at(ed, ed.cursor);
    }
    if (letter && typing::cut_word(*letter)) ed.cut = true;
}

int clamp_marks(int n) { return std::clamp(n, 0, MAX_MARKS); }

// Deleting a marked character asks the word hook for the new marks.
void delete_char(Editor& ed, int pos) {
    if (pos >= ed.marker()) return;
    const bool marked = mark_at(ed, pos);
    const uint8_t gone = ed.value[pos];
    delete_at(ed, pos);
    // National text around the gap joins again.
    if (ed.national())
        typing::rejoin_deleted(before(ed, pos), gone, at(ed, pos));
    else if (ed.other_script)
        typing::rejoin_deleted(at(ed, pos), gone, after(ed, pos));
    if (marked && hooks().word)
        ed.mark_count = clamp_marks(hooks().word(ed.cursor, 0, ed.marks, ed.mark_count));
}

void backspace(Editor& ed) {
    // With the other script or an open number the character to go is the
    // one at the cursor, so the text start is no bar.
    const bool acts = ed.other_script || ed.run > 0 ? ed.cursor < ed.marker() : ed.cursor > 0;
    if (!acts) return;
    if (!ed.other_script && ed.run == 0) --ed.cursor;
    if (ed.cursor < ed.marker()) {
        delete_char(ed, ed.cursor);
        if (ed.run > 0) --ed.run;
    }
}

void forward(Editor& ed) {
    if (ed.cursor < ed.marker()) ++ed.cursor;
}
void back(Editor& ed) {
    if (ed.cursor > 0) --ed.cursor;
}

// Up and Down keep the offset from the line start, but stay on the line.
void to_line(Editor& ed, int from, int to) {
    const LineTable& t = ed.lines;
    const int offset = ed.cursor - t.start[from];
    ed.cursor = std::min(t.start[to] + offset, t.start[to + 1] - 1);
}

void toggle_insert(Editor& ed) {
    ed.insert = !ed.insert;
    if (ed.insert)
        set_cursor_shape(BLOCK_START, BLOCK_END);
    else
        set_cursor_shape(UNDERLINE_START, UNDERLINE_END);
}

} // namespace

bool handle_key(Editor& ed, uint16_t key) {
    const LineTable& t = ed.lines;
    const int cl = line_of(t, ed.cursor);
    const TextEditorHooks& h = hooks();
    // The keys that move the cursor close the run where they leave it.
    switch (key) {
    case KEY_LEFT:
    case KEY_RIGHT:
    case KEY_HOME:
    case KEY_END:
    case KEY_UP:
    case KEY_DOWN: ed.run = 0; break;
    default: break;
    }
    switch (key) {
    case KEY_BACKSPACE: backspace(ed); return false;
    case KEY_DEL:
        // Inside a run the character at the cursor is its newest.
        if (ed.run > 0) --ed.run;
        delete_char(ed, ed.cursor);
        close_number(ed);
        return false;
    case KEY_INS:
        toggle_insert(ed);
        close_number(ed);
        return false;
    case KEY_F9:
        close_run(ed);
        ed.other_script = !ed.other_script;
        return false;
    case KEY_HALF_SPACE:
        // In Latin typing Shift-Space is a space (terminals report it
        // whatever the layout).
        if (ed.national() == ed.other_script) {
            ed.national() ? type_national(ed, KEY_SPACE) : type_latin(ed, KEY_SPACE);
            return false;
        }
        half_space(ed);
        return false;
    case KEY_LEFT: ed.national() ? forward(ed) : back(ed); return false;
    case KEY_RIGHT: ed.national() ? back(ed) : forward(ed); return false;
    case KEY_HOME: ed.cursor = t.start[cl]; return false;
    case KEY_END: ed.cursor = t.start[cl + 1] - 1; return false;
    case KEY_UP:
        if (cl > 0) to_line(ed, cl, cl - 1);
        return false;
    case KEY_DOWN:
        if (cl + 1 < t.count) to_line(ed, cl, cl + 1);
        return false;
    case KEY_F8:
        if (h.word) ed.mark_count = clamp_marks(h.word(ed.cursor, 0, ed.marks, ed.mark_count));
        close_number(ed);
        return false;
    case KEY_SHIFT_F8:
        ed.mark_count = 0;
        close_number(ed);
        return false;
    case KEY_CTRL_F8:
        if (h.mark_a) ed.mark_count = clamp_marks(h.mark_a(0, ed.end, ed.marks));
        close_number(ed);
        return false;
    case KEY_ALT_F8:
        if (h.mark_b) ed.mark_count = clamp_marks(h.mark_b(0, ed.end, ed.marks));
        close_number(ed);
        return false;
    case KEY_ALT_F5:
    case KEY_ALT_F7:
        if (h.list)
            h.list(ed.marks, ed.mark_count, ed.pass_a, ed.pass_b, key == KEY_ALT_F5 ? 0 : 1,
                   ed.national() ? 0 : 1);
        close_number(ed);
        return false;
    case KEY_ALT_F3:
        copy_to_paste_file(ed);
        close_number(ed);
        return false;
    case KEY_ALT_F4:
        close_number(ed); // where the cursor stays when there is nothing to paste
        paste_from_paste_file(ed);
        return false;
    default:
        if (key >= HARD_BREAK && key <= 255 && key != KEY_CTRL_BACKSPACE) {
            if (ed.national())
                type_national(ed, key);
            else
                type_latin(ed, key);
            return false;
        }
        return true;
    }
}

} // namespace text_edit
