// The entry of the window language: marker scans, prefix, and the parts
// every window shares.
#include "window/window.h"

#include "platform/platform.h"
#include "screen/keyboard.h"
#include "window/data_binding.h"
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
