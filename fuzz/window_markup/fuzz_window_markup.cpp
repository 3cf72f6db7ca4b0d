// Window markup from outside: every tag with any arguments.
#include "platform/headless/headless.h"
#include "screen/screen.h"
#include "window/field_display.h"
#include "window/window.h"

#include <cstdlib>
#include <string>

namespace {

// Field offsets and lengths are 16-bit: a buffer this big holds any value.
uint8_t data[2 * 65536 + 256];

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    headless::install();
    unsetenv("WND_LIB"); // a file reference finds no library and no file
    reset_window_library();
    const std::string markup(reinterpret_cast<const char*>(bytes), size);
    headless::push_keys({13, 13, 13, 13});
    try {
        Window* w = open_window(markup.c_str(), nullptr, nullptr, nullptr);
        if (w != nullptr) {
            show_field_values(w, data);
            for (int i = 0; i < w->field_count; ++i) highlight_field(w, i, 0, 0);
            unhighlight_field(w);
            show_window(w);
            hide_window(w);
            free_window(w);
        }
    } catch (const headless::ScriptExhausted&) {
    }
    return 0;
}
