// Showing field values from the window's data buffer, and field highlights.
//
// Everything shown of a value is read from its own bytes in the buffer
// (data_binding.h): a value shorter than its field is shown with blanks
// beside it, Latin text at the left, everything else at the right, where
// the editors put it.
#include "window/field_display.h"

#include "window/open_window_parts.h"

#include "charset/packed_digits.h"
#include "platform/platform.h"
#include "window/data_binding.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace {

constexpr int WORK_CHARS = 80;
constexpr uint8_t NO_ACTION = 255;

// Writes n cells from the field's first cell, each piece at most to the
// window's right edge, the next piece at column 0 of the next row.
void print_in_pieces(Window* w, const WindowField& f, const uint8_t* text, int n) {
    if (w->width == 0) return;
    const FieldCell at = field_cell(w, f);
    int r = at.row, c = at.col;
    while (n > 0) {
        const int piece = std::min(n, w->width - c);
        print_in_window(w, r, c, reinterpret_cast<const char*>(text), piece);
        text += piece;
        n -= piece;
        ++r;
        c = 0;
    }
}

// The width cells of a packed number: its digits at the right, the last
// ones when there are more than cells, blanks before fewer. Leading zero
// digits show as blanks.
void packed_cells(const WindowField& f, const uint8_t* value, uint8_t* cells, int width) {
    const int digits = std::min<int>(f.length, WORK_CHARS);
    uint8_t text[WORK_CHARS];
    unpack_for_display(text, value, digits, (f.type & FT_NATIONAL) ? 0x80 : '0');
    if (digits >= width) {
        std::memcpy(cells, text + digits - width, static_cast<size_t>(width));
    } else {
        std::memset(cells, ' ', static_cast<size_t>(width - digits));
        std::memcpy(cells + width - digits, text, static_cast<size_t>(digits));
    }
}

// Shows field i. Pre: the window has a buffer that every field fits.
void show_value(Window* w, int i) {
    const WindowField& f = w->fields[i];
    if (f.length == 0 || (f.type & FT_HOT)) return; // labels, buttons, hot items
    const int width = std::min<int>(f.width, WORK_CHARS);
    if (width == 0) return; // a count of 0 would mean "up to a NUL"
    uint8_t* value = field_value(w, f);
    if (value == nullptr) return;

    // The part shown: the end of a longer value, except for Latin text and
    // packed numbers (whose digits are taken whole below). avail: bytes
    // from there to the end of the value.
    uint8_t* shown = value;
    int avail = f.length;
    if (!(f.type & FT_PACKED) && f.type != 0 && f.length > f.width) {
        shown += f.length - f.width;
        avail = f.width;
    }
    w->current_field = static_cast<uint8_t>(i);
    if (f.action != NO_ACTION && w->actions != nullptr && w->actions[f.action] != nullptr)
        w->actions[f.action](w, shown, ACT_DISPLAY);

    uint8_t cells[WORK_CHARS];
    if (f.type & FT_PACKED) {
        packed_cells(f, value, cells, width);
        const FieldCell at = field_cell(w, f);
        print_in_window(w, at.row, at.col, reinterpret_cast<const char*>(cells), width);
        return;
    }
    if (avail >= width) {
        std::memcpy(cells, shown, static_cast<size_t>(width));
    } else if (f.type == 0) {
        std::memcpy(cells, shown, static_cast<size_t>(avail));
        std::memset(cells + avail, ' ', static_cast<size_t>(width - avail));
    } else {
        std::memset(cells, ' ', static_cast<size_t>(width - avail));
        std::memcpy(cells + width - avail, shown, static_cast<size_t>(avail));
    }
    print_in_pieces(w, f, cells, width);
}

// The window loses its buffer, and the reason goes to the error output.
bool refuse(Window* w, int index, size_t size) {
    report_window_fault("\nopen error on " + window_source_name(w) + "\n" +
                            field_outside_reason(w, index, size),
                        false);
    w->data = nullptr;
    w->data_size = 0;
    return false;
}

} // namespace

FieldCell field_cell(const Window* w, const WindowField& f) {
    if (w->width > 0 && f.col >= w->width) return {f.row + 1, 0};
    return {f.row, f.col};
}

bool show_field_values(Window* w, uint8_t* data, size_t data_size) {
    if (w == nullptr) return false;
    assert(w->field_count <= MAX_WINDOW_FIELDS);
    if (data != nullptr) {
        const int outside = first_field_outside(w, data_size);
        if (outside >= 0) return refuse(w, outside, data_size);
        bind_data(w, data, data_size);
    } else if (w->data != nullptr) {
        // The caller may have changed the field table since it was bound.
        const int outside = first_field_outside(w, w->data_size);
        if (outside >= 0) return refuse(w, outside, w->data_size);
    }
    if (w->data == nullptr) return false; // no values to show yet
    for (int i = 0; i < w->field_count; ++i) show_value(w, i);
    return true;
}

void highlight_field(Window* w, int index, int bg, int fg) {
    if (w == nullptr || index < 0 || index >= w->field_count) return;
    const WindowField& f = w->fields[index];
    if (bg == 0 && fg == 0) {
        bg = f.attr >> 4;
        fg = f.attr & 0x0F;
    }
    const FieldCell at = field_cell(w, f);
    highlight_cells(w, at.row, at.col, bg, fg, f.width);
    w->current_field = static_cast<uint8_t>(index);
}

void unhighlight_field(Window* w) {
    if (w == nullptr || w->current_field >= w->field_count) return;
    const WindowField& f = w->fields[w->current_field];
    const FieldCell at = field_cell(w, f);
    refresh_cells(w->row + at.row, w->col + at.col, f.width);
}
