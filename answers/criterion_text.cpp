// Criteria written as command-line text, turned into query rows.
#include "answers/criterion_text.h"

#include "charset/charset.h"
#include "common/services.h"

#include <cstring>

namespace {

constexpr int MAX_NUMBER = 239;

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The five parts of FORM:FIELD:SUBFIELD:OP:TEXT, or none when the argument
// has fewer than four colons.
std::vector<std::string_view> parts_of(std::string_view arg) {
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
    if (text.empty()) return true;
    if (!all_digits(text) || text.size() > 3 || std::stoi(std::string(text)) > MAX_NUMBER) {
        why = std::string(what) + " '" + std::string(text) + "' is not a number from 0 to 239";
        return false;
    }
    value = std::stoi(std::string(text));
    format_number(at, value, 3, '1');
    return true;
}

} // namespace

bool criterion_row(std::string_view arg, const CriterionTextOptions& options, uint8_t* row,
                   std::string& why) {
    std::memset(row, ' ', QUERY_ROW_BYTES);
    const std::vector<std::string_view> parts = parts_of(arg);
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
            const std::string two = op.size() == 1 ? " " + std::string(op) : std::string(op);
            if (two != " <" && two != " >" && two != "=<" && two != ">=" && two != " #") {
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
                const uint8_t key[4] = {form[0], form[1], uint8_t(field), uint8_t(subfield)};
                const DataDictRecord* r = options.forms->find(key);
                if (r == nullptr) {
                    why = "form " + std::string(parts[0]) + " has no field " +
                          std::string(parts[1]) +
                          (subfield ? "." + std::string(parts[2]) : std::string());
                    return false;
                }
                latin = latin || latin_type(r->type());
            }
        }
    }
    if (text.empty()) {
        why = "a criterion needs a value";
        return false;
    }
    const std::string stored = latin ? std::string(text) : charset::national(text);
    if (stored.size() > size_t(QR_VALUE_LEN)) {
        why = "value longer than 80 characters: " + std::string(text);
        return false;
    }
    if (stored.back() == '"') {
        why = "a value ending in a double quote stands for an earlier query's answers; this search "
              "has none: " +
              std::string(text);
        return false;
    }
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
            if (rows.empty() || joined) {
                why = "'" + a + "' stands between two criteria";
                return false;
            }
            rows[rows.size() - QUERY_ROW_BYTES + QR_CONNECTIVE] = uint8_t(a[0]);
            joined = true;
            continue;
        }
        if (rows.size() / QUERY_ROW_BYTES >= size_t(MAX_ROWS_PER_QUERY)) {
            why = "a query has at most 10 criteria";
            return false;
        }
        uint8_t row[QUERY_ROW_BYTES];
        if (!criterion_row(a, options, row, why)) return false;
        if (!rows.empty() && !joined) rows[rows.size() - QUERY_ROW_BYTES + QR_CONNECTIVE] = '&';
        rows.insert(rows.end(), row, row + QUERY_ROW_BYTES);
        joined = false;
    }
    if (rows.empty()) {
        why = "no criterion";
        return false;
    }
    if (joined) {
        why = "a connective at the end joins nothing";
        return false;
    }
    return true;
}
