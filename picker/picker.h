// The code-table picker: a paged list of one code table of Tbl.
#pragma once

#include "screen/screen.h"

#include <cstdint>

struct PickResult {
    uint8_t code[5];
    uint8_t text[40];
    int16_t end_key; // 27 when the operator left with Esc
};

// Lets the operator choose an item of the table; writes it into the form
// at the current field as mode says, unless the picker ended with Esc.
PickResult pick_code(int table, int code_width, int text_width, int mode, Window* form);
