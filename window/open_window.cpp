// The entry of the window language: marker scans, prefix, and the parts
// every window shares.
#include "window/window.h"

#include "platform/platform.h"
#include "screen/keyboard.h"
#include "window/data_binding.h"
#include "window/field_display.h"
#include "window/open_window_parts.h"

#include <algorithm>
#include <cassert>
#include <cctype>

MarkupScan scan_markup(const char* markup) {
    MarkupScan scan;
    bool frame_seen = false;
    for (const char* p = markup; *p != 0; ++p) {
        if (p[0] != '<' || p[1] == 0) continue;
        const char tag = static_cast<char>(std::toupper(static_cast<unsigned char>(p[1])));
        if (!frame_seen && (tag == 'X' || tag == 'Q')) {
            scan.frame = tag == 'X' ? 1 : 2;
            frame_seen = true;
        }
        if (tag == 'V') scan.no_save = true;
        if (tag == 'I') scan.keep_image = true;
    }
    return scan;
}

bool attach_save_under(Window* w, const MarkupScan& scan, uint8_t* save_buffer) {
    if (save_buffer != nullptr) {
        w->save_buffer = save_buffer;
        w->save_is_callers = 1;
    } else if (!scan.no_save) {
        w->save_buffer = static_cast<uint8_t*>(platform::heap_alloc(save_under_size(w)));
        if (w->save_buffer == nullptr) return false;
    }
    save_under(w);
    return true;
}

std::string bind_opened(Window* w, DataBuffer data) {
    if (data.data == nullptr) return {};
    const int outside = first_field_outside(w, data.size);
    if (outside >= 0) return field_outside_reason(w, outside, data.size);
    bind_data(w, data.data, data.size);
    return {};
}

namespace {
// Set by the program once its screen is up; whole run. reporting: a fault
// met while the reporter's own box opens is only written.
WindowFaultReporter fault_reporter = nullptr;
bool reporting = false;
} // namespace

void set_window_fault_reporter(WindowFaultReporter reporter) { fault_reporter = reporter; }

void report_window_fault(const std::string& text, bool wait_for_key) {
    if (fault_reporter != nullptr && !reporting) {
        reporting = true;
        platform::console_note(2, text);
        fault_reporter(text.c_str());
        reporting = false;
        return;
    }
    platform::console_write(2, text);
    if (wait_for_key) read_key();
}

void report_open_error(const std::string& name, const std::string& reason) {
    report_window_fault("\nopen error on " + name + "\n" + reason, false);
}

std::string off_screen_reason(const Window* w, bool framed) {
    framed = framed || w->frame == 1;
    // What lies past the right edge (or before the left one) would run on
    // at the next row: the interior, its frame, and the shadow's two
    // columns. Only a shadow may run past the bottom, where nothing wraps.
    const int edge = framed ? 1 : 0;
    const int right = w->col + w->width + std::max(edge, w->frame == 2 ? 2 : 0);
    const bool inside = w->height >= 1 && w->width >= 1 && w->row - edge >= 0 &&
                        w->col - edge >= 0 && w->row + w->height + edge <= SCREEN_ROWS &&
                        right <= SCREEN_COLS;
    if (inside) return {};
    const char* with = framed ? " with its frame" : w->frame == 2 ? " with its shadow" : "";
    return "the window (row " + std::to_string(w->row) + ", col " + std::to_string(w->col) + ", " +
           std::to_string(w->height) + "x" + std::to_string(w->width) + ")" + with +
           " reaches past the 25x80 screen";
}

std::string field_off_window_reason(const Window* w) {
    const long cells = static_cast<long>(w->height) * w->width;
    for (int i = 0; i < w->field_count; ++i) {
        const WindowField& f = w->fields[i];
        const FieldCell at = field_cell(w, f);
        const long first = static_cast<long>(at.row) * w->width + at.col;
        if (first + f.width <= cells) continue;
        return "field " + std::to_string(i) + " (row " + std::to_string(f.row) + ", col " +
               std::to_string(f.col) + ", " + std::to_string(f.width) +
               " cells) lies outside the window's " + std::to_string(w->height) + "x" +
               std::to_string(w->width) + " interior";
    }
    return {};
}

void sort_fields(Window* w) {
    if (w->fields == nullptr) return;
    assert(w->field_count <= MAX_WINDOW_FIELDS);
    std::stable_sort(w->fields, w->fields + w->field_count,
                     [](const WindowField& a, const WindowField& b) {
                         if (a.order != b.order) return a.order < b.order;
                         if (a.row != b.row) return a.row < b.row;
                         return a.col < b.col;
                     });
}

Window* open_window(const char* markup, uint8_t* data, size_t data_size, uint8_t* save_buffer,
                    ActionProc* actions) {
    if (markup == nullptr) return nullptr;
    Window* w = alloc_window();
    if (w == nullptr) return nullptr;
    const MarkupScan scan = scan_markup(markup);
    const char prefix = (markup[0] == '$' || markup[0] == '#') ? markup[0] : 0;
    const char* body = prefix ? markup + 1 : markup;
    w->markup = markup;
    w->actions = actions;
    const DataBuffer buffer{data, data_size};
    build_hidden = prefix == '$';
    build_then_show = prefix == '#';

    Window* result = (body[0] == '<' && (body[1] == 'F' || body[1] == 'f'))
                         ? open_file_window(w, body, scan, prefix, save_buffer, buffer)
                         : open_markup_window(w, body, scan, prefix, save_buffer, buffer);
    build_hidden = false;
    build_then_show = false;
    return result;
}
