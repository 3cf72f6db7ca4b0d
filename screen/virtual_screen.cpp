// The in-memory copy of the screen and the cell primitives over it.
//
// Positions are taken as one linear cell index, row * 80 + col, the way the
// video memory lays cells out: a run that passes column 79 goes on at the
// start of the next row. Cells whose index falls outside the 2000 cells of
// the screen are dropped, so no write ever leaves the 4000 bytes.
#include "screen/screen.h"

#include "platform/platform.h"

#include <cstring>

// Owned here for the whole run; all zero at start. Every room draws into
// it by name, as into the display it mirrors.
uint8_t virtual_screen[SCREEN_BYTES];
// Set by open_window for one call only; copy_to_video, under every drawing
// call, reads them, so that none need carry them.
bool build_hidden = false;
bool build_then_show = false;

namespace {

constexpr int SCREEN_CELLS = SCREEN_ROWS * SCREEN_COLS;

bool on_screen(long cell) { return cell >= 0 && cell < SCREEN_CELLS; }

long cell_index(int row, int col) { return static_cast<long>(row) * SCREEN_COLS + col; }

} // namespace

void copy_to_video(int row, int col, const uint8_t* cells, int count) {
    if (build_hidden || build_then_show || cells == nullptr) return;
    uint8_t* video = platform::video();
    long start = cell_index(row, col);
    for (int i = 0; i < count; ++i) {
        long cell = start + i;
        if (!on_screen(cell)) continue;
        video[cell * 2] = cells[i * 2];
        video[cell * 2 + 1] = cells[i * 2 + 1];
    }
}

// Copies count cells of virtual_screen from (row, col) to the display,
// honouring the build flags; only the part on the screen is copied.
static void copy_screen_run(int row, int col, int count) {
    long start = cell_index(row, col);
    long first = start < 0 ? 0 : start;
    long end = start + count;
    if (end > SCREEN_CELLS) end = SCREEN_CELLS;
    if (first >= end) return;
    copy_to_video(0, static_cast<int>(first), virtual_screen + first * 2,
                  static_cast<int>(end - first));
}

void print_at(int row, int col, uint8_t attr, const char* text, int count) {
    if (text == nullptr) return;
    if (count == 0) count = static_cast<int>(strnlen(text, 255));
    long start = cell_index(row, col);
    for (int i = 0; i < count; ++i) {
        long cell = start + i;
        if (!on_screen(cell)) continue;
        virtual_screen[cell * 2] = static_cast<uint8_t>(text[i]);
        if (attr != 0xFF) virtual_screen[cell * 2 + 1] = attr;
    }
    copy_screen_run(row, col, count);
}

void print_in_window(Window* w, int r, int c, const char* text, int count) {
    if (w == nullptr) return;
    print_at(w->row + r, w->col + c, 0xFF, text, count);
}

void paint_cells(Window* w, int r, int c, int bg, int fg, int count) {
    if (w == nullptr) return;
    uint8_t attr = static_cast<uint8_t>((bg << 4) | (fg & 0x0F));
    int row = w->row + r, col = w->col + c;
    long start = cell_index(row, col);
    for (int i = 0; i < count; ++i) {
        long cell = start + i;
        if (on_screen(cell)) virtual_screen[cell * 2 + 1] = attr;
    }
    copy_screen_run(row, col, count);
}

void highlight_cells(Window* w, int r, int c, int bg, int fg, int count) {
    if (w == nullptr) return;
    constexpr int MAX_RUN = 128;
    if (count > MAX_RUN) count = MAX_RUN;
    if (count <= 0) return;
    uint8_t run[MAX_RUN * 2];
    uint8_t attr = static_cast<uint8_t>((bg << 4) | (fg & 0x0F));
    int row = w->row + r, col = w->col + c;
    long start = cell_index(row, col);
    for (int i = 0; i < count; ++i) {
        long cell = start + i;
        run[i * 2] = on_screen(cell) ? virtual_screen[cell * 2] : 0;
        run[i * 2 + 1] = attr;
    }
    copy_to_video(row, col, run, count);
}

void refresh_cells(int row, int col, int count) { copy_screen_run(row, col, count); }
