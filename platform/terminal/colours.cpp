// Colour conversions of the terminal back end.
#include "platform/terminal/colours.h"

#include <cstring>

namespace platform::terminal {
namespace {

int distance(uint32_t a, uint32_t b) {
    int dr = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
    int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
    int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
    return dr * dr + dg * dg + db * db;
}

constexpr int CUBE_LEVELS[6] = {0, 95, 135, 175, 215, 255};

uint32_t rgb(int r, int g, int b) {
    return static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}

} // namespace

uint32_t ega_to_rgb(int ega) {
    auto channel = [ega](int primary_bit, int secondary_bit) {
        return ((ega >> primary_bit) & 1) * 0xAA + ((ega >> secondary_bit) & 1) * 0x55;
    };
    return rgb(channel(2, 5), channel(1, 4), channel(0, 3));
}

ColourMode colour_mode_for(const char* colorterm, int terminfo_colours, bool terminfo_rgb) {
    if (colorterm && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
        return ColourMode::TRUECOLOR;
    if (terminfo_rgb || terminfo_colours >= (1 << 24)) return ColourMode::TRUECOLOR;
    if (terminfo_colours >= 256) return ColourMode::CUBE256;
    return ColourMode::ANSI16;
}

int nearest_256(uint32_t colour) {
    int best = 16, best_distance = 1 << 30;
    for (int r = 0; r < 6; r++)
        for (int g = 0; g < 6; g++)
            for (int b = 0; b < 6; b++) {
                int d = distance(colour, rgb(CUBE_LEVELS[r], CUBE_LEVELS[g], CUBE_LEVELS[b]));
                if (d < best_distance) {
                    best_distance = d;
                    best = 16 + 36 * r + 6 * g + b;
                }
            }
    for (int k = 0; k < 24; k++) {
        int level = 8 + 10 * k;
        int d = distance(colour, rgb(level, level, level));
        if (d < best_distance) {
            best_distance = d;
            best = 232 + k;
        }
    }
    return best;
}

uint32_t ansi16_rgb(int i) {
    static constexpr uint32_t VGA[16] = {0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA,
                                         0x00AAAA, 0xAAAAAA, 0x555555, 0xFF5555, 0x55FF55, 0xFFFF55,
                                         0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF};
    return VGA[i & 15];
}

int nearest_ansi16(uint32_t colour) {
    int best = 0, best_distance = 1 << 30;
    for (int i = 0; i < 16; i++) {
        int d = distance(colour, ansi16_rgb(i));
        if (d < best_distance) {
            best_distance = d;
            best = i;
        }
    }
    return best;
}

std::string colour_sgr(uint32_t colour, bool background, ColourMode mode) {
    switch (mode) {
    case ColourMode::TRUECOLOR:
        return std::string(background ? "48;2;" : "38;2;") + std::to_string((colour >> 16) & 0xFF) + ';' +
               std::to_string((colour >> 8) & 0xFF) + ';' + std::to_string(colour & 0xFF);
    case ColourMode::CUBE256:
        return std::string(background ? "48;5;" : "38;5;") + std::to_string(nearest_256(colour));
    case ColourMode::ANSI16: break;
    }
    int i = nearest_ansi16(colour);
    int base = background ? (i < 8 ? 40 : 100) : (i < 8 ? 30 : 90);
    return std::to_string(base + (i & 7));
}

} // namespace platform::terminal
