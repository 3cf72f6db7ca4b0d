// The browse loop of the document display: the active field, and the keys
// that move between fields, pages and the occurrences of repeated fields.
#include "docview/display_state.h"

#include "lineedit/field_editors.h"
#include "platform/platform.h"
#include "screen/keyboard.h"
#include "screen/keys.h"

#include <cassert>

namespace {

// Pre: 0 <= i < display.count.
LayoutEntry& entry(int i) {
    assert(i >= 0 && i < display.count);
    return display.tables.layout[i];
}

bool same_page(int j, int i) { return j >= 0 && j < display.count && entry(j).page() == entry(i).page(); }

void move_if_same_page(int j) {
    if (same_page(j, display.current)) display.current = j;
}

// The first entry after (step 1) or before (step -1) the current one that
// the test accepts, or -1.
template <class Test> int find_from_current(int step, Test accept) {
    for (int j = display.current + step; j >= 0 && j < display.count; j += step)
        if (accept(entry(j))) return j;
    return -1;
}

// Moves every entry of the current page that shows field f on by delta
// occurrences, whatever its subfield, and draws them again.
void scroll_field(uint8_t f, int delta) {
    const int e = display.current;
    assert(e >= 0 && e < display.count);
    int first = e;
    while (first > 0 && same_page(first - 1, e)) --first;
    for (int i = first; same_page(i, e); ++i) {
        LayoutEntry& l = entry(i);
        if (l.field() != f) continue;
        l.set_occurrence(static_cast<uint8_t>(l.occurrence() + delta));
        l.set_offset(static_cast<int16_t>(l.offset() + delta * l.stride()));
    }
    for (int i = first; same_page(i, e); ++i)
        if (entry(i).field() == f) show_field(i, display.document, EDIT_MODE_DRAW);
}

// Down (step 1) or Up (step -1) on a repeated field: to the entry drawing
// the neighbouring occurrence on this page, else scroll the field's rows.
void step_occurrence(int step) {
    const LayoutEntry& e = entry(display.current);
    const int occurrence = e.occurrence(), most = e.max_occurrences();
    if (step > 0 && (most <= 1 || occurrence >= most - 1)) return;
    if (step < 0 && (most < 2 || occurrence == 0)) return;
    const uint8_t f = e.field(), s = e.subfield();
    const int j = find_from_current(step, [&](const LayoutEntry& l) {
        return l.field() == f && l.subfield() == s && l.occurrence() != occurrence;
    });
    if (j >= 0 && same_page(j, display.current)) {
        display.current = j;
        return;
    }
    scroll_field(f, step);
}

void page_down() {
    const int page = entry(display.current).page();
    const int j = find_from_current(1, [page](const LayoutEntry& l) { return l.page() != page; });
    if (j < 0) return;
    display.current = j;
    display.redraw = true;
}

// To the first entry of the previous page; on the first page nothing moves.
void page_up() {
    int j = display.current;
    while (j > 0 && same_page(j - 1, display.current)) --j;
    if (j == 0) return;
    --j;
    const int previous = j;
    while (j > 0 && same_page(j - 1, previous)) --j;
    display.current = j;
    display.redraw = true;
}

} // namespace

void browse_key(uint16_t key) {
    // The moves need a current entry: an empty table has no other entry,
    // and they do nothing there.
    const bool entries = display.count > 0;
    const LayoutEntry* e = entries ? &entry(display.current) : nullptr;
    const uint8_t f = e ? e->field() : 0, s = e ? e->subfield() : 0, o = e ? e->occurrence() : 0;
    const auto other_field = [f](const LayoutEntry& l) { return l.field() != f; };
    const auto other_subfield = [f, s, o](const LayoutEntry& l) {
        return l.field() == f && l.occurrence() == o && l.subfield() != s;
    };
    switch (key) {
    case KEY_F8: return pick_word();
    case KEY_ALT_F8: return highlight_words();
    case KEY_TAB:
    case KEY_ENTER:
        if (entries) move_if_same_page(display.current + 1);
        return;
    case KEY_SHIFT_TAB:
        if (entries) move_if_same_page(display.current - 1);
        return;
    case KEY_CTRL_ENTER:
        if (entries) move_if_same_page(find_from_current(1, other_field));
        return;
    case KEY_CTRL_BACKSPACE:
        if (entries) move_if_same_page(find_from_current(-1, other_field));
        return;
    case KEY_LEFT:
    case KEY_CTRL_LEFT:
        if (entries) move_if_same_page(find_from_current(1, other_subfield));
        return;
    case KEY_RIGHT:
    case KEY_CTRL_RIGHT:
        if (entries) move_if_same_page(find_from_current(-1, other_subfield));
        return;
    case KEY_DOWN:
        if (entries) step_occurrence(1);
        return;
    case KEY_UP:
        if (entries) step_occurrence(-1);
        return;
    case KEY_PGDN:
        if (entries) page_down();
        return;
    case KEY_PGUP:
        if (entries) page_up();
        return;
    default: return platform::bell();
    }
}

uint16_t browse_fields(LayoutEntry* layout, int count, const char* path, uint8_t* document, uint8_t field,
                       uint8_t subfield, uint8_t occurrence) {
    display.tables.layout = layout;
    display.count = count > 0 ? count : 0;
    display.document = document;
    display.current = 0;
    for (int i = 0; i < display.count; ++i)
        if (layout[i].field() == field && layout[i].subfield() == subfield && layout[i].occurrence() == occurrence) {
            display.current = i;
            break;
        }
    display.redraw = true;
    // Where the editing of the current field left off: after a key that
    // moved nowhere (refused with the bell, or a move with no field to go
    // to) the field goes on from there.
    EditPlace place;
    for (;;) {
        if (display.redraw) {
            show_page(display.current, path);
            display.redraw = false;
            place = EditPlace{};
        }
        const int current = display.current;
        const int32_t offset = display.count > 0 ? entry(current).offset() : 0;
        const uint16_t key = display.count > 0
                                 ? show_field(display.current, document, EDIT_MODE_GO, &place)
                                 : read_key();
        if (key == KEY_ESC || key == KEY_CTRL_END) return key;
        browse_key(key);
        // Another field, or another occurrence of this one, starts afresh.
        if (display.count > 0 && (display.current != current || entry(current).offset() != offset))
            place = EditPlace{};
    }
}
