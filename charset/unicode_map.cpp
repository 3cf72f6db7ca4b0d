// Unicode equivalents of the station's codes, both ways.
#include "charset/charset.h"
#include "charset/code_table.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace charset {

using namespace detail;

namespace {

constexpr char32_t unicode_of(uint8_t code) {
    if (code < 0x20) return CONTROL_GLYPHS[code];
    if (code < 0x7F) return code;
    if (code == 0x7F) return DEL_GLYPH;
    if (code <= 0x89) return PERSIAN_ZERO + (code - NATIONAL_DIGIT_ZERO);
    if (code >= 0xB0 && code <= 0xDF) return BOX_GLYPHS[code - 0xB0];
    const int n = code_index(code);
    return n >= 0 ? NATIONAL_CODES[n].shows : U'?';
}

constexpr std::array<char32_t, 256> make_unicode_table() {
    std::array<char32_t, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[c] = unicode_of(static_cast<uint8_t>(c));
    return t;
}

constexpr std::array<char32_t, 256> UNICODE_OF = make_unicode_table();

// Each code's letter in its plain (unshaped) form, its digit or its own
// equivalent: what text written out for other programs holds, one look-up a
// character.
constexpr char32_t plain_of(uint8_t code) {
    if (code >= NATIONAL_DIGIT_ZERO && code <= 0x89) return PERSIAN_ZERO + (code - 0x80);
    const int n = code_index(code);
    return n >= 0 ? NATIONAL_CODES[n].letter : unicode_of(code);
}

constexpr std::array<char32_t, 256> make_plain_table() {
    std::array<char32_t, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = plain_of(static_cast<uint8_t>(c));
    return t;
}

constexpr std::array<char32_t, 256> PLAIN_OF = make_plain_table();

// Unicode -> code, sorted by Unicode; built once, on first use.
using Pair = std::pair<char32_t, uint8_t>;

std::vector<Pair> make_reverse_table() {
    std::vector<Pair> t;
    auto add = [&t](char32_t ch, uint8_t code) {
        if (ch != 0) t.emplace_back(ch, code);
    };
    // Codes first, so that their own equivalents win over the extras below.
    for (int c = 1; c < 256; ++c)
        add(UNICODE_OF[c], static_cast<uint8_t>(c));
    // Every presentation form of a letter, to the code standing for it.
    for (const Letter& l : LETTERS) {
        const char32_t forms[4] = {l.iso, l.ini, l.fin, l.med};
        for (int k = 0; k < 4; ++k)
            add(forms[k], form_code(l.plain, k));
        add(l.plain, letter_code(l.plain));
    }
    for (const Variant& v : VARIANTS)
        add(v.ch, letter_code(v.letter));
    for (int d = 0; d < 10; ++d)
        add(ARABIC_ZERO + d, static_cast<uint8_t>(NATIONAL_DIGIT_ZERO + d));
    // Keep the first entry for each character.
    std::stable_sort(t.begin(), t.end(),
                     [](const Pair& a, const Pair& b) { return a.first < b.first; });
    t.erase(std::unique(t.begin(), t.end(),
                        [](const Pair& a, const Pair& b) { return a.first == b.first; }),
            t.end());
    return t;
}

} // namespace

char32_t to_unicode(uint8_t code) {
    return UNICODE_OF[code];
}

int from_unicode(char32_t ch) {
    // Built on first use, read-only afterwards; lives for the run.
    static const std::vector<Pair> table = make_reverse_table();
    auto it = std::lower_bound(table.begin(), table.end(), ch,
                               [](const Pair& p, char32_t c) { return p.first < c; });
    if (it == table.end() || it->first != ch) return -1;
    return it->second;
}

char32_t folded_into(char32_t ch) {
    if (ch >= ARABIC_ZERO && ch <= ARABIC_ZERO + 9) return PERSIAN_ZERO + (ch - ARABIC_ZERO);
    for (const Variant& v : VARIANTS)
        if (v.ch == ch) return v.letter;
    return 0;
}

bool is_national_letter(uint8_t code) {
    return code_index(code) >= 0;
}

char32_t plain_unicode(uint8_t code) { return PLAIN_OF[code]; }

} // namespace charset
