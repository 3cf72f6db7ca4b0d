// Criteria written as command-line text, turned into query rows.
#include "answers/criterion_text.h"

#include "charset/charset.h"
#include "common/services.h"

#include <cstdio>
#include <cstring>

namespace {

// Turns command-line arguments into query rows of fixed size. criterion_row splits one argument,
// checks and writes its form, field, subfield and operator, then checks the value, converts it and
// places it in the row. query_rows_from_text calls it for each criterion in turn and writes the
// connectives into the row that stands before them. Both answer false with a reason in why; the
// output may be partly filled by then and is not to be used.
constexpr int MAX_NUMBER = 239;

// A sign or a blank fails as well, so "-5" and "+5" are no numbers here.
bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The five parts of FORM:FIELD:SUBFIELD:OP:TEXT, or none when the argument
// has fewer than four colons.
std::vector<std::string_view> parts_of(std::string_view arg) {
    // The parts are views into arg and live no longer than its characters. "0102:5::=:a:b" gives
    // "0102", "5", "", "=" and "a:b": only the first four colons divide.
    std::vector<std::string_view> parts;
    size_t from = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t at = arg.find(':', from);
        if (at == std::string_view::npos) return {};
        parts.push_back(arg.substr(from, at - from));
        from = at + 1;
    }
    parts.push_back(arg.substr(from));
    return parts;
}

bool number_part(std::string_view text, const char* what, uint8_t* at, int& value,
                 std::string& why) {
    // An omitted part leaves its columns blank and value as the caller set it.
    if (text.empty()) return true;
    // The order of the tests matters: std::stoi sees only one to three digits, so it can neither
    // throw nor overflow. "239" passes, "240" fails by its value and "0007" by its length.
    if (!all_digits(text) || text.size() > 3 || std::stoi(std::string(text)) > MAX_NUMBER) {
        why = std::string(what) + " '" + std::string(text) + "' is not a number from 0 to 239";
        return false;
    }
    value = std::stoi(std::string(text));
    format_number(at, value, 3, '1');
    return true;
}

std::string character_name(char32_t ch) {
    char buf[16];
    // At least four hex digits, so 0x41 gives U+0041. Even eight digits fit in buf.
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(ch));
    std::string out = buf;
    // The character itself too, where it can be written (not a control).
    if (ch >= 0x20 && ch != 0x7F && ch != charset::REPLACEMENT) {
        out += " '";
        charset::append_utf8(out, ch);
        out += "'";
    }
    return out;
}

// Where the first byte of text stands that begins no well-formed UTF-8
// sequence (or npos).
size_t first_malformed(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<uint8_t>(text[i]);
        // How many continuation bytes the lead byte asks for. -1 marks bytes that cannot lead:
        // 0x80 to 0xBF are continuations, 0xC0 and 0xC1 could begin only overlong forms, and from
        // 0xF5 on the code point would be too large.
        const int more = b < 0x80 ? 0 : b >= 0xC2 && b < 0xE0 ? 1 : b >= 0xE0 && b < 0xF0 ? 2
                                    : b >= 0xF0 && b < 0xF5   ? 3
                                                              : -1;
        // A sequence cut off by the end of the text is malformed too: 0xC3 as the last byte asks
        // for one more and finds none.
        if (more < 0 || i + size_t(more) >= text.size()) return i;
        for (int k = 1; k <= more; ++k)
            if ((static_cast<uint8_t>(text[i + size_t(k)]) & 0xC0) != 0x80) return i;
        // Overlong forms, surrogates and code points past U+10FFFF.
        const auto b1 = more > 0 ? static_cast<uint8_t>(text[i + 1]) : 0;
        // These have the right shape and are wrong by value: ED A0 80 would be U+D800, a
        // surrogate, and F4 90 80 80 would be U+110000.
        if ((b == 0xE0 && b1 < 0xA0) || (b == 0xED && b1 >= 0xA0) || (b == 0xF0 && b1 < 0x90) ||
            (b == 0xF4 && b1 >= 0x90))
            return i;
        i += size_t(more) + 1;
    }
    return std::string_view::npos;
}

// The first character of text the station's set cannot hold, as the
// reason; empty when it holds them all. Latin text is ASCII (its bytes are
// searched as they stand); national text may hold every character the set
// has or writes as one of its own, digits and the half-space.
std::string unheld_character(std::string_view text, bool latin) {
    if (latin) {
        for (char c : text) {
            // char may be signed; without the cast a byte from 0x80 up could be negative and would
            // print wrongly in the reason.
            const auto b = static_cast<uint8_t>(c);
            if (b < 0x20 || b > 0x7E) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "0x%02X", b);
                return std::string("byte ") + buf +
                       " is not a character of Latin text (printable ASCII)";
            }
        }
        return {};
    }
    // Checked ahead of decoding, so that the reason can name the byte and its place, counted from
    // 1.
    if (const size_t bad = first_malformed(text); bad != std::string_view::npos) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "0x%02X", static_cast<uint8_t>(text[bad]));
        return std::string("byte ") + buf + " at " + std::to_string(bad + 1) +
               " of the text is not UTF-8";
    }
    const std::u32string chars = charset::decode_utf8(text);
    for (char32_t ch : chars) {
        // The zero width non-joiner, which is the half-space, passes without being looked up in
        // the set.
        if (ch == 0x200C) continue;
        // Persian and Arabic-Indic digits pass in the same way.
        if ((ch >= 0x06F0 && ch <= 0x06F9) || (ch >= 0x0660 && ch <= 0x0669)) continue;
        if (ch < 0x20 || charset::from_unicode(ch) < 0)
            return "character " + character_name(ch) + " is not in the station's character set";
    }
    return {};
}

} // namespace

