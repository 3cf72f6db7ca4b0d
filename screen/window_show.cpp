// Saving, capturing, showing, hiding and releasing windows.
//
// Every rectangle is walked row by row; each row is one run of cells at
// row * 160 + col * 2 in the screen and contiguous in the buffer. Runs that
// reach past column 79 go on at the start of the next screen row; cells
// outside the screen are dropped on writing and read as zero.
#include "screen/font.h"
#include "screen/keys.h"
#include "screen/screen.h"

#include "platform/platform.h"

#include <cstring>
#include <new>

namespace {

constexpr long SCREEN_CELLS = SCREEN_ROWS * SCREEN_COLS;

struct Area {
    int row, col, height, width;
};

Area interior(const Window* w) { return {w->row, w->col, w->height, w->width}; }

bool framed_with_room(const Window* w) { return w->frame == 1 && w->row >= 1 && w->col >= 1; }

Area save_area(const Window* w) {
    if (framed_with_room(w)) return {w->row - 1, w->col - 1, w->height + 2, w->width + 2};
    if (w->frame == 2) return {w->row, w->col, w->height + 1, w->width + 2};
    return interior(w);
}

Area image_area(const Window* w) {
    if (framed_with_room(w)) return {w->row - 1, w->col - 1, w->height + 2, w->width + 2};
    return interior(w);
}

void screen_to_buffer(const Area& a, uint8_t* buffer) {
    for (int r = 0; r < a.height; ++r) {
        long start = static_cast<long>(a.row + r) * SCREEN_COLS + a.col;
        uint8_t* out = buffer + static_cast<long>(r) * a.width * 2;
        for (int i = 0; i < a.width; ++i) {
            long cell = start + i;
            bool on = cell >= 0 && cell < SCREEN_CELLS;
            out[i * 2] = on ? virtual_screen[cell * 2] : 0;
            out[i * 2 + 1] = on ? virtual_screen[cell * 2 + 1] : 0;
        }
    }
}

// One row of cells into virtual_screen and straight into the display.
void row_to_screen(int row, int col, const uint8_t* cells, int count) {
    uint8_t* video = platform::video();
    long start = static_cast<long>(row) * SCREEN_COLS + col;
    for (int i = 0; i < count; ++i) {
        long cell = start + i;
        if (cell < 0 || cell >= SCREEN_CELLS) continue;
        virtual_screen[cell * 2] = video[cell * 2] = cells[i * 2];
        virtual_screen[cell * 2 + 1] = video[cell * 2 + 1] = cells[i * 2 + 1];
    }
}

void shadow_cells(int row, int col, int count) {
    uint8_t* video = platform::video();
    long start = static_cast<long>(row) * SCREEN_COLS + col;
    for (int i = 0; i < count; ++i) {
        long cell = start + i;
        if (cell < 0 || cell >= SCREEN_CELLS) continue;
        virtual_screen[cell * 2 + 1] = video[cell * 2 + 1] = 0x08;
    }
}

} // namespace

Window::Window()
    : next_key(KEY_TAB), prev_key(KEY_SHIFT_TAB), left_key(KEY_LEFT), right_key(KEY_RIGHT),
      up_key(KEY_UP), down_key(KEY_DOWN) {}

Window* alloc_window() {
    void* memory = platform::heap_alloc(sizeof(Window));
    return memory == nullptr ? nullptr : new (memory) Window{};
}

int image_size(const Window* w) {
    if (w->frame == 1) return (w->height + 2) * (w->width + 2) * 2;
    return w->height * w->width * 2;
}

int save_under_size(const Window* w) {
    if (w->frame == 2) return (w->height + 1) * (w->width + 2) * 2;
    return image_size(w);
}

void save_under(Window* w) {
    if (w == nullptr || w->save_buffer == nullptr) return;
    screen_to_buffer(save_area(w), w->save_buffer);
}

void capture_image(Window* w, uint8_t* target) {
    if (w == nullptr || target == nullptr) return;
    screen_to_buffer(image_area(w), target);
}

void show_window(Window* w) {
    if (w == nullptr || w->image == nullptr) return;
    const Area a = image_area(w);
    for (int r = 0; r < a.height; ++r) {
        row_to_screen(a.row + r, a.col, w->image + static_cast<long>(r) * a.width * 2, a.width);
        if (w->frame == 2 && r >= 1) shadow_cells(w->row + r, w->col + w->width, 2);
    }
    if (w->frame == 2) shadow_cells(w->row + w->height, w->col + 2, w->width);
    update_title_bar();
}

void hide_window(Window* w) {
    if (w == nullptr || w->save_buffer == nullptr) return;
    const Area a = save_area(w);
    for (int r = 0; r < a.height; ++r)
        row_to_screen(a.row + r, a.col, w->save_buffer + static_cast<long>(r) * a.width * 2,
                      a.width);
}

void free_window(Window* w) {
    if (w == nullptr) return;
    if (!w->save_is_callers) platform::heap_free(w->save_buffer);
    platform::heap_free(w->image);
    platform::heap_free(w->fields);
    platform::heap_free(w->hot_keys);
    w->~Window();
    platform::heap_free(w);
}
