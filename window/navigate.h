// The one interaction loop of forms, menus and message boxes.
#pragma once

#include "screen/screen.h"

#include <cstdint>

// Runs the window's fields until an exit key; returns the order of the
// field it ended on and stores the exit key.
uint8_t navigate_fields(Window* w, uint8_t start_order, uint16_t* exit_key);
// 0: the key ends the loop (or the list is empty); 1: the list ends in
// KEY_ONE_SHOT; 3: it ends in KEY_NAV_ONLY; 2: neither.
int check_exit_key(uint16_t key, const uint16_t* list);
void activate_field(Window* w, int index);
uint16_t edit_field(uint8_t* value, int length, int row, int col, int width, uint8_t type,
                    uint8_t attr, uint8_t part);
