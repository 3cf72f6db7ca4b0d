// The full-screen text editor of multi-line values: national (right to
// left) and Latin variants, with contextual shaping, enlarging to the whole
// screen, and a paste file. mode 'G' edits and returns the ending key; 'D'
// draws only and returns 0.
#pragma once

#include <cstdint>

// Operations supplied by the program that links the editor. Each gets the
// editor's state; the mark list holds text positions whose words are drawn
// marked.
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

uint16_t edit_text_national(uint8_t* value, int row, int col, int rows, int width, uint8_t attr,
                            int length, uint8_t mode, int32_t pass_a, int16_t pass_b);
uint16_t edit_text_latin(uint8_t* value, int row, int col, int rows, int width, uint8_t attr,
                         int length, uint8_t mode, int32_t pass_a, int16_t pass_b);
