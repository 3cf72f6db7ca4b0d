// The query rows as the engine reads them, and the answer entries it
// writes: the vocabulary shared by the search, its screens and its tools.
#pragma once

#include <cstdint>

// QueryRow, 110 bytes, one row of WrkAry. Window fields bind to these
// positions, so they are part of the format:
//   offset size content
//   0      2    form code, four digits as packed nibbles; two spaces or two
//               zero bytes: no form
//   2      15   not read (free for the screen file)
//   17     3    field number, three national digits, right-aligned
//   20     3    subfield number, same encoding; 0 or blank: the field itself
//   23     1    connective to the next row: '&', '|', space or zero (none)
//   24     2    operator " <", " >", "=<", ">=", " #", " ="; else a text
//               criterion
//   26     80   value, right-aligned, space-padded on the left
//   106    3    query number, three national digits, right-aligned
//   109    1    not read
constexpr int QUERY_ROW_BYTES = 110;
constexpr int QR_FORM = 0;
constexpr int QR_FIELD = 17;
constexpr int QR_SUBFIELD = 20;
constexpr int QR_CONNECTIVE = 23;
constexpr int QR_OPERATOR = 24;
constexpr int QR_VALUE = 26;
constexpr int QR_VALUE_LEN = 80;
constexpr int QR_QUERY = 106;

constexpr int MAX_QUERY_ROWS = 70; // rows 0-69; row 70 is the sentinel
constexpr int MAX_ROWS_PER_QUERY = 10;
constexpr int MAX_QUERIES = 70;

// AnswerEntry, 9 bytes, the same in memory and in the answer work file:
//   0 2 form code (packed)   2 1 field   3 1 subfield (0: the field itself)
//   4 4 document number, signed 32-bit little-endian   8 1 zero
// Its key is its first four bytes.
constexpr int ANSWER_ENTRY_BYTES = 9;
// Capacity of an answer array (AnsrsAry, SeqAnsrsAry).
constexpr int MAX_ANSWERS = 6000;