bool criterion_row(std::string_view arg, const CriterionTextOptions& options, uint8_t* row,
                   std::string& why) {
    std::memset(row, ' ', QUERY_ROW_BYTES);
    const std::vector<std::string_view> parts = parts_of(arg);
    // With fewer than four colons the whole argument is the value, so "12:30" is searched as it
    // stands.
    const std::string_view text = parts.empty() ? arg : parts[4];
    bool latin = options.latin;
    if (!parts.empty()) {
        uint8_t form[2] = {0, 0};
        const bool has_form = !parts[0].empty();
        if (has_form) {
            if (parts[0].size() != 4 || !form_code_from_text(std::string(parts[0]).c_str(), form)) {
                why = "form code '" + std::string(parts[0]) + "' is not four digits";
                return false;
            }
            std::memcpy(row + QR_FORM, form, 2);
        }
        // -1 means that no field was given, since 0 is a number the user may write. An omitted
        // subfield counts as 0.
        int field = -1, subfield = 0;
        if (!number_part(parts[1], "field", row + QR_FIELD, field, why) ||
            !number_part(parts[2], "subfield", row + QR_SUBFIELD, subfield, why))
            return false;
        if (!parts[2].empty() && parts[1].empty()) {
            why = "a subfield needs its field";
            return false;
        }
        if (field >= 0 && !has_form) {
            why = "a field needs its form code";
            return false;
        }
        const std::string_view op = parts[3];
        if (!op.empty()) {
            // The operator column is two bytes wide and a single character stands in the second:
            // "<" becomes " <". The spelling is fixed, so "=<" is accepted and "<=" is not.
            const std::string two = op.size() == 1 ? " " + std::string(op) : std::string(op);
            if (two != " <" && two != " >" && two != "=<" && two != ">=" && two != " #" &&
                two != " =") {
                why = "unknown operator '" + std::string(op) + "'";
                return false;
            }
            if (field < 0) {
                why = "an operator compares one field: give the form code and the field";
                return false;
            }
            std::memcpy(row + QR_OPERATOR, two.data(), 2);
        }
        if (options.forms != nullptr && has_form) {
            if (options.forms->form(form).dictionary.empty()) {
                why = "the archive has no form " + std::string(parts[0]);
                return false;
            }
            if (field >= 0) {
                // Both numbers are at most 239 and fit a byte. Without a subfield the record of
                // subfield 0 is looked up.
                const uint8_t key[4] = {form[0], form[1], uint8_t(field), uint8_t(subfield)};
                const DataDictRecord* r = options.forms->find(key);
                if (r == nullptr) {
                    why = "form " + std::string(parts[0]) + " has no field " +
                          std::string(parts[1]) +
                          (subfield ? "." + std::string(parts[2]) : std::string());
                    return false;
                }
                // The field's type can only switch Latin on; it never undoes the option. This has
                // to be settled before the check and the conversion below, which both depend on
                // it.
                latin = latin || latin_type(r->type());
            }
        }
    }
    if (text.empty()) {
        why = "a criterion needs a value";
        return false;
    }
    if (const std::string unheld = unheld_character(text, latin); !unheld.empty()) {
        why = unheld;
        return false;
    }
    const std::string stored = latin ? std::string(text) : charset::national(text);
    // Measured after the conversion, so the limit counts stored bytes and not the UTF-8 bytes of
    // the argument.
    if (stored.size() > size_t(QR_VALUE_LEN)) {
        why = "value longer than 80 characters: " + std::string(text);
        return false;
    }
    // Tested on the stored form: national text is in visual order there, so its last byte need not
    // come from the last character typed.
    if (stored.back() == '"') {
        why = "a value ending in a double quote stands for an earlier query's answers; this search "
              "has none: " +
              std::string(text);
        return false;
    }
    // Right-aligned over the blanks: a value of 5 bytes starts 75 bytes into the column.
    std::memcpy(row + QR_VALUE + QR_VALUE_LEN - stored.size(), stored.data(), stored.size());
    format_number(row + QR_QUERY, 1, 3, '1');
    return true;
}

bool query_rows_from_text(const std::vector<std::string>& args, const CriterionTextOptions& options,
                          std::vector<uint8_t>& rows, std::string& why) {
    rows.clear();
    bool joined = false; // a connective waits for its criterion
    for (const std::string& a : args) {
        if (a == "&" || a == "|") {
            // Refuses a connective in first place and a second one directly after another.
            if (rows.empty() || joined) {
                why = "'" + a + "' stands between two criteria";
                return false;
            }
            // The last row starts QUERY_ROW_BYTES before the end, so the connective goes to the
            // criterion already stored.
            rows[rows.size() - QUERY_ROW_BYTES + QR_CONNECTIVE] = uint8_t(a[0]);
            joined = true;
            continue;
        }
        // Counted before the new row is added; connectives take no row and do not count.
        if (rows.size() / QUERY_ROW_BYTES >= size_t(MAX_ROWS_PER_QUERY)) {
            why = "a query has at most 10 criteria";
            return false;
        }
        uint8_t row[QUERY_ROW_BYTES];
        // Only a bare "&" or "|" is a connective. "::::&" comes here and has "&" as its value.
        if (!criterion_row(a, options, row, why)) return false;
        // Filled in only when no connective was given, or this would overwrite a "|".
        if (!rows.empty() && !joined) rows[rows.size() - QUERY_ROW_BYTES + QR_CONNECTIVE] = '&';
        rows.insert(rows.end(), row, row + QUERY_ROW_BYTES);
        joined = false;
    }
    if (rows.empty()) {
        why = "no criterion";
        return false;
    }
    // The last row would carry a connective with no row after it.
    if (joined) {
        why = "a connective at the end joins nothing";
        return false;
    }
    return true;
}
