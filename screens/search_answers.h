// The answer-set search of a query, with its screen: the row-count window,
// the progress bar and every box of the search.
#pragma once

#include "screen/screen.h"
#include "screens/current_query.h"
#include "search/query_row.h"

#include <cstdint>

// What a search found, for the query history: done once the archive was
// read whole and the answers (if any) are stored.
struct SearchCounts {
    bool done = false;
    int rows = 0;
    int64_t row_count[MAX_ROWS_PER_QUERY] = {};
    int64_t documents = 0;
};

// Searches the query, its rows shown in the row-count window (the prepared
// one, screens/search_windows.h; none is drawn when it is null), reference
// rows reading the run's answer sets, and stores its answer set among them
// under its number. 0 when an answer set was stored and the operator asked
// for its statistics, non-zero otherwise. counts, when given, gets what the
// search found.
int search_answers(const QueryRows& query, const AnswerSets& sets, Window* row_count_window,
                   SearchCounts* counts = nullptr);
