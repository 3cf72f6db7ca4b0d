// The one-line field editors: national (right to left), Latin, numeric.
// mode 'G' (71) edits and returns the ending key; 'D' (68) draws only and
// returns 0.
//
// place, when given, is where the editing begins (when kept) and receives
// where it left off, so that a caller that calls again on the same value
// after a key it did nothing with goes on as if that key had not come.
#pragma once

#include "screen/typing.h"

#include <cstdint>

constexpr uint8_t EDIT_MODE_GO = 'G';
constexpr uint8_t EDIT_MODE_DRAW = 'D';

uint16_t edit_line_national(uint8_t* value, int row, int col, int width, uint8_t attr, int length,
                            uint8_t mode, EditPlace* place = nullptr);
uint16_t edit_line_latin(uint8_t* value, int row, int col, int width, uint8_t attr, int length,
                         uint8_t mode, EditPlace* place = nullptr);
uint16_t edit_number(uint8_t* value, int row, int col, int width, uint8_t attr, int length,
                     bool national_digits, uint8_t mode, EditPlace* place = nullptr);
