// The full-screen text editor of multi-line values: national (right to
// left) and Latin variants, with contextual shaping, enlarging to the whole
// screen, and a paste file. mode 'G' edits and returns the ending key; 'D'
// draws only and returns 0.
//
// While a call runs the value is in working form: the text in reading order
// from byte 0, the end marker 0x10 just after it, spaces to the end. Hard
// line breaks are byte 0x1F (typed with F4). A text and its marker that
// reach length - 10 bytes end editing with a "text is full" box; values of
// ten bytes or less are only kept within their length.
//
// Paste file "$paste.$$$" in the directory named by TEMP (the current
// directory when TEMP is unset); Alt-F3 writes it, Alt-F4 reads it:
//
//   offset  size    meaning
//   0       L       the copied value in working form: text in reading
//                   order, the end marker 0x10, spaces; a text that fills
//                   all L bytes is written whole, without the marker
//
// A file of another length is read as far as the field's length; a text
// cut short gets its marker just after its last byte, in its last byte
// when it fills the field and the file holds more. A text that fills the
// field exactly comes back whole. A missing file leaves the value
// unchanged.
//
// A display line holds at most the width of the rectangle; there are as
// many lines as the text needs, so every byte of a value can be shown and
// reached.
#pragma once

#include "screen/typing.h"

#include <cstdint>

// Operations supplied by the program that links the editor. Each gets the
// editor's state; positions are byte offsets in the working form (the text
// start is 0, the text end is just after the marker). The mark list holds
// positions whose words are drawn marked; it has room for 1000 entries, and
// a returned count is kept within 0..1000.
struct TextEditorHooks {
    // F8, and deleting a character at a marked position: new mark count.
    int (*word)(int cursor, int text_start, int32_t* marks, int mark_count);
    // Ctrl-F8 (mark_a) and Alt-F8 (mark_b): new mark count.
    int (*mark_a)(int text_start, int text_end, int32_t* marks);
    int (*mark_b)(int text_start, int text_end, int32_t* marks);
    // Alt-F5 (which 0) and Alt-F7 (which 1); variant 0 national, 1 Latin.
    void (*list)(const int32_t* marks, int mark_count, int32_t pass_a, int16_t pass_b, int which,
                 int variant);
};

// The hooks in force; the station installs its own at start-up. Null
// entries do nothing and keep the marks.
void set_text_editor_hooks(const TextEditorHooks& hooks);

// place, when given, is where the editing begins (when kept) and receives
// where it left off, so that a caller that calls again on the same value
// after a key it did nothing with goes on as if that key had not come.
uint16_t edit_text_national(uint8_t* value, int row, int col, int rows, int width, uint8_t attr,
                            int length, uint8_t mode, int32_t pass_a, int16_t pass_b,
                            EditPlace* place = nullptr);
uint16_t edit_text_latin(uint8_t* value, int row, int col, int rows, int width, uint8_t attr,
                         int length, uint8_t mode, int32_t pass_a, int16_t pass_b,
                         EditPlace* place = nullptr);
