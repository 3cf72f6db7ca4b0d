// The text cursor services of the editors.
#include "screen/keyboard.h"

#include "platform/platform.h"

void set_cursor_pos(int row, int col) {
    if (row < 0 || row > 24 || col < 0 || col > 79) return;
    platform::set_cursor_pos(row, col);
}

void set_cursor_shape(int start, int end) {
    if (start == 0 && end == 0) {
        // Start scan line 0x26: bit 5 hides the cursor.
        platform::set_cursor_shape(0x26, 0x07);
        return;
    }
    platform::set_cursor_shape(6, 7);
    platform::set_cursor_shape(start, end);
}
