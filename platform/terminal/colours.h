// Attribute colours on a terminal: palette register -> EGA 6-bit colour ->
// RGB -> the best the terminal has (24-bit, the 256-colour cube, or the 16
// ANSI colours).
#pragma once

#include <cstdint>
#include <string>

namespace platform::terminal {

enum class ColourMode { ANSI16, CUBE256, TRUECOLOR };

// EGA colour value (bits 5-0: r g b R G B; capitals two thirds of full
// strength, small letters one third) as 0xRRGGBB.
uint32_t ega_to_rgb(int ega);

// The colour depth a terminal offers: COLORTERM "truecolor" or "24bit", or
// terminfo's RGB/Tc flag, give 24-bit; 256 or more terminfo colours the
// cube; anything else the 16 ANSI colours.
ColourMode colour_mode_for(const char* colorterm, int terminfo_colours, bool terminfo_rgb);

// Index 16-255 of the xterm 256-colour palette nearest to rgb (the 6x6x6
// cube or the grey ramp; never 0-15, whose colours the user may have set).
int nearest_256(uint32_t rgb);
// Index 0-15 of the ANSI colour nearest to rgb, taking the ANSI colours to
// be the VGA ones (red AA0000, yellow AA5500 ...).
int nearest_ansi16(uint32_t rgb);
// The RGB value nearest_ansi16 takes for ANSI colour i (0-15).
uint32_t ansi16_rgb(int i);

// SGR parameters that select rgb as foreground or background ("38;2;r;g;b",
// "48;5;n", "97" ...).
std::string colour_sgr(uint32_t rgb, bool background, ColourMode mode);

} // namespace platform::terminal
