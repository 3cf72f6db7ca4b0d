// Source text to station bytes and back: the characters allowed, national
// text shaped and ordered as stored, Latin text and code escapes.
#include "tools/mkarchive/archive_text.h"

#include "charset/bidi_order.h"
#include "charset/charset.h"

#include <cstdio>
#include <vector>

namespace archive_text {

namespace {

constexpr int BREAK = -1; // zero-width non-joiner: joins neither side, takes no cell
constexpr char32_t ZWNJ = 0x200C;

int digit_code(char32_t ch) {
    if (ch >= 0x06F0 && ch <= 0x06F9) return 0x80 + static_cast<int>(ch - 0x06F0);
    if (ch >= 0x0660 && ch <= 0x0669) return 0x80 + static_cast<int>(ch - 0x0660);
    return -1;
}

std::string char_name(char32_t ch) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(ch));
    std::string s = buf;
    s += " '";
    charset::append_utf8(s, ch);
    return s + "'";
}

bool check_chars(const std::u32string& text, std::string& why) {
    for (char32_t ch : text) {
        if (ch == ZWNJ || digit_code(ch) >= 0) continue;
        if (ch == charset::REPLACEMENT) {
            why = "malformed UTF-8";
            return false;
        }
        if (ch < 0x20 || charset::from_unicode(ch) < 0) {
            why = "character " + char_name(ch) + " is not in the station's character set";
            return false;
        }
    }
    return true;
}

uint8_t flags_of(int item) { return item == BREAK ? 0 : charset::shape_table[item].flags; }

// The station's shaping rule: form (2 if the item before joins after) +
// (1 if the item after joins before).
std::vector<uint8_t> shape(const std::vector<int>& items) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i] == BREAK) continue;
        int k = 0;
        if (i > 0 && (flags_of(items[i - 1]) & charset::JOINS_AFTER)) k += 2;
        if (i + 1 < items.size() && (flags_of(items[i + 1]) & charset::JOINS_BEFORE)) k += 1;
        out.push_back(charset::shape_table[items[i]].forms[k]);
    }
    return out;
}

charset::Paragraph paragraph(Base base) {
    return base == Base::right_to_left ? charset::Paragraph::right_to_left
                                       : charset::Paragraph::left_to_right;
}

std::string encode_left_to_right(const std::u32string& text) {
    std::vector<int> items;
    for (char32_t ch : text) {
        if (ch == ZWNJ) {
            items.push_back(BREAK);
            continue;
        }
        if (int d = digit_code(ch); d >= 0) {
            items.push_back(d);
            continue;
        }
        int code = charset::from_unicode(ch);
        items.push_back(charset::is_national_letter(static_cast<uint8_t>(code)) ? charset::shape_table[code].forms[0]
                                                                                 : code);
    }
    std::vector<uint8_t> visual =
        charset::reorder_codes(shape(items), charset::Paragraph::left_to_right);
    return std::string(visual.begin(), visual.end());
}

// Whether code stands for a form with (bit set) or without (bit clear) the
// given join bit (1: joins the next letter, 2: joined by the one before).
bool can_be(uint8_t code, int bit, bool with) {
    const charset::ShapeEntry& e = charset::shape_table[charset::shape_table[code].forms[0]];
    for (int k = 0; k < 4; ++k)
        if (e.forms[k] == code && ((k & bit) != 0) == with) return true;
    return false;
}

} // namespace

int code_of_char(char32_t ch) {
    int code = charset::from_unicode(ch);
    if (code >= 0 && charset::to_unicode(static_cast<uint8_t>(code)) == ch) return code;
    return -1;
}

bool encode(std::string_view utf8, Base base, std::string& out, std::string& why) {
    std::u32string text = charset::decode_utf8(utf8);
    if (!check_chars(text, why)) return false;
    out = base == Base::right_to_left ? charset::national(utf8) : encode_left_to_right(text);
    return true;
}

bool decode(std::string_view stored, Base base, std::string& out) {
    std::vector<uint8_t> visual(stored.begin(), stored.end());
    const charset::BidiOrder order = charset::bidi_order(visual, paragraph(base));
    std::vector<uint8_t> logical(visual.size());
    std::vector<char32_t> plain(visual.size());
    for (size_t j = 0; j < visual.size(); ++j) {
        const auto v = static_cast<size_t>(order.map[j]);
        logical[j] = visual[v];
        plain[j] = charset::plain_unicode(charset::shown_code(visual[v], order.levels[v]));
    }
    std::string text;
    for (size_t j = 0; j < logical.size(); ++j) {
        charset::append_utf8(text, plain[j]);
        if (j + 1 == logical.size()) break;
        uint8_t a = logical[j], b = logical[j + 1];
        if (!charset::is_national_letter(a) || !charset::is_national_letter(b)) continue;
        bool would_join = (charset::shape_table[a].flags & charset::JOINS_AFTER) &&
                          (charset::shape_table[b].flags & charset::JOINS_BEFORE);
        if (would_join && (!can_be(a, 1, true) || !can_be(b, 2, true))) charset::append_utf8(text, ZWNJ);
    }
    std::string again, why;
    if (!encode(text, base, again, why) || again != stored) return false;
    out = std::move(text);
    return true;
}

std::string bytes_as_codes(std::string_view stored) {
    std::string out;
    for (char c : stored) {
        auto code = static_cast<uint8_t>(c);
        char32_t ch = charset::to_unicode(code);
        if (code == '\\' || code == '"') {
            out += '\\';
            out += c;
        } else if (code_of_char(ch) == code && ch >= 0x20) {
            charset::append_utf8(out, ch);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", code);
            out += buf;
        }
    }
    return out;
}

bool codes_from_text(std::u32string_view chars, std::string& out, std::string& why) {
    out.clear();
    for (char32_t ch : chars) {
        if (ch >= 0x110000 && ch < 0x110100) {
            out += static_cast<char>(ch - 0x110000);
            continue;
        }
        int code = code_of_char(ch);
        if (code < 0) {
            why = "character " + char_name(ch) + " is not a code of the station's character set";
            return false;
        }
        out += static_cast<char>(code);
    }
    return true;
}

std::string latin_escaped(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        auto b = static_cast<uint8_t>(c);
        if (b == '\\' || b == '"') {
            out += '\\';
            out += c;
        } else if (b >= 0x20 && b < 0x7F) {
            out += c;
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", b);
            out += buf;
        }
    }
    return out;
}

} // namespace archive_text
