// Stand-in while the character set has no font yet: blank glyphs.
#include "charset/charset.h"

namespace charset {
const uint8_t screen_font[4096] = {};
} // namespace charset
