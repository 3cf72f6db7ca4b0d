// Opening windows from window markup or from stored window files.
#pragma once

#include "screen/screen.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Interprets the markup (not copied: the window keeps the pointer) and
// returns a new window, or null when it cannot be opened (the reasons go to
// the error output).
// data, data_size: the record buffer field offsets refer to and its size in
// bytes; a window with a field that reaches past it is refused. data null:
// the window has no buffer yet (show_field_values binds one later).
// save_buffer: a caller's save-under buffer, or null; actions: the caller's
// ActionTable, or null.
Window* open_window(const char* markup, uint8_t* data, size_t data_size, uint8_t* save_buffer,
                    ActionProc* actions);

// A window holds at most MAX_WINDOW_FIELDS fields; the layout drops those
// past them. This tells where: the byte offset in markup of the first field
// tag the layout had no room for, or -1 when every field is kept. Nothing
// is shown and virtual_screen is left as it was.
long first_field_past_limit(const char* markup);

// Where the markup's layout runs past a row or below the window: text, a
// label or a field that goes on past the end of the row it starts on (and
// so wraps onto the next one), starts past it, or stands below the
// window's last row. at: the byte offset in markup of the text or the
// tag. Nothing is shown and virtual_screen is left as it was.
struct LayoutOverrun {
    enum Kind : uint8_t {
        TEXT_WRAPS,   // text fills its row and goes on at the start of the next
        PAST_ROW,     // a field or label longer than the rest of its row, or placed past it
        BELOW_WINDOW, // below the window's last row: not shown
    };
    long at;
    Kind kind;
};
std::vector<LayoutOverrun> layout_overruns(const char* markup);

// Where the faults of window files, the library and markup are said: the
// text always goes to standard error; a program whose screen is up sets a
// reporter that also says it in a box (the box is then the key the
// library's messages wait for, and closing it puts the screen back).
// Without one the text is written on the console, as the PC showed it.
using WindowFaultReporter = void (*)(const char* message);
void set_window_fault_reporter(WindowFaultReporter reporter);

// Tests: forget the window library state (enabled, directory loaded).
void reset_window_library();
