// The criteria of a query: each row either refers to the answer set of an
// earlier query or is compiled into a criterion the block scan looks for.
#pragma once

#include "search/query_row.h"

#include <cstdint>
#include <functional>

// The DataDict look-up of an operator criterion: fills the 73-byte record of
// key (packed form code, field, subfield) and returns true, or returns
// false when there is none. The production look-up reads the catalogue's
// DataDict entry (search/dict_lookup.h); tests give their own.
using DictLookup = std::function<bool(const uint8_t key[4], uint8_t record[73])>;

constexpr uint16_t CRIT_FORM = 0x01;  // a form code is given
constexpr uint16_t CRIT_FIELD = 0x02; // and a field number

enum : uint8_t {
    OP_NONE = 0,
    OP_LESS = 1,
    OP_GREATER = 2,
    OP_LESS_EQUAL = 3,
    OP_GREATER_EQUAL = 4,
    OP_NOT_EQUAL = 5,
    // The whole value equals the criterion's: what a ranked value searches.
    OP_EQUAL = 6
};

struct Criterion {
    int row = 0; // index of the row within the query
    uint16_t flags = 0;
    uint8_t form[4] = {}; // as the records write it: digits, leading zeros as spaces
    uint8_t field = 0;
    uint8_t subfield = 0;
    uint8_t op = OP_NONE;
    uint8_t tag[4] = {};
    uint8_t tag_len = 0; // 2, or 4 with a subfield tag
    // What the scan looks for: the tag of an operator criterion, else the
    // text (without a leading '!'). Length 0: the row finds nothing.
    uint8_t pattern[QR_VALUE_LEN] = {};
    uint8_t pattern_len = 0;
    uint8_t compare[QR_VALUE_LEN] = {}; // an operator criterion's value field
};

// A row whose value field ends with the double-quote character.
bool is_reference_row(const uint8_t* row);
// The query number between the value's two double quotes (national
// digits), or -1 when there is no opening quote or no number.
int reference_query(const uint8_t* row);

// The operator code of the two characters at the row's operator position.
uint8_t operator_code(const uint8_t* op2);

// Compiles a search row (not a reference row).
Criterion compile_criterion(const uint8_t* row, int row_index, const DictLookup& lookup);

// Whether a field value (the bytes up to the first control byte, at most
// 80) qualifies against the criterion's value by its operator: both are
// right-aligned in 80 spaces and compared as unsigned bytes.
bool operator_qualifies(const Criterion& c, const uint8_t* value, int value_len);

// Whether the field value that starts at stored[from] (scrambled with key;
// it ends at the first byte of 1 to 10 or at limit) equals an OP_EQUAL
// criterion's value: the whole of it, blanks (spaces, zero bytes) around
// either left out, as the value ranking compares values.
bool equal_qualifies(const Criterion& c, const uint8_t* stored, int32_t from, int32_t limit,
                     uint8_t key);
