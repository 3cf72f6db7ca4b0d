// The keys an operator types for a national text in reading order: a
// zero-width non-joiner is the half-space key, ASCII its own key, and a
// letter the key that types it on the station's keyboard.
#pragma once

#include "charset/charset.h"
#include "screen/keys.h"

#include <cstdint>
#include <string>
#include <vector>

inline std::vector<uint16_t> keys_of(const std::u32string& text) {
    std::vector<uint16_t> keys;
    for (char32_t ch : text) {
        if (ch == U'\u200C')
            keys.push_back(KEY_HALF_SPACE);
        else if (ch < 0x80)
            keys.push_back(static_cast<uint16_t>(ch));
        else
            keys.push_back(static_cast<uint16_t>(charset::key_for_unicode(ch)));
    }
    return keys;
}
