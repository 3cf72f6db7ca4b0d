// Box frames drawn from the screen font's box-drawing codes.
#include "screen/screen.h"

#include <string>

namespace {

// Per style: top-left, top-right, bottom-left, bottom-right, top edge,
// bottom edge, left edge, right edge.
enum { TL, TR, BL, BR, TOP, BOTTOM, LEFT, RIGHT };

const uint8_t fixed_styles[3][8] = {
    {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xC4, 0xB3, 0xB3},
    {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xCD, 0xBA, 0xBA},
    {0xDC, 0xDC, 0xDF, 0xDF, 0xDC, 0xDF, 0xDB, 0xDB},
};

// Style 3 is made of one character, chosen by the last draw_box with a
// style of 4 or more; lives for the whole run, code 0x00 until then.
uint8_t sticky_char = 0x00;

void edge_row(int row, int left, int width, uint8_t attr, uint8_t first, uint8_t middle,
              uint8_t last) {
    std::string cells;
    cells.push_back(static_cast<char>(first));
    for (int i = 0; i < width - 2; ++i) cells.push_back(static_cast<char>(middle));
    cells.push_back(static_cast<char>(last));
    print_at(row, left, attr, cells.data(), static_cast<int>(cells.size()));
}

} // namespace

void draw_box(int top, int left, int height, int width, uint8_t attr, int style) {
    uint8_t chars[8];
    if (style >= 4) {
        sticky_char = static_cast<uint8_t>(style);
        style = 3;
    }
    if (style < 0) style = 0;
    for (int i = 0; i < 8; ++i) chars[i] = style == 3 ? sticky_char : fixed_styles[style][i];

    edge_row(top, left, width, attr, chars[TL], chars[TOP], chars[TR]);
    for (int i = 1; i <= height - 2; ++i) {
        const char l = static_cast<char>(chars[LEFT]);
        const char r = static_cast<char>(chars[RIGHT]);
        print_at(top + i, left, attr, &l, 1);
        print_at(top + i, left + width - 1, attr, &r, 1);
    }
    edge_row(top + height - 1, left, width, attr, chars[BL], chars[BOTTOM], chars[BR]);
}
