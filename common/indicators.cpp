// The busy notice and the progress bar: single windows opened (not run)
// while a long operation works; the bar polls the keyboard for Esc. The bar
// is handed to the screen when it is drawn, and drawn only when a cell of it
// changes (50 times a bar at most), so that the work it watches pays nothing
// for it between; the look for Esc is as frequent as the back end finds
// worth it (platform::key_waiting).
#include "common/boxes.h"

#include "common/box_texts.h"
#include "platform/platform.h"
#include "screen/keyboard.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "window/window.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr int BAR_CELLS = 50;
constexpr char EMPTY_CELL = static_cast<char>(176);
constexpr char FULL_CELL = static_cast<char>(219);

// The one busy notice and the one progress bar of the screen, each shown
// and hidden by free functions called from every room.
//
// The busy notice while it is shown; its markup lives as long as it.
struct Busy {
    bool shown = false;
    Window* window = nullptr;
    std::string markup;
} busy;

// The progress bar while it is shown.
struct Progress {
    bool shown = false;
    int32_t total = 0;
    int last = 0; // filled cells last drawn
    Window* window = nullptr;
    std::string markup;
    char empty_bar[BAR_CELLS];
    char full_bar[BAR_CELLS];
} progress;

} // namespace

void show_busy() {
    if (busy.shown) return;
    platform::discard_keys();
    busy.shown = true;
    sync_lower_rows();
    busy.markup = "#<W20,22,1,35><Q><C6,15>" + box_texts::busy_notice();
    busy.window = open_window(busy.markup.c_str(), nullptr, 0, nullptr, nullptr);
}

bool busy_shown() { return busy.shown; }

void hide_busy() {
    if (!busy.shown) return;
    busy.shown = false;
    if (busy.window) {
        hide_window(busy.window);
        free_window(busy.window);
        busy.window = nullptr;
    }
}

void progress_open(int32_t total, const char* caption) {
    if (progress.shown) return;
    platform::discard_keys();
    progress.shown = true;
    std::memset(progress.empty_bar, EMPTY_CELL, BAR_CELLS);
    std::memset(progress.full_bar, FULL_CELL, BAR_CELLS);
    sync_screen();
    progress.last = 0;
    progress.total = total;
    progress.markup = "#<W8,14,5,52><Q><C14,0>\n<C6,14>\n\n\n<B10><C6,15>" +
                      box_texts::progress_title() + "<C6,14>";
    Window* w = open_window(progress.markup.c_str(), nullptr, 0, nullptr, nullptr);
    progress.window = w;
    if (w == nullptr) return;
    print_in_window(w, 2, 1, progress.empty_bar, BAR_CELLS);
    const int len = caption ? static_cast<int>(std::strlen(caption)) : 0;
    if (len > 0 && len < w->width) print_in_window(w, 0, (w->width - len) / 2, caption, len);
    platform::flush_video();
}

int progress_step(int32_t done) {
    if (progress.shown && progress.window && progress.total > 0 && done <= progress.total) {
        // In 64 bits: done * 100 must not overflow for large totals.
        const int64_t percent = int64_t{std::max(done, 0)} * 100 / progress.total;
        const int cells = static_cast<int>(std::clamp<int64_t>(percent / 2, 0, BAR_CELLS));
        if (cells != progress.last) {
            char row[BAR_CELLS];
            std::memcpy(row, progress.full_bar, cells);
            std::memcpy(row + cells, progress.empty_bar, BAR_CELLS - cells);
            print_in_window(progress.window, 2, 1, row, BAR_CELLS);
            progress.last = cells;
            platform::flush_video();
        }
    }
    if (platform::key_waiting()) {
        const uint16_t key = read_key();
        if (key == KEY_ESC && confirm_box(box_texts::cancel_question().c_str(), 0) != 0)
            return KEY_ESC;
    }
    return 0;
}

void progress_close() {
    if (!progress.shown) return;
    progress.shown = false;
    if (progress.window) {
        hide_window(progress.window);
        free_window(progress.window);
        progress.window = nullptr;
    }
}
