// National text: UTF-8 in reading order to the station's stored bytes (visual
// order, left to right, contextual forms applied) and back.
//
// Shaping follows the same rule as the typing editors, so that a value typed
// letter by letter and a value made here come out the same: a letter takes
// form (2 if the character before it joins after) + (1 if the character
// after it joins before), read from the shaping table.
//
// Ordering is the bidirectional algorithm (fribidi, bidi_order below) on a
// right-to-left paragraph, with every Persian letter taken as a plain strong
// right-to-left character, so that a number after Persian text stays one
// left-to-right run separators included ("۱۳۹۹-۰۵-۱۲"). Brackets in
// right-to-left runs are mirrored: the stored glyph is the one a reader sees.
// Stored order read back through the same algorithm gives the reading order
// again. The archive builder orders its sources with the same functions.
//
// A zero-width non-joiner takes no code: it only keeps the letters on its
// sides apart. Reading back, a letter that shows a non-joining form before a
// letter it could join gets one again (not after ط ظ and the tatweel, whose
// one code serves every position).
#include "charset/bidi_order.h"
#include "charset/charset.h"
#include "charset/code_table.h"

#include <fribidi.h>

#include <array>
#include <cassert>
#include <vector>

namespace charset {

using namespace detail;

namespace {

constexpr char32_t ZWNJ = 0x200C;
constexpr int BREAK = -1; // a zero-width non-joiner: joins neither side, takes no cell

bool is_mark(char32_t ch) {
    return (ch >= 0x064B && ch <= 0x065F) || ch == 0x0670 || (ch >= 0x06D6 && ch <= 0x06ED) ||
           ch == 0x200D || ch == 0x200E || ch == 0x200F || ch == 0xFEFF;
}

int digit_value(char32_t ch) {
    if (ch >= U'0' && ch <= U'9') return static_cast<int>(ch - U'0');
    if (ch >= PERSIAN_ZERO && ch <= PERSIAN_ZERO + 9) return static_cast<int>(ch - PERSIAN_ZERO);
    if (ch >= ARABIC_ZERO && ch <= ARABIC_ZERO + 9) return static_cast<int>(ch - ARABIC_ZERO);
    return -1;
}

// Reading-order characters to codes (letters as their base code) and breaks.
std::vector<int> to_codes(const std::u32string& text) {
    std::vector<int> items;
    items.reserve(text.size());
    for (char32_t ch : text) {
        if (ch == ZWNJ) {
            items.push_back(BREAK);
            continue;
        }
        if (is_mark(ch)) continue;
        if (ch == 0xA0) ch = U' ';
        if (ch >= 0xFEF5 && ch <= 0xFEFC) { // lam-alef ligatures
            items.push_back(letter_code(U'ل'));
            items.push_back(letter_code(ch <= 0xFEF6 ? U'آ' : U'ا'));
            continue;
        }
        if (const int d = digit_value(ch); d >= 0) {
            items.push_back(NATIONAL_DIGIT_ZERO + d);
            continue;
        }
        const int code = ch == 0 ? -1 : from_unicode(ch);
        if (code < 0) {
            items.push_back('?');
        } else {
            items.push_back(shape_table[code].forms[0]);
        }
    }
    return items;
}

uint8_t flags_of(const std::vector<int>& items, size_t i) {
    return items[i] == BREAK ? 0 : shape_table[items[i]].flags;
}

// Contextual forms; breaks dropped.
std::vector<uint8_t> shape(const std::vector<int>& items) {
    std::vector<uint8_t> out;
    out.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i] == BREAK) continue;
        int k = 0;
        if (i > 0 && (flags_of(items, i - 1) & JOINS_AFTER)) k += 2;
        if (i + 1 < items.size() && (flags_of(items, i + 1) & JOINS_BEFORE)) k += 1;
        out.push_back(shape_table[items[i]].forms[k]);
    }
    return out;
}

} // namespace

BidiOrder bidi_order(const std::vector<uint8_t>& codes, Paragraph base) {
    const auto n = static_cast<FriBidiStrIndex>(codes.size());
    BidiOrder order;
    order.map.resize(codes.size());
    order.levels.assign(codes.size(), 0);
    const bool rtl = base == Paragraph::right_to_left;
    for (FriBidiStrIndex i = 0; i < n; ++i) order.map[static_cast<size_t>(i)] = rtl ? n - 1 - i : i;
    if (n == 0) return order;
    std::vector<FriBidiChar> chars(codes.size());
    for (size_t i = 0; i < codes.size(); ++i)
        chars[i] = plain_unicode(codes[i]);
    std::vector<FriBidiCharType> types(codes.size());
    fribidi_get_bidi_types(chars.data(), n, types.data());
    for (auto& t : types)
        if (t == FRIBIDI_TYPE_AL) t = FRIBIDI_TYPE_RTL;
    std::vector<FriBidiBracketType> brackets(codes.size());
    fribidi_get_bracket_types(chars.data(), n, types.data(), brackets.data());
    std::vector<FriBidiLevel> levels(codes.size());
    std::vector<FriBidiStrIndex> map(codes.size());
    for (FriBidiStrIndex i = 0; i < n; ++i) map[static_cast<size_t>(i)] = i;
    FriBidiParType par = rtl ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &par,
                                            levels.data()) == 0 ||
        fribidi_reorder_line(FRIBIDI_FLAGS_DEFAULT, types.data(), n, 0, par, levels.data(), nullptr,
                             map.data()) == 0)
        return order; // out of memory inside the library: the plain order above
    for (size_t i = 0; i < codes.size(); ++i) {
        order.map[i] = map[i];
        order.levels[i] = static_cast<uint8_t>(levels[i]);
    }
    return order;
}

