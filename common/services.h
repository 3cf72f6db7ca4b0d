// Small shared services.
#pragma once

#include "screen/screen.h"

#include <cstdint>

// Right-aligned, blank-filled decimal; national digits when flag is '1'.
void format_number(uint8_t* field, int32_t value, int width, char flag);
int32_t parse_number(const uint8_t* field, int width, char flag);
int skip_blanks(const uint8_t* field, int width);
int trim_length(const uint8_t* field, int width);
void dissolve(Window* w);
int free_handle();
// The 4-byte little-endian value at byte 4 * index; -1 on a short read.
int32_t read_entry(int handle, int32_t index);
