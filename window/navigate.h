// The one interaction loop of forms, menus and message boxes.
#pragma once

#include "screen/screen.h"

#include <cstdint>

// How a key stands to a window's exit-key list (a 0-terminated list whose
// last entry may be the marker KEY_ONE_SHOT or KEY_NAV_ONLY).
enum class ExitClass : uint8_t {
    EXIT = 0,     // the key is listed, or the list is empty: the loop ends on it
    ONE_SHOT = 1, // not listed, the list ends in KEY_ONE_SHOT: handled, then the loop ends
    HANDLE = 2,   // not listed, no marker: handled, and the loop goes on
    NAV_ONLY = 3, // not listed, the list ends in KEY_NAV_ONLY: only a navigation key goes on
};

// Runs the window's fields until an exit key; returns the order of the
// field it ended on and stores the exit key (KEY_ONE_SHOT when the loop
// ended after a key of that class).
uint8_t navigate_fields(Window* w, uint8_t start_order, uint16_t* exit_key);
ExitClass check_exit_key(uint16_t key, const uint16_t* list);
// One activation of field index: its action procedure, and the highlight
// or the editing of its value. Fields of an unbound window are highlighted,
// never edited.
void activate_field(Window* w, int index);
// Pre: value holds length units of the field's type (bytes; digits of a
// packed number, two a byte). place: where the editing begins when kept
// (the cursor in reading order), and where it left off afterwards.
uint16_t edit_field(uint8_t* value, int length, int row, int col, int width, uint8_t type,
                    uint8_t attr, EditPlace* place = nullptr);
// The next activation of the window's fields starts every editing afresh:
// for a caller that acted on the key that ended the navigation, so that
// what is typed next begins a new value.
void forget_editing(Window* w);
// Whether the activation of field index under way goes on where the
// field's last editing left off (for its action procedure).
bool resumes_editing(const Window* w);
