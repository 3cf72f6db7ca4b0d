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
// sides apart. Reading back, two letters that could join but whose stored
// forms do not (the first shows a form that joins nothing after it, or the
// second one that joins nothing before it) get one between them again:
// after ط ظ and the tatweel, whose one code serves every position, the form
// of the letter that follows tells it (خط‌ها: ه in its initial form). Where
// neither letter has such a form (خط‌کش) the stored bytes cannot show it;
// unkept_half_spaces finds those.
#include "charset/bidi_order.h"
#include "charset/charset.h"
#include "charset/code_table.h"

#include <fribidi.h>

#include <algorithm>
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
        const size_t n = std::min<size_t>(u.size(), 4);
        t[size_t(c)].n = static_cast<uint8_t>(n);
        for (size_t i = 0; i < n; ++i) t[size_t(c)].bytes[i] = u[i];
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

// Each code's plain character, but the control codes (0x00-0x1F, 0x7F) as
// the control characters themselves rather than their PC glyphs.
const Utf8Table& control_utf8() {
    static const Utf8Table t = make_utf8_table([](uint8_t c) -> char32_t {
        return c < 0x20 || c == 0x7F ? char32_t(c) : plain_unicode(c);
    });
    return t;
}

// Reading-order codes as UTF-8, the non-joiners put back.
template <class At> void append_reading(std::string& out, size_t n, At at, const Utf8Table& utf8) {
    for (size_t i = 0; i < n; ++i) {
        const uint8_t code = at(i);
        out.append(utf8[code].bytes, utf8[code].n);
        if (i + 1 < n && cut_between(code, at(i + 1))) append_utf8(out, ZWNJ);
    }
}

} // namespace

bool cut_between(uint8_t first, uint8_t second) {
    // Letters that could join, one of which shows a form that does not
    // join the other, were cut apart by a non-joiner.
    const ShapeEntry& a = shape_table[first];
    const ShapeEntry& b = shape_table[second];
    if (!(a.flags & JOINS_AFTER) || !(b.flags & JOINS_BEFORE)) return false;
    const bool a_joins_on = first == a.forms[1] || first == a.forms[3];
    const bool b_joined = second == b.forms[2] || second == b.forms[3];
    return !a_joins_on || !b_joined;
}

std::vector<size_t> unkept_half_spaces(std::u32string_view text) {
    // The codes as national() shapes them, each with the place of its
    // character; a half-space is kept when the two codes around it read
    // back as cut apart.
    std::vector<int> items;
    std::vector<size_t> from; // index into text of each item
    for (size_t i = 0; i < text.size(); ++i) {
        const std::vector<int> one = to_codes(std::u32string(1, text[i]));
        for (int item : one) {
            items.push_back(item);
            from.push_back(i);
        }
    }
    std::vector<size_t> out;
    for (size_t j = 0; j < items.size(); ++j) {
        if (items[j] != BREAK) continue;
        // Of a run of half-spaces the first may be kept, the others never.
        size_t k = j + 1;
        while (k < items.size() && items[k] == BREAK) ++k;
        bool kept = false;
        if (j > 0 && items[j - 1] != BREAK && k < items.size()) {
            // The forms of the two codes around the run, with their other
            // neighbours as shape() sees them.
            const size_t first = j > 1 ? j - 2 : 0;
            const std::vector<int> around(items.begin() + std::ptrdiff_t(first),
                                          items.begin() + std::ptrdiff_t(std::min(k + 2, items.size())));
            const std::vector<uint8_t> shaped = shape(around);
            const size_t a = j > 1 && items[j - 2] != BREAK ? 1 : 0; // the code before, in shaped
            kept = a + 1 < shaped.size() && cut_between(shaped[a], shaped[a + 1]);
        }
        if (!kept) out.push_back(from[j]);
        for (size_t r = j + 1; r < k; ++r) out.push_back(from[r]);
        j = k - 1;
    }
    return out;
}

std::string national_to_utf8(std::string_view stored) { return national_to_utf8(stored, false); }

std::string national_to_utf8(std::string_view stored, bool control_characters) {
    const Utf8Table& utf8 = control_characters ? control_utf8() : plain_utf8();
    std::string out;
    out.reserve(stored.size() * 2);
    const std::array<bool, 256>& alone = reversed_alone();
    bool plain_reversal = true;
    for (const char c : stored) plain_reversal = plain_reversal && alone[static_cast<uint8_t>(c)];
    // Most values of an archive are words of Persian alone: read back from
    // the end, without the library's whole algorithm.
    if (plain_reversal) {
        const size_t n = stored.size();
        append_reading(
            out, n, [&](size_t i) { return static_cast<uint8_t>(stored[n - 1 - i]); }, utf8);
        return out;
    }
    const std::vector<uint8_t> codes(stored.begin(), stored.end());
    const std::vector<uint8_t> text = reorder_codes(codes, Paragraph::right_to_left);
    append_reading(out, text.size(), [&](size_t i) { return text[i]; }, utf8);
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
