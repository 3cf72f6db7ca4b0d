// PCX pictures as the start-up viewer reads them.
//
// Header, 128 bytes:
//
//   | Offset | Size | Meaning                                              |
//   |--------|------|------------------------------------------------------|
//   | 0      | 1    | 0x0A                                                 |
//   | 1      | 1    | version (not read)                                   |
//   | 2      | 1    | encoding, 1 = run-length                             |
//   | 3      | 1    | bits per pixel per plane: 8 (1 plane), 4 (1 plane),  |
//   |        |      | or 1 (4 planes)                                      |
//   | 4      | 8    | xmin, ymin, xmax, ymax, 16-bit little-endian         |
//   | 16     | 48   | 16-colour palette, RGB bytes                         |
//   | 65     | 1    | number of planes                                     |
//   | 66     | 2    | bytes per line of one plane, 16-bit little-endian    |
//
// Then the run-length data, line by line, plane by plane: a byte of 0xC0 and
// above repeats the next byte (its low six bits times). An 8-bit picture
// ends with 0x0C and a 768-byte RGB palette.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pcx {

constexpr int MAX_SIDE = 4096;

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // palette indices, row by row
    std::vector<uint8_t> palette; // 3 bytes (RGB) per index
};

// Decodes a whole file; false with a reason in *error when it is not a PCX
// picture this viewer shows.
bool decode(const std::vector<uint8_t>& file, Image& out, std::string* error);

// The nearest of the 16 text attribute colours to an RGB colour.
int nearest_text_colour(uint8_t r, uint8_t g, uint8_t b);

// Cells of an 80x25 screen (character, attribute pairs) showing the picture
// scaled to fit 80x50 half-cell pixels, centred, with the upper half block
// 0xDF: foreground the upper pixel, background the lower.
std::vector<uint8_t> render_cells(const Image& image);

} // namespace pcx