uint8_t shown_code(uint8_t code, uint8_t level) {
    FriBidiChar mirrored = 0;
    if ((level & 1) && code < 0x80 && fribidi_get_mirror_char(plain_unicode(code), &mirrored)) {
        if (const int m = from_unicode(mirrored); m >= 0 && m < 0x80) return uint8_t(m);
    }
    return code;
}

std::vector<uint8_t> reorder_codes(const std::vector<uint8_t>& codes, Paragraph base) {
    const BidiOrder order = bidi_order(codes, base);
    std::vector<uint8_t> out(codes.size());
    for (size_t v = 0; v < codes.size(); ++v) {
        const auto l = static_cast<size_t>(order.map[v]);
        assert(l < codes.size());
        out[v] = shown_code(codes[l], order.levels[l]);
    }
    return out;
}

std::string national(std::string_view utf8) {
    const std::vector<uint8_t> visual =
        reorder_codes(shape(to_codes(decode_utf8(utf8))), Paragraph::right_to_left);
    return std::string(visual.begin(), visual.end());
}

std::string national_right(std::string_view utf8, size_t width) {
    const std::string stored = national(utf8);
    if (stored.size() >= width) return stored.substr(stored.size() - width);
    return std::string(width - stored.size(), ' ') + stored;
}

namespace {

// Codes whose line, made of them alone, reads back as its plain reversal:
// strong right-to-left letters and the space between them (no digits, no
// Latin, no sign that a right-to-left run mirrors). Built on first use,
// read-only afterwards.
const std::array<bool, 256>& reversed_alone() {
    static const std::array<bool, 256> table = [] {
        std::array<bool, 256> t{};
        for (int c = 0; c < 256; ++c) {
            const FriBidiCharType type =
                fribidi_get_bidi_type(plain_unicode(static_cast<uint8_t>(c)));
            t[size_t(c)] = c == ' ' || type == FRIBIDI_TYPE_RTL || type == FRIBIDI_TYPE_AL;
        }
        return t;
    }();
    return table;
}

// Each code's character as UTF-8, ready to append: plain (letters in their
// unshaped form, as written out for other programs) or as the code shows.
struct Utf8Of {
    char bytes[4];
    uint8_t n;
};
using Utf8Table = std::array<Utf8Of, 256>;

Utf8Table make_utf8_table(char32_t (*of)(uint8_t)) {
    Utf8Table t{};
    for (int c = 0; c < 256; ++c) {
        std::string u;
        append_utf8(u, of(static_cast<uint8_t>(c)));
        assert(u.size() <= 4);
        t[size_t(c)].n = static_cast<uint8_t>(u.size());
        for (size_t i = 0; i < u.size(); ++i) t[size_t(c)].bytes[i] = u[i];
    }
    return t;
}
// Built on first use, read-only afterwards.
const Utf8Table& plain_utf8() {
    static const Utf8Table t = make_utf8_table(plain_unicode);
    return t;
}
const Utf8Table& shown_utf8() {
    static const Utf8Table t = make_utf8_table(to_unicode);
    return t;
}

// Reading-order codes as UTF-8, the non-joiners put back.
template <class At> void append_reading(std::string& out, size_t n, At at) {
    const Utf8Table& utf8 = plain_utf8();
    for (size_t i = 0; i < n; ++i) {
        const uint8_t code = at(i);
        out.append(utf8[code].bytes, utf8[code].n);
        // A letter that could join the next one but shows a form that does
        // not was cut off from it by a non-joiner.
        const ShapeEntry& e = shape_table[code];
        if (i + 1 < n && (e.flags & JOINS_AFTER) && code != e.forms[1] && code != e.forms[3] &&
            (shape_table[at(i + 1)].flags & JOINS_BEFORE))
            append_utf8(out, ZWNJ);
    }
}

} // namespace

std::string national_to_utf8(std::string_view stored) {
    std::string out;
    out.reserve(stored.size() * 2);
    const std::array<bool, 256>& alone = reversed_alone();
    bool plain_reversal = true;
    for (const char c : stored) plain_reversal = plain_reversal && alone[static_cast<uint8_t>(c)];
    // Most values of an archive are words of Persian alone: read back from
    // the end, without the library's whole algorithm.
    if (plain_reversal) {
        const size_t n = stored.size();
        append_reading(out, n, [&](size_t i) { return static_cast<uint8_t>(stored[n - 1 - i]); });
        return out;
    }
    const std::vector<uint8_t> codes(stored.begin(), stored.end());
    const std::vector<uint8_t> text = reorder_codes(codes, Paragraph::right_to_left);
    append_reading(out, text.size(), [&](size_t i) { return text[i]; });
    return out;
}

std::string codes_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    const Utf8Table& utf8 = shown_utf8();
    for (char b : bytes)
        out.append(utf8[static_cast<uint8_t>(b)].bytes, utf8[static_cast<uint8_t>(b)].n);
    return out;
}

} // namespace charset
