// Blank bytes of the station's fixed-width values: a value is padded with
// spaces, and a place never written holds zero bytes; both read as blank
// wherever a value is tested for being empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr bool is_blank(uint8_t c) { return c == ' ' || c == 0; }

// Whether the n bytes hold only blanks (true for none).
constexpr bool all_blank(const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!is_blank(bytes[i])) return false;
    return true;
}
constexpr bool all_blank(std::string_view text) {
    for (char c : text)
        if (!is_blank(static_cast<uint8_t>(c))) return false;
    return true;
}
