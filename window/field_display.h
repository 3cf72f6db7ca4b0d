// Showing a window's field values from its data buffer, field highlights,
// and the packed decimal digit format.
#pragma once

#include "screen/screen.h"

#include <cstdint>

// Displays every field's value; a non-null data first becomes the window's
// data buffer. Null window: nothing happens.
void show_field_values(Window* w, uint8_t* data);
// bg and fg both 0: the field's own attribute.
void highlight_field(Window* w, int index, int bg, int fg);
void unhighlight_field(Window* w);

// n digits in (n + 1) / 2 bytes, high nibble first; zero is '0' or 0x80.
void unpack_digits(uint8_t* out, const uint8_t* packed, int n, uint8_t zero);
void unpack_for_display(uint8_t* out, const uint8_t* packed, int n, uint8_t zero);
void pack_digits(uint8_t* out, const uint8_t* text, int n, uint8_t zero);
void pack_from_display(uint8_t* out, const uint8_t* text, int n, uint8_t zero);
