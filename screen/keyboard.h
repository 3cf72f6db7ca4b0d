// Key codes, the shared last key and pending key, the national keyboard
// table with contextual shaping, and the cursor services of the editors.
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
constexpr uint16_t KEY_F4 = 318;
constexpr uint16_t KEY_F5 = 319;
constexpr uint16_t KEY_F6 = 320;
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

// Returns the pending key when one is pending (clearing the flag), else
// waits for a key; the result becomes the last key.
uint16_t read_key();
// The key becomes the last key and the next read_key returns it.
void push_back_key(uint16_t key);
void clear_pending_key();
bool key_pending();
uint16_t last_key();

// Character code typed by key codes 32-159; loads kybt.dat from ROOT on the
// first call of the run (the built-in table stays when there is none).
uint8_t map_key(uint16_t key);
// Tests: forget the loaded table so the next map_key loads again.
void reset_keyboard_table();

// Puts the character the key types at text[0], in the form it takes at a
// word's end, and reshapes its neighbour to join it; reads and rewrites
// text[0..2]. The neighbour joins the letter before it only when that
// letter shows a form that joins on, so a word cut off by a half-space
// stays cut. The editors type through typing::national_byte (typing.h).
void shape_insert(uint8_t* text, uint16_t key);
// What the half-space makes of the letter before it: the form that joins
// nothing after it, keeping its join to the letter before (the code itself
// when it already shows such a form). -1 when there is no such form to
// take: not a letter, a letter that never joins on (ا د ر ...), or one
// whose single code serves every position (ط ظ and the tatweel).
int cut_after(uint8_t code);

// Does nothing unless 0 <= row <= 24 and 0 <= col <= 79.
void set_cursor_pos(int row, int col);
// (0, 0) hides the cursor (CURSOR_HIDDEN); any other pair sets scan lines
// start to end.
void set_cursor_shape(int start, int end);
// The editors' two cursors: the underline of overwrite and of a field at
// rest, the block of insert mode.
constexpr int UNDERLINE_START = 6, UNDERLINE_END = 7;
constexpr int BLOCK_START = 0, BLOCK_END = 9;
void reverse_bytes(uint8_t* buffer, int n);
