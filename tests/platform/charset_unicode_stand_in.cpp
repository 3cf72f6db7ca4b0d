// Stand-in while the character set has no code table yet: ASCII shows as
// itself, code 0 as a blank, the rest as the replacement character.
#include "charset/charset.h"

namespace charset {
char32_t to_unicode(uint8_t code) {
    if (code == 0) return U' ';
    return code < 0x80 ? char32_t(code) : U'\uFFFD';
}
} // namespace charset
