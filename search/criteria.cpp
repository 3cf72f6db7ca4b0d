// Compiling a query row into the criterion the block scan looks for, and
// reading a reference row's query number.
#include "search/criteria.h"

#include "archive/dictionary.h"
#include "archive/packed_record.h"
#include "charset/charset.h"
#include "charset/packed_digits.h"
#include "charset/blank.h"
#include "common/services.h"

#include <cstring>

namespace {

bool blank(const uint8_t* p, int n) {
    bool spaces = true, zeros = true;
    for (int i = 0; i < n; ++i) {
        spaces = spaces && p[i] == ' ';
        zeros = zeros && p[i] == 0;
    }
    return spaces || zeros;
}

} // namespace

bool is_reference_row(const uint8_t* row) { return row[QR_VALUE + QR_VALUE_LEN - 1] == '"'; }

int reference_query(const uint8_t* row) {
    const uint8_t* v = row + QR_VALUE;
    // The opening quote: from the second-to-last position leftwards, at
    // most 77 positions.
    int open = -1;
    for (int i = QR_VALUE_LEN - 2; i >= QR_VALUE_LEN - 2 - 76 && i >= 0; --i) {
        if (v[i] == '"') {
            open = i;
            break;
        }
    }
    if (open < 0) return -1;
    int len = QR_VALUE_LEN - 2 - open;
    if (len <= 0) return -1;
    int digits = 0;
    for (int i = open + 1; i < QR_VALUE_LEN - 1; ++i) digits += v[i] >= 0x80 && v[i] <= 0x89;
    if (digits == 0) return -1;
    // parse_number takes at most 19 positions; a longer text is no query
    // number of this program.
    if (len > 19) return -1;
    return parse_number(v + open + 1, len, '1');
}

uint8_t operator_code(const uint8_t* op) {
    static const char* const texts[] = {" <", " >", "=<", ">=", " #", " ="};
    for (int i = 0; i < 6; ++i)
        if (op[0] == uint8_t(texts[i][0]) && op[1] == uint8_t(texts[i][1])) return uint8_t(i + 1);
    return OP_NONE;
}

Criterion compile_criterion(const uint8_t* row, int row_index, const DictLookup& lookup) {
    Criterion c;
    c.row = row_index;
    const uint8_t* value = row + QR_VALUE;
    int start = 0;
    while (start < QR_VALUE_LEN && (value[start] == ' ' || value[start] == 0)) ++start;

    if (!blank(row + QR_FORM, 2)) {
        c.flags |= CRIT_FORM;
        unpack_for_display(c.form, row + QR_FORM, 4, '0');
        if (!blank(row + QR_FIELD, 3)) {
            c.flags |= CRIT_FIELD;
            c.field = uint8_t(parse_number(row + QR_FIELD, 3, '1'));
            c.subfield = uint8_t(parse_number(row + QR_SUBFIELD, 3, '1'));
        }
    }

    if (!blank(row + QR_OPERATOR, 2)) {
        c.op = operator_code(row + QR_OPERATOR);
        if (c.op != OP_NONE) {
            uint8_t key[4] = {row[QR_FORM], row[QR_FORM + 1], c.field, c.subfield};
            uint8_t record[DATADICT_BYTES];
            std::memset(record, ' ', sizeof record);
            // Without a dictionary record there is no tag to look for: the
            // criterion finds nothing (the blank record would name a tag of
            // some other field).
            if (lookup && lookup(key, record)) {
                c.tag[0] = PACK_FIELD;
                c.tag[1] = uint8_t(record[DD_FIELD] + PACK_BIAS);
                c.tag_len = 2;
                if (record[DD_SUBFIELD] != 0) {
                    c.tag[2] = PACK_SUBFIELD;
                    c.tag[3] = uint8_t(record[DD_SUBFIELD] + PACK_BIAS);
                    c.tag_len = 4;
                }
                std::memcpy(c.pattern, c.tag, c.tag_len);
                c.pattern_len = c.tag_len;
            }
            std::memcpy(c.compare, value, QR_VALUE_LEN);
            return c;
        }
    }

    // A text criterion; a leading '!' is not looked for. A blank value has
    // no pattern and finds nothing.
    if (start < QR_VALUE_LEN && value[start] == '!') ++start;
    c.pattern_len = uint8_t(QR_VALUE_LEN - start);
    std::memcpy(c.pattern, value + start, c.pattern_len);
    return c;
}

bool operator_qualifies(const Criterion& c, const uint8_t* value, int value_len) {
    if (value_len > QR_VALUE_LEN) value_len = QR_VALUE_LEN;
    if (value_len < 0) value_len = 0;
    uint8_t v[QR_VALUE_LEN];
    std::memset(v, ' ', sizeof v);
    std::memcpy(v + QR_VALUE_LEN - value_len, value, size_t(value_len));
    int cmp = std::memcmp(c.compare, v, QR_VALUE_LEN); // memcmp compares as unsigned bytes
    switch (c.op) {
    case OP_LESS: return cmp < 0;
    case OP_GREATER: return cmp > 0;
    case OP_LESS_EQUAL: return cmp <= 0;
    case OP_GREATER_EQUAL: return cmp >= 0;
    case OP_NOT_EQUAL: return cmp != 0;
    default: return false;
    }
}

bool equal_qualifies(const Criterion& c, const uint8_t* stored, int32_t from, int32_t limit,
                     uint8_t key) {
    const uint8_t* want = c.compare;
    int want_len = QR_VALUE_LEN;
    while (want_len > 0 && is_blank(want[want_len - 1])) --want_len;
    while (want_len > 0 && is_blank(*want)) {
        ++want;
        --want_len;
    }
    // The value's bytes: every byte above 10, and zero bytes (text types
    // hold them); its blanks at either end left out.
    int32_t at = from;
    auto plain = [&](int32_t i) { return uint8_t(stored[i] ^ key); };
    auto in_value = [&](int32_t i) { return i < limit && (plain(i) > 10 || plain(i) == 0); };
    while (in_value(at) && is_blank(plain(at))) ++at;
    int n = 0;
    for (; in_value(at + n); ++n) {
        if (n < want_len) {
            if (plain(at + n) != want[n]) return false;
        } else if (!is_blank(plain(at + n))) {
            return false; // longer than the criterion's value
        }
    }
    return n >= want_len && want_len > 0;
}
