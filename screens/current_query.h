// The query under the query form's cursor, as the screens over a search see
// it: its rows, and its caption.
#pragma once

#include "screens/run_state.h"
#include "search/answer_file.h"

#include <cstdint>

// One query: consecutive rows of the form that carry the same number.
struct QueryRows {
    const uint8_t* first = nullptr; // its first row
    int count = 0;
    int number = 0;
};

// A searched query as the screens over its answer set see it: its rows
// (the caption), its number and the run's answer sets (its answer set
// among them) and the words it shares with the document display (the
// terms to highlight, the criterion a pick leaves for the next row).
struct SearchedQuery {
    QueryRows query;
    AnswerSets sets;
    DocumentWords words;
};

// The query number of row index of the form's rows (its three national
// digits). Pre: 0 <= index <= MAX_QUERY_ROWS.
int query_number_of_row(const uint8_t* rows, int index);

// The query of the row under the cursor.
QueryRows query_under_cursor(const QueryFormState& form);

// Draws the caption of the query, centred in the 46 columns from column
// 16, at the given screen row.
void query_caption(const QueryRows& query, int screen_row);
