// The run-wide tables of the station: allocated once at start-up, alive
// until shutdown. They are the only link between a search and the later
// statistics, summaries and reference rows.
#pragma once

#include "docview/shared_words.h"
#include "screen/screen.h"

#include <cstdint>
#include <cstdio>

// QueryRow, 110 bytes, one row of WrkAry. Window fields bind to these
// positions, so they are part of the format:
//   offset size content
//   0      2    form code, four digits as packed nibbles; two spaces or two
//               zero bytes: no form
//   2      15   not read (free for the screen file)
//   17     3    field number, three national digits, right-aligned
//   20     3    subfield number, same encoding; 0 or blank: the field itself
//   23     1    connective to the next row: '&', '|', space or zero (none)
//   24     2    operator " <", " >", "=<", ">=", " #"; else a text criterion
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

constexpr int MAX_QUERY_ROWS = 70;   // rows 0-69; row 70 is the sentinel
constexpr int MAX_ROWS_PER_QUERY = 10;
constexpr int MAX_QUERIES = 70;

// PosAry entry, 6 bytes: unsigned 32-bit byte offset into the answer work
// file, signed 16-bit entry count (0: not searched).
constexpr int POS_ENTRY_BYTES = 6;

// AnswerEntry, 9 bytes, the same in memory and in the answer work file:
//   0 2 form code (packed)   2 1 field   3 1 subfield (0: the field itself)
//   4 4 document number, signed 32-bit little-endian   8 1 zero
constexpr int ANSWER_ENTRY_BYTES = 9;

// Paging state of a list screen (query form, statistics list).
struct QueryFormState {
    int current_item = 0; // screen row of the cursor within the page
    int row_count = 1;
    int top_row = 0;
    int rows_per_page = 14;
    Window* window = nullptr;
    bool leave = false;
    uint8_t* base = nullptr;     // the rows (WrkAry for the query form)
    uint8_t* sentinel = nullptr; // row 70 of WrkAry
    int row_size = QUERY_ROW_BYTES;
    int row_limit = MAX_QUERY_ROWS;
    // What Esc asks before leaving; null: the query form's question.
    const char* leave_question = nullptr;
};

// Owned by the start-up; allocated by setup_retrieval, freed by
// exit_cleanup.
extern uint8_t* WrkAry;          // 71 * 110 bytes
extern uint8_t* PosAry;          // 70 * 6 bytes; entry q - 1 for query q (pos_*)
extern std::FILE* answer_file;   // "$$$Ansrs", whole run
extern int16_t next_query_number;
extern QueryFormState query_form;

// PosAry access by query number (1-70); out of range reads as empty.
uint32_t pos_offset(int query);
int16_t pos_count(int query);
void set_pos(int query, uint32_t offset, int16_t count);

static_assert(PENDING_VALUE_BYTES == QR_VALUE_LEN, "a picked word fills a row's value");
