// Drawing and activating one field of the document display, and the status
// line of the active field.
#include "docview/display_state.h"

#include "charset/charset.h"
#include "lineedit/field_editors.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "textedit/text_editor.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Writes text (at most room bytes of it) at line[at].
void put(uint8_t* line, int at, const std::string& text, int room) {
    const int n = std::min<int>(static_cast<int>(text.size()), room);
    std::memcpy(line + at, text.data(), static_cast<size_t>(n));
}

std::string three_digits(int value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%3d", value);
    return buf;
}

} // namespace

uint8_t field_colour() { return cell_attribute(display.tables.colours, display.tables.colour_count, FIELD_COLOUR); }

void field_view_kind(uint8_t type, FieldView& view) {
    const ValueKind kind = type_of(type).kind;
    view.kind = kind == ValueKind::number      ? KIND_NUMBER
                : kind == ValueKind::long_text ? KIND_TEXT
                                               : KIND_LINE;
    if (view.kind == KIND_TEXT) {
        view.pass_a = 0;
        view.pass_b = -1;
    }
    view.latin = latin_type(type) ? 1 : 0;
}

void status_line_cells(const LayoutEntry& e, uint8_t out[PAGE_COLS]) {
    std::memset(out, ' ', PAGE_COLS);
    // Four numbers from the left, each followed by its label; read from the
    // right: field, subfield, occurrence shown, most occurrences.
    const int shown = e.occurrence() + 1;
    const struct {
        int value;
        const char* label;
    } items[] = {{e.max_occurrences(), "بیشینه"}, {shown, "تکرار"}, {e.subfield(), "زیرفیلد"}, {e.field(), "فیلد"}};
    int at = 35;
    for (const auto& item : items) {
        put(out, at, three_digits(item.value), 3);
        put(out, at + 4, charset::national(item.label), 7);
        at += 11;
    }
    if (e.max_occurrences() > 1) {
        const int32_t percent = int32_t{shown} * 100 / e.max_occurrences();
        char head[16];
        std::snprintf(head, sizeof head, "%%%3d", static_cast<int>(percent));
        put(out, 0, head, 4);
        const int full = std::min<int32_t>(percent / 4, 25);
        for (int k = 0; k < 25; ++k) out[4 + k] = k < full ? BAR_FULL : BAR_EMPTY;
    }
    for (int k = 0; k < PAGE_COLS; ++k)
        if (out[k] >= '0' && out[k] <= '9') out[k] = static_cast<uint8_t>(out[k] + 0x50);
}

uint16_t show_field(int i, uint8_t* document, uint8_t mode, EditPlace* place) {
    clear_pending_key();
    assert(i >= 0 && i < display.count);
    const LayoutEntry& e = display.tables.layout[i];
    const bool go = mode == EDIT_MODE_GO;

    FieldView v;
    v.field_attr = field_colour();
    v.attr = go ? display.tables.cursor_attr : v.field_attr;
    v.mode = mode;
    v.length = std::max<int16_t>(e.length(), 0);
    const int32_t offset = e.offset();
    // Stands in for a value whose place lies outside the document buffer
    // (a scrolled field of a damaged form): it is shown, and edited, as
    // blanks, for this call only.
    std::vector<uint8_t> outside_value;
    if (offset >= 0 && offset + v.length <= DOCUMENT_BYTES) {
        v.value = document + offset;
    } else {
        v.length = static_cast<int16_t>(std::min<int>(v.length, DOCUMENT_BYTES));
        outside_value.assign(size_t(std::max<int>(v.length, 1)), ' ');
        v.value = outside_value.data();
    }
    // Invariant: the editor is given length bytes inside one buffer.
    assert(v.length >= 0 && v.length <= DOCUMENT_BYTES);
    // The place is kept on the screen whatever the layout file says: a page
    // row beyond the page or a column beyond the row is not drawn, and
    // widths and heights are cut at the screen's edges.
    const bool on_screen = e.row() < PAGE_ROWS && e.column() < PAGE_COLS;
    if (on_screen) {
        v.row = static_cast<uint8_t>(e.row() + 1);
        v.col = e.column();
        v.width = static_cast<uint8_t>(std::min<int>(e.width(), PAGE_COLS - e.column()));
        v.height = static_cast<uint8_t>(std::clamp<int>(e.height(), 1, SCREEN_ROWS - v.row));
    }

    if (go) {
        uint8_t status[PAGE_COLS];
        status_line_cells(e, status);
        print_at(STATUS_ROW, 0, STATUS_ATTR, reinterpret_cast<const char*>(status), PAGE_COLS);
    }
    field_view_kind(e.type(), v);
    if (v.kind == KIND_TEXT)
        std::replace(v.value, v.value + v.length, uint8_t{0}, uint8_t{' '});

    if (!on_screen) return go ? read_key() : 0;

    auto run = [&v](uint8_t attr, uint8_t m, EditPlace* p) -> uint16_t {
        switch (v.kind) {
        case KIND_NUMBER:
            return edit_number(v.value, v.row, v.col, v.width, attr, v.length, v.latin == 0, m, p);
        case KIND_TEXT:
            return v.latin ? edit_text_latin(v.value, v.row, v.col, v.height, v.width, attr,
                                             v.length, m, v.pass_a, v.pass_b, p)
                           : edit_text_national(v.value, v.row, v.col, v.height, v.width, attr,
                                                v.length, m, v.pass_a, v.pass_b, p);
        default:
            return v.latin
                       ? edit_line_latin(v.value, v.row, v.col, v.width, attr, v.length, m, p)
                       : edit_line_national(v.value, v.row, v.col, v.width, attr, v.length, m, p);
        }
    };
    const uint16_t key = run(v.attr, mode, go ? place : nullptr);
    if (!go) return 0;

    // Back to the field colour once the field is left.
    if (v.kind == KIND_TEXT) {
        run(v.field_attr, EDIT_MODE_DRAW, nullptr);
    } else {
        const int n = std::min<int>(v.width, v.length);
        const int from = v.latin ? 0 : v.length - n;
        if (n > 0) print_at(v.row, v.col, v.field_attr, reinterpret_cast<const char*>(v.value + from), n);
    }
    set_cursor_shape(0, 0);
    return key;
}
