// The screen at its bounds: the last of its 2,000 cells (row 24, column 79)
// written and read, the cell one past it never, in either copy; windows
// that reach exactly to the last row and column and one past them; and
// every character code read back as its own key. Under the sanitizers a
// write past either copy of the screen, or past a window's buffers (which
// are exactly as large as they must be), fails here.
#include "screen/keys.h"
#include "tests/screen/screen_fixture.h"

#include <vector>

namespace {

using ScreenBounds = ScreenTest;

Window* make_window(int row, int col, int height, int width, int frame) {
    Window* w = alloc_window();
    w->row = uint8_t(row);
    w->col = uint8_t(col);
    w->height = uint8_t(height);
    w->width = uint8_t(width);
    w->frame = uint8_t(frame);
    w->save_buffer = static_cast<uint8_t*>(platform::heap_alloc(size_t(save_under_size(w))));
    w->image = static_cast<uint8_t*>(platform::heap_alloc(size_t(image_size(w))));
    for (int i = 0; i < image_size(w) / 2; ++i) {
        w->image[i * 2] = 'W';
        w->image[i * 2 + 1] = 0x4F;
    }
    return w;
}

void fill_background() {
    for (int i = 0; i < 2000; ++i) {
        virtual_screen[i * 2] = uint8_t('a' + i % 26);
        virtual_screen[i * 2 + 1] = 0x07;
    }
    refresh_cells(0, 0, 2000);
}

TEST_F(ScreenBounds, TheLastCellIsWrittenAndTheOnePastItNever) {
    struct Case {
        const char* name;
        int row, col;
    };
    // Each run starts on the last cell and goes one past it.
    const Case cases[] = {{"row 24, column 79", 24, 79},
                          {"row 23, column 159", 23, 159},
                          {"row 0, cell 1999", 0, 1999}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(virtual_screen, 0, sizeof virtual_screen);
        std::memset(platform::video(), 0, SCREEN_BYTES);
        print_at(c.row, c.col, 0x1E, "yz", 2);
        EXPECT_EQ(virtual_screen[3998], 'y');
        EXPECT_EQ(virtual_screen[3999], 0x1E);
        EXPECT_EQ(platform::video()[3998], 'y');
        EXPECT_EQ(platform::video()[3999], 0x1E);
        // The cell past the last is nowhere: not wrapped to the first cell,
        // and (under the sanitizers) not past either copy.
        EXPECT_EQ(virtual_screen[0], 0);
        EXPECT_EQ(platform::video()[0], 0);
        EXPECT_EQ(virtual_screen[3996], 0);
    }
    Window whole{};
    paint_cells(&whole, 24, 79, 2, 14, 2);
    EXPECT_EQ(virtual_screen[3999], 0x2E);
    EXPECT_EQ(virtual_screen[1], 0);
    highlight_cells(&whole, 24, 79, 3, 15, 2);
    EXPECT_EQ(platform::video()[3999], 0x3F);
    EXPECT_EQ(platform::video()[1], 0);
    refresh_cells(24, 79, 2);
    EXPECT_EQ(platform::video()[3999], 0x2E);
    uint8_t cells[4] = {'q', 0x70, 'r', 0x70};
    copy_to_video(24, 79, cells, 2);
    EXPECT_EQ(platform::video()[3998], 'q');
    EXPECT_EQ(platform::video()[0], 0);
}

TEST_F(ScreenBounds, WindowsReachingTheLastRowAndColumnAreShownAndTakenAwayWhole) {
    struct Case {
        const char* name;
        int row, col, height, width, frame;
    };
    const Case cases[] = {
        {"plain, to the last cell", 20, 70, 5, 10, 0},
        {"framed, its frame on the last row and column", 20, 70, 4, 9, 1},
        {"shadowed, its shadow on the last row and two columns", 20, 68, 4, 10, 2},
        {"the whole screen", 0, 0, 25, 80, 0},
        {"plain, one row and column past", 21, 71, 5, 10, 0},
        {"shadowed, its shadow one past", 21, 69, 4, 10, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill_background();
        std::vector<uint8_t> before(virtual_screen, virtual_screen + SCREEN_BYTES);
        Window* w = make_window(c.row, c.col, c.height, c.width, c.frame);
        save_under(w);
        show_window(w);
        EXPECT_EQ(video_text(c.row, c.col, 1), "W");
        // The image taken back from the screen, into a buffer of exactly
        // its size.
        std::vector<uint8_t> image(size_t(image_size(w)));
        capture_image(w, image.data());
        hide_window(w);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), virtual_screen))
            << "the screen under it is back";
        EXPECT_TRUE(video_equals_virtual());
        free_window(w);
    }
}

TEST_F(ScreenBounds, EveryCharacterCodeIsReadAsItsOwnKey) {
    for (int c = 1; c < 256; ++c) headless::push_key(uint16_t(c));
    for (int c = 1; c < 256; ++c) ASSERT_EQ(read_key(), c) << "character " << c;
    headless::push_key(KEY_PGDN);
    EXPECT_EQ(read_key(), KEY_PGDN);
}

} // namespace
