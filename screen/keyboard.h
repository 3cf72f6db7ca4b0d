// Key reading, the shared last key and pending key, the national keyboard
// table with contextual shaping, and the cursor services of the editors
// (the key codes are in screen/keys.h).
#pragma once

#include <cstdint>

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
