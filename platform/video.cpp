// The frame model: video cells, cursor, palette, intensity, border, font,
// and the installed back end that shows it.
#include "platform/core_state.h"

#include <cstring>

namespace platform {
namespace {

constexpr uint8_t DEFAULT_PALETTE[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

// The frame model; lives for the whole process (plain arrays, so nothing is
// destroyed before the exit path runs).
uint8_t g_video[VIDEO_BYTES];
int g_cursor_row = 0, g_cursor_col = 0;
int g_cursor_start = 6, g_cursor_end = 7;
uint8_t g_palette[16];
bool g_bright_backgrounds = false;
int g_border = 0;
uint8_t g_font[4096];
bool g_font_loaded = false;
bool g_palette_ready = false;

class NullBackend final : public Backend {
public:
    void open() override {}
    void close() override {}
    void show(const Frame&) override {}
    bool next_key(KeyStroke&, int) override { return false; }
    bool input_closed() override { return true; }
    void suspend() override {}
    void resume() override {}
    void bell() override {}
};

NullBackend g_null_backend; // trivially destructible in effect: no state
Backend* g_backend = nullptr;

void ensure_palette() {
    if (!g_palette_ready) {
        std::memcpy(g_palette, DEFAULT_PALETTE, sizeof g_palette);
        g_palette_ready = true;
    }
}

} // namespace

namespace core {
Backend& backend() { return g_backend ? *g_backend : g_null_backend; }

void reset_video_state() {
    std::memset(g_video, 0, sizeof g_video);
    g_cursor_row = g_cursor_col = 0;
    g_cursor_start = 6;
    g_cursor_end = 7;
    std::memcpy(g_palette, DEFAULT_PALETTE, sizeof g_palette);
    g_palette_ready = true;
    g_bright_backgrounds = false;
    g_border = 0;
    g_font_loaded = false;
}
} // namespace core

uint8_t* video() { return g_video; }

void set_cursor_pos(int row, int col) {
    if (row < 0 || row >= ROWS || col < 0 || col >= COLS) return;
    g_cursor_row = row;
    g_cursor_col = col;
}

void get_cursor_pos(int& row, int& col) {
    row = g_cursor_row;
    col = g_cursor_col;
}

void set_cursor_shape(int start, int end) {
    g_cursor_start = start & 0xFF;
    g_cursor_end = end & 0xFF;
}

void get_cursor_shape(int& start, int& end) {
    start = g_cursor_start;
    end = g_cursor_end;
}

void set_palette_register(int reg, int ega_value) {
    if (reg < 0 || reg > 15) return;
    ensure_palette();
    g_palette[reg] = static_cast<uint8_t>(ega_value & 0x3F);
}

int palette_register(int reg) {
    if (reg < 0 || reg > 15) return -1;
    ensure_palette();
    return g_palette[reg];
}

void set_background_intensity(bool bright) { g_bright_backgrounds = bright; }

void set_border_colour(int colour) { g_border = colour & 0x0F; }

void load_font(const uint8_t* glyphs4096) {
    if (!glyphs4096) {
        g_font_loaded = false;
        return;
    }
    std::memcpy(g_font, glyphs4096, sizeof g_font);
    g_font_loaded = true;
}

Frame current_frame() {
    ensure_palette();
    Frame f{};
    f.cells = g_video;
    f.cursor_row = g_cursor_row;
    f.cursor_col = g_cursor_col;
    f.cursor_start = g_cursor_start;
    f.cursor_end = g_cursor_end;
    f.palette = g_palette;
    f.bright_backgrounds = g_bright_backgrounds;
    f.border_colour = g_border;
    f.font = g_font_loaded ? g_font : nullptr;
    return f;
}

void flush_video() { core::backend().show(current_frame()); }

void install_backend(Backend* backend) {
    core::ensure_exit_hook();
    core::ensure_signal_handlers();
    if (g_backend) g_backend->close();
    g_backend = backend;
    if (g_backend) g_backend->open();
}

Backend* installed_backend() { return g_backend; }

void reset_platform_state() {
    core::reset_video_state();
    core::reset_key_state();
    core::reset_console_state();
}

} // namespace platform
