// Stored windows and window libraries from outside. The first byte
// chooses: even, the rest is the window's own file (no library); odd, the
// rest is the library, whose directory may point anywhere.
#include "platform/headless/headless.h"
#include "screen/screen.h"
#include "window/field_display.h"
#include "window/window.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

uint8_t data[2 * 65536 + 256];

const fs::path& work_dir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("fuzz-window-file-" + std::to_string(getpid()));
        fs::create_directories(d / "wnd");
        fs::current_path(d);
        return d;
    }();
    return dir;
}

void write(const fs::path& path, const uint8_t* bytes, size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size == 0) return 0;
    const fs::path& dir = work_dir();
    headless::install();
    reset_window_library();
    const bool as_library = bytes[0] & 1;
    fs::remove(dir / "wnd" / "fuzz.scr");
    if (as_library) {
        write(dir / "WINDOW.DAT", bytes + 1, size - 1);
        setenv("WND_LIB", (dir / "WINDOW.DAT").c_str(), 1);
    } else {
        write(dir / "wnd" / "fuzz.scr", bytes + 1, size - 1);
        unsetenv("WND_LIB");
    }
    headless::push_keys({13, 13, 13});
    try {
        Window* w = open_window("<Fwnd\\fuzz.scr><I>", nullptr, nullptr, nullptr);
        if (w != nullptr) {
            show_field_values(w, data);
            show_window(w);
            hide_window(w);
            free_window(w);
        }
    } catch (const headless::ScriptExhausted&) {
    }
    return 0;
}
