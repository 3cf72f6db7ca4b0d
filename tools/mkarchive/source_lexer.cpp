// Cutting a source line into tokens: bare words, key=value pairs and
// quoted strings with their escapes.
#include "tools/mkarchive/source_lexer.h"

#include "charset/charset.h"

namespace archive {

namespace {

int hex_digit(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    return -1;
}

bool read_string(const std::u32string& s, size_t& i, std::u32string& out, std::string& why) {
    ++i; // the opening quote
    while (i < s.size()) {
        char32_t c = s[i];
        if (c == '"') {
            ++i;
            return true;
        }
        if (c == '\\') {
            if (i + 1 >= s.size()) break;
            char32_t e = s[i + 1];
            if (e == '\\' || e == '"') {
                out += e;
                i += 2;
                continue;
            }
            if (e == 'x' && i + 3 < s.size() && hex_digit(s[i + 2]) >= 0 && hex_digit(s[i + 3]) >= 0) {
                out += RAW_BYTE + static_cast<char32_t>(hex_digit(s[i + 2]) * 16 + hex_digit(s[i + 3]));
                i += 4;
                continue;
            }
            why = "bad escape in a string (use \\\\, \\\" or \\xHH)";
            return false;
        }
        out += c;
        ++i;
    }
    why = "string not closed";
    return false;
}

} // namespace

bool tokenize(const std::string& line, std::vector<Token>& out, std::string& why) {
    out.clear();
    std::u32string s = charset::decode_utf8(line);
    for (char32_t c : s)
        if (c == charset::REPLACEMENT) {
            why = "malformed UTF-8";
            return false;
        }
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] == ' ' || s[i] == '\t' || s[i] == '\r') {
            ++i;
            continue;
        }
        Token t;
        // key= part
        size_t j = i;
        while (j < s.size() && s[j] != ' ' && s[j] != '\t' && s[j] != '=' && s[j] != '"') ++j;
        if (j < s.size() && s[j] == '=') {
            t.key = utf8_of(s.substr(i, j - i));
            i = j + 1;
        }
        if (i < s.size() && (s[i] == '"' || (s[i] == 'v' && i + 1 < s.size() && s[i + 1] == '"'))) {
            t.quoted = true;
            if (s[i] == 'v') {
                t.codes = true;
                ++i;
            }
            if (!read_string(s, i, t.text, why)) return false;
            if (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != '\r') {
                why = "text right after a closing quote";
                return false;
            }
        } else {
            size_t k = i;
            while (k < s.size() && s[k] != ' ' && s[k] != '\t' && s[k] != '\r') ++k;
            t.word = utf8_of(s.substr(i, k - i));
            if (t.word.find('"') != std::string::npos) {
                why = "stray quote in '" + t.word + "'";
                return false;
            }
            i = k;
        }
        out.push_back(std::move(t));
    }
    return true;
}

std::string utf8_of(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) charset::append_utf8(out, c);
    return out;
}

} // namespace archive
