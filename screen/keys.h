// Key codes: every key the station names, in one small header of constants
// that a screen includes to act on a key (the functions that read keys are
// in screen/keyboard.h). Naming a new key here rebuilds only the units that
// act on keys.
//
// A key that produces a character gives that character's code (1-255); any
// other key gives 256 + its PC keyboard scan code.
#pragma once

#include <cstdint>

constexpr uint16_t KEY_BACKSPACE = 8;
constexpr uint16_t KEY_TAB = 9;
constexpr uint16_t KEY_CTRL_ENTER = 10;
constexpr uint16_t KEY_ENTER = 13;
constexpr uint16_t KEY_ESC = 27;
constexpr uint16_t KEY_SPACE = 32;
constexpr uint16_t KEY_CTRL_BACKSPACE = 127;
constexpr uint16_t KEY_SHIFT_TAB = 271;
constexpr uint16_t KEY_ALT_O = 280;
// The half-space (zero-width non-joiner) of Persian writing: Shift-Space
// on the Persian layout, or U+200C typed as UTF-8. No PC key gives it; the
// code is Space's scan code as an extended key.
constexpr uint16_t KEY_HALF_SPACE = 313;
constexpr uint16_t KEY_F1 = 315;
constexpr uint16_t KEY_F2 = 316;
constexpr uint16_t KEY_F3 = 317;
constexpr uint16_t KEY_F4 = 318;
constexpr uint16_t KEY_F5 = 319;
constexpr uint16_t KEY_F6 = 320;
constexpr uint16_t KEY_F7 = 321;
constexpr uint16_t KEY_F8 = 322;
constexpr uint16_t KEY_F9 = 323;
constexpr uint16_t KEY_HOME = 327;
constexpr uint16_t KEY_UP = 328;
constexpr uint16_t KEY_PGUP = 329;
constexpr uint16_t KEY_LEFT = 331;
constexpr uint16_t KEY_RIGHT = 333;
constexpr uint16_t KEY_END = 335;
constexpr uint16_t KEY_DOWN = 336;
constexpr uint16_t KEY_PGDN = 337;
constexpr uint16_t KEY_INS = 338;
constexpr uint16_t KEY_DEL = 339;
constexpr uint16_t KEY_SHIFT_F8 = 347;
constexpr uint16_t KEY_CTRL_F8 = 357;
constexpr uint16_t KEY_ALT_F3 = 362;
constexpr uint16_t KEY_ALT_F4 = 363;
constexpr uint16_t KEY_ALT_F5 = 364;
constexpr uint16_t KEY_ALT_F7 = 366;
constexpr uint16_t KEY_ALT_F8 = 367;
constexpr uint16_t KEY_CTRL_LEFT = 371;
constexpr uint16_t KEY_CTRL_RIGHT = 372;
constexpr uint16_t KEY_CTRL_END = 373;
constexpr uint16_t KEY_ALT_9 = 384;

// The hard line break: the character F4 types in the line and text editors,
// and the byte that ends a display line of a text value wherever it stands.
constexpr uint8_t HARD_BREAK = 0x1F;
