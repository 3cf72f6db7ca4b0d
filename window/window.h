// Opening windows from window markup or from stored window files.
#pragma once

#include "screen/screen.h"

#include <cstdint>

// Interprets the markup (not copied: the window keeps the pointer) and
// returns a new window, or null when it cannot be opened (the reasons go to
// the error output). data: the record buffer field offsets refer to, or
// null; save_buffer: a caller's save-under buffer, or null; actions: the
// caller's ActionTable, or null.
Window* open_window(const char* markup, uint8_t* data, uint8_t* save_buffer, ActionProc* actions);

// Tests: forget the window library state (enabled, directory loaded).
void reset_window_library();
