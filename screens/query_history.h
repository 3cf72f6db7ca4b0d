// The query history on the query form: each searched query recorded, and
// the list of earlier ones (F7) from which Enter copies one onto the form
// as the query being composed. The file and its format are
// answers/query_history.h.
#pragma once

#include "answers/query_history.h"
#include "screens/current_query.h"
#include "screens/run_state.h"
#include "screens/search_answers.h"

#include <string>
#include <string_view>

// Turns the history on for the run at the file's usual place when it can
// be written there; otherwise a box says once why it is off. A file with
// damaged lines is said once too (they are dropped by the next write).
void start_query_history(HistoryState& history);

// Records a searched query (counts.done) with its counts, the archive
// (DEDAT) and the time. A write that fails turns the history off for the
// run, with one box.
void record_search(HistoryState& history, const QueryRows& query, const SearchCounts& counts);

// The list screen: newest first, paged, a filter as the operator types;
// Enter copies the chosen query onto the form, Esc goes back.
void show_query_history(RunState& run);

// Puts the entry's rows onto the form as the query being composed (its
// rows there, if any, replaced), numbered as that query, the cursor on
// its last row. False when the form has no room for them.
bool put_on_form(QueryFormState& form, const HistoryEntry& entry);

// Whether an entry's values (or its archive) hold the filter, compared as
// plain letters in reading order: letter forms, Persian and Latin digits,
// Latin case and half-spaces aside.
bool history_matches(const HistoryEntry& entry, std::u32string_view filter);
