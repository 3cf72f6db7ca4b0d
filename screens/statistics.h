// The statistics of a stored answer set: the document count and the count
// per (form, field, subfield), named from DocNo and DataDict.
//
// StatRow, 10 bytes, one row of StatAry (110 rows); the detail window's
// fields bind these positions:
//   offset size content
//   0      6    entries of the group, national digits, right-aligned
//   6      2    form code, packed
//   8      1    field number
//   9      1    subfield number
#pragma once

#include "screen/screen.h"
#include "screens/current_query.h"
#include "screens/run_state.h"
#include "screens/search_windows.h"

#include <cstdint>

// The record of a catalogue entry (0 DocNo, 2 DataDict) by key, into
// record; false when there is none. The station's reads the open
// catalogue; tests give their own.
using CatalogueLookup = bool (*)(int entry, const uint8_t* key, uint8_t* record);
bool catalogue_lookup(int entry, const uint8_t* key, uint8_t* record);

// The search values of the query's rows (not its references), as the
// documents hold them, into terms.
void fill_search_terms(const QueryRows& query, SearchTerms& terms);
// Fills the run's search terms from the query, then shows its statistics.
void prepare_statistics(RunState& run, const QueryRows& query,
                        CatalogueLookup names = catalogue_lookup);
// Builds and browses the statistics of the query's stored answer set in the
// prepared windows; returns when the operator leaves with Esc and a yes. An
// empty or unknown answer set returns at once.
void show_statistics(const SearchedQuery& searched, const SearchWindows& windows,
                     CatalogueLookup names = catalogue_lookup);
// Writes the form, field and subfield names of one page (at most 11 rows)
// of StatRows, starting at rows, into the detail window.
void fill_statistics_page(Window* detail, const uint8_t* rows,
                          CatalogueLookup names = catalogue_lookup);
constexpr int STAT_ROW_BYTES = 10;
constexpr int MAX_STAT_ROWS = 110;
constexpr int STAT_PAGE_ROWS = 11;

// Groups count answers (9-byte entries, sorted in place by their first
// four bytes) into at most MAX_STAT_ROWS StatRows; the number of rows.
int group_statistics(uint8_t* answers, int32_t count, uint8_t* stat_rows);
