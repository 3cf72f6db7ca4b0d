// The pieces of open_window shared by the markup and the file form.
#pragma once

#include "screen/screen.h"

#include <cstdint>

// What the marker scans found in the whole markup.
struct MarkupScan {
    uint8_t frame = 0;      // 1 when <X comes before <Q, 2 when <Q comes first
    bool no_save = false;   // <V anywhere
    bool keep_image = false; // <I anywhere
};

MarkupScan scan_markup(const char* markup);

// Both take a fresh window record with the markup, data and actions
// pointers set, lay it out or load it, and return it; on failure they
// release it and return null. body: the markup after its prefix.
Window* open_markup_window(Window* w, const char* body, const MarkupScan& scan, char prefix,
                           uint8_t* save_buffer);
Window* open_file_window(Window* w, const char* body, const MarkupScan& scan, char prefix,
                         uint8_t* save_buffer);

// Gives the window its save-under buffer (the caller's, else a new one
// unless <V>) and fills it. False when the allocation fails.
bool attach_save_under(Window* w, const MarkupScan& scan, uint8_t* save_buffer);
// Sorts the field table by order, then row, then column.
void sort_fields(Window* w);
