// Lines of the archive sources cut into tokens.
//
// A token is a bare word, "key=value" with a bare or quoted value, or a
// quoted string. Strings are "..." (text) or v"..." (station codes as they
// stand); inside them \\ \" and \xHH (one station byte) are escapes. Raw
// bytes are carried as the characters RAW_BYTE + HH.
#pragma once

#include <string>
#include <vector>

namespace archive {

constexpr char32_t RAW_BYTE = 0x110000;

struct Token {
    std::string key;    // empty for a bare word or a bare string
    std::string word;   // a bare word or bare value
    bool quoted = false;
    bool codes = false; // v"..."
    std::u32string text;
    bool has_raw() const {
        for (char32_t c : text)
            if (c >= RAW_BYTE) return true;
        return false;
    }
};

// False with the reason for an unclosed string or a bad escape.
bool tokenize(const std::string& line, std::vector<Token>& out, std::string& why);

// The characters of a string without raw bytes, as UTF-8.
std::string utf8_of(const std::u32string& text);

} // namespace archive
