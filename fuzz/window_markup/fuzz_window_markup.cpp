// Window markup from outside, bound to a data buffer of a size from
// outside: every tag with any arguments, the values shown and edited;
// a window that opens lies on the screen, its fields inside it.
//
// Input: bytes 0-1 the buffer's size (little-endian), byte 2 how it is
// bound (bit 0 set: at opening, else by show_field_values afterwards),
// the rest the markup. The buffer is a heap block of exactly that size, so
// the sanitizers catch any byte the window layer reaches past it.
#include "platform/bytes.h"
#include "platform/headless/headless.h"
#include "screen/keyboard.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "window/field_display.h"
#include "window/navigate.h"
#include "window/window.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr size_t HEADER = 3;

// A window that opens lies on the screen, and every field's cells inside
// its interior: nothing typed goes where the window does not show it.
void check_on_screen(const Window* w) {
    if (w->row + w->height > SCREEN_ROWS || w->col + w->width > SCREEN_COLS) std::abort();
    const long cells = static_cast<long>(w->height) * w->width;
    for (int i = 0; i < w->field_count; ++i) {
        const FieldCell at = field_cell(w, w->fields[i]);
        if (static_cast<long>(at.row) * w->width + at.col + w->fields[i].width > cells)
            std::abort();
    }
}

// Typing, moving and leaving, as an operator would over any form.
void push_operator_keys() {
    headless::push_keys({'a', '1', 0x81, KEY_TAB, '7', KEY_RIGHT, KEY_DOWN, 'b', KEY_BACKSPACE,
                         KEY_UP, KEY_LEFT, KEY_SHIFT_TAB, KEY_SPACE, KEY_DEL, '9', KEY_F9, 'c',
                         KEY_ENTER, KEY_ESC});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < HEADER) return 0;
    headless::install();
    std::memset(virtual_screen, 0, sizeof virtual_screen);
    clear_pending_key();
    unsetenv("WND_LIB"); // a file reference finds no library and no file
    reset_window_library();
    const size_t data_size = get_u16(bytes);
    const bool bind_at_open = bytes[2] & 1;
    const std::string markup(reinterpret_cast<const char*>(bytes + HEADER), size - HEADER);
    const std::unique_ptr<uint8_t[]> data(new uint8_t[data_size]);
    std::memset(data.get(), ' ', data_size);

    headless::push_keys({13, 13, 13, 13});
    Window* w = nullptr;
    try {
        w = open_window(markup.c_str(), bind_at_open ? data.get() : nullptr, data_size, nullptr,
                        nullptr);
    } catch (const headless::ScriptExhausted&) {
        return 0;
    }
    if (w == nullptr) return 0;
    check_on_screen(w);
    if (bind_at_open)
        show_field_values(w, nullptr, 0);
    else
        show_field_values(w, data.get(), data_size);
    for (int i = 0; i < w->field_count; ++i) highlight_field(w, i, 0, 0);
    unhighlight_field(w);
    show_window(w);
    push_operator_keys();
    try {
        uint16_t key = 0;
        navigate_fields(w, 0, &key);
    } catch (const headless::ScriptExhausted&) {
    }
    hide_window(w);
    free_window(w);
    return 0;
}
