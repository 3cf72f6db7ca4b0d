// The pieces of open_window shared by the markup and the file form.
#pragma once

#include "screen/screen.h"

#include <cstddef>
#include <cstdint>
#include <string>

// What the marker scans found in the whole markup.
struct MarkupScan {
    uint8_t frame = 0;      // 1 when <X comes before <Q, 2 when <Q comes first
    bool no_save = false;   // <V anywhere
    bool keep_image = false; // <I anywhere
};

MarkupScan scan_markup(const char* markup);

// The caller's data buffer, to be bound once the fields are known.
struct DataBuffer {
    uint8_t* data = nullptr; // null: none yet
    size_t size = 0;
};

// Both take a fresh window record with the markup and actions pointers
// set, lay it out or load it, bind it to the data buffer, and return it;
// on failure they release it (a window already drawn is hidden first) and
// return null. body: the markup after its prefix.
Window* open_markup_window(Window* w, const char* body, const MarkupScan& scan, char prefix,
                           uint8_t* save_buffer, DataBuffer data);
Window* open_file_window(Window* w, const char* body, const MarkupScan& scan, char prefix,
                         uint8_t* save_buffer, DataBuffer data);

// Gives the window its save-under buffer (the caller's, else a new one
// unless <V>) and fills it. False when the allocation fails.
bool attach_save_under(Window* w, const MarkupScan& scan, uint8_t* save_buffer);
// Binds the window to the caller's buffer when there is one and every
// field fits it. Returns why not (a field reaches past it), or an empty
// text when the window may open.
std::string bind_opened(Window* w, DataBuffer data);
// "open error on <name>" and the reason, to the error output.
void report_open_error(const std::string& name, const std::string& reason);
// A fault of a window file, the library or markup, as set_window_fault_reporter
// says; wait_for_key: without a reporter, a key is waited for after it.
void report_window_fault(const std::string& text, bool wait_for_key);
// Why the window does not lie on the 80x25 screen: its interior, with the
// box frame around it when one is drawn (framed: a <X> tag, or frame kind
// 1), and the two columns of the shadow of frame kind 2 to its right (the
// shadow's row below may be cut off by the screen's bottom: nothing wraps
// there). Empty when it does.
std::string off_screen_reason(const Window* w, bool framed);
// Why a field does not lie inside the window's interior (its cells from
// field_cell on, row after row), naming the first that does not; empty
// when every one does.
std::string field_off_window_reason(const Window* w);
// Sorts the field table by order, then row, then column.
void sort_fields(Window* w);
