// The screen font: every visible code has a glyph, and the box-drawing
// glyphs reach the cell edges so that frames connect.
#include "charset/charset.h"

#include <gtest/gtest.h>

namespace {

using charset::screen_font;

bool pixel(int code, int row, int col) {
    return screen_font[code * 16 + row] & (0x80 >> col);
}

bool empty(int code) {
    for (int r = 0; r < 16; ++r)
        if (screen_font[code * 16 + r]) return false;
    return true;
}

TEST(ScreenFont, BlanksAreEmptyAndEveryOtherCodeHasAGlyph) {
    EXPECT_TRUE(empty(0x00));
    EXPECT_TRUE(empty(0x20));
    for (int c = 1; c < 256; ++c)
        if (c != 0x20) {
            EXPECT_FALSE(empty(c)) << "code " << c;
        }
}

TEST(ScreenFont, BoxDrawingLinesTouchTheEdgesTheyRunTo) {
    // up, down, left, right: whether a line leaves the cell that way
    struct Case {
        uint8_t code;
        bool up, down, left, right;
    };
    const Case cases[] = {
        {0xB3, 1, 1, 0, 0}, {0xB4, 1, 1, 1, 0}, {0xB5, 1, 1, 1, 0}, {0xB6, 1, 1, 1, 0},
        {0xB7, 0, 1, 1, 0}, {0xB8, 0, 1, 1, 0}, {0xB9, 1, 1, 1, 0}, {0xBA, 1, 1, 0, 0},
        {0xBB, 0, 1, 1, 0}, {0xBC, 1, 0, 1, 0}, {0xBD, 1, 0, 1, 0}, {0xBE, 1, 0, 1, 0},
        {0xBF, 0, 1, 1, 0}, {0xC0, 1, 0, 0, 1}, {0xC1, 1, 0, 1, 1}, {0xC2, 0, 1, 1, 1},
        {0xC3, 1, 1, 0, 1}, {0xC4, 0, 0, 1, 1}, {0xC5, 1, 1, 1, 1}, {0xC6, 1, 1, 0, 1},
        {0xC7, 1, 1, 0, 1}, {0xC8, 1, 0, 0, 1}, {0xC9, 0, 1, 0, 1}, {0xCA, 1, 0, 1, 1},
        {0xCB, 0, 1, 1, 1}, {0xCC, 1, 1, 0, 1}, {0xCD, 0, 0, 1, 1}, {0xCE, 1, 1, 1, 1},
        {0xCF, 1, 0, 1, 1}, {0xD0, 1, 0, 1, 1}, {0xD1, 0, 1, 1, 1}, {0xD2, 0, 1, 1, 1},
        {0xD3, 1, 0, 0, 1}, {0xD4, 1, 0, 0, 1}, {0xD5, 0, 1, 0, 1}, {0xD6, 0, 1, 0, 1},
        {0xD7, 1, 1, 1, 1}, {0xD8, 1, 1, 1, 1}, {0xD9, 1, 0, 1, 0}, {0xDA, 0, 1, 0, 1},
    };
    for (const Case& c : cases) {
        bool top = false, bottom = false, left = false, right = false;
        for (int i = 0; i < 8; ++i)
            top |= pixel(c.code, 0, i), bottom |= pixel(c.code, 15, i);
        for (int r = 0; r < 16; ++r)
            left |= pixel(c.code, r, 0), right |= pixel(c.code, r, 7);
        EXPECT_EQ(top, c.up) << std::hex << int(c.code);
        EXPECT_EQ(bottom, c.down) << std::hex << int(c.code);
        EXPECT_EQ(left, c.left) << std::hex << int(c.code);
        EXPECT_EQ(right, c.right) << std::hex << int(c.code);
    }
}

TEST(ScreenFont, BlocksFillTheirPartOfTheCell) {
    for (int r = 0; r < 16; ++r) {
        EXPECT_EQ(screen_font[0xDB * 16 + r], 0xFF);
        EXPECT_EQ(screen_font[0xDC * 16 + r], r >= 8 ? 0xFF : 0x00);
        EXPECT_EQ(screen_font[0xDF * 16 + r], r < 8 ? 0xFF : 0x00);
        EXPECT_EQ(screen_font[0xDD * 16 + r], 0xF0);
        EXPECT_EQ(screen_font[0xDE * 16 + r], 0x0F);
    }
}

TEST(ScreenFont, HorizontalFramesMeetAcrossCells) {
    // A top edge drawn next to its corners is one unbroken line: the row the
    // line runs in is the same in the corner and the edge.
    for (int r = 0; r < 16; ++r) {
        if (screen_font[0xC4 * 16 + r] != 0xFF) continue;
        EXPECT_TRUE(pixel(0xDA, r, 7));
        EXPECT_TRUE(pixel(0xBF, r, 0));
    }
    for (int r = 0; r < 16; ++r) {
        if (screen_font[0xCD * 16 + r] != 0xFF) continue;
        EXPECT_TRUE(pixel(0xC9, r, 7));
        EXPECT_TRUE(pixel(0xBB, r, 0));
    }
}

} // namespace
