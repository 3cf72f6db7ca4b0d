// The dissolve effect: a window's image copied to the display cell by cell
// in random order.
#include "common/services.h"

#include "platform/platform.h"

#include <chrono>
#include <thread>

namespace {

// Pseudo-random numbers 0 to 32767; the sequence is the same every run.
// One sequence for the run: each dissolve goes on where the last stopped.
uint32_t seed = 1;
int next_random() {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) & 0x7FFF);
}

// The effect takes about a third of a second whatever the window's size.
constexpr int FRAMES = 50;
constexpr auto FRAME_PAUSE = std::chrono::milliseconds(6);

} // namespace

void dissolve(Window* w) {
    if (w == nullptr || w->image == nullptr || w->height == 0 || w->width == 0) return;
    const int h = w->height, wd = w->width;
    const int row_divisor = 32767 / h + 1;
    const int col_divisor = 32767 / wd + 1;
    const int picks = 4 * h * wd;
    const int per_frame = picks / FRAMES + 1;
    uint8_t* video = platform::video();
    for (int i = 0; i < picks; ++i) {
        const int r = next_random() / row_divisor;
        const int c = next_random() / col_divisor;
        const int sr = w->row + r, sc = w->col + c;
        if (sr < SCREEN_ROWS && sc < SCREEN_COLS) {
            const uint8_t* cell = w->image + (r * wd + c) * 2;
            video[sr * 160 + sc * 2] = cell[0];
            video[sr * 160 + sc * 2 + 1] = cell[1];
        }
        if ((i + 1) % per_frame == 0 || i + 1 == picks) {
            platform::flush_video();
            std::this_thread::sleep_for(FRAME_PAUSE);
        }
    }
}
