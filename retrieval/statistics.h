// The statistics of a stored answer set: the document count and the count
// per (form, field, subfield), named from DocNo and DataDict.
#pragma once

#include "screen/screen.h"

#include <cstdint>

// Fills the search-term list from the query under the cursor, then
// show_statistics(query).
void prepare_statistics(int query);
// Builds and browses the statistics of the query's stored answer set;
// returns when the operator leaves with Esc and a yes. An empty or unknown
// answer set returns at once.
void show_statistics(int query);
// Writes the form, field and subfield names of one page (at most 11 rows)
// of StatRows, starting at rows, into the detail window.
void fill_statistics_page(Window* detail, const uint8_t* rows);
// Draws the caption of the query under the cursor, centred in the 46
// columns from column 16, at the given screen row.
void query_caption(int screen_row);
