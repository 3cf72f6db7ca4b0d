// The value ranking of the statistics (F3 on a line): the distinct values
// of the line's field (and subfield) over the answer set's documents of the
// line's form, most documents first, with each value's count and its share
// of those documents; paged like the statistics, 15 lines a page. Enter on
// a value makes it, with its form code, field and subfield, the criterion
// of the next row the query form adds (the run's pending criterion,
// docview/shared_words.h); Esc goes back to the statistics.
//
// Screen (window "wnd\rankm.scr"; rows and columns 0-based):
//   row 1   title            row 3   the query's caption
//   row 4   form, field and subfield names
//   row 5   documents of the form, distinct values, documents without one,
//           and the documents left out (records not read whole), named
//   row 6   headings         rows 7-21 one line per value:
//           value in columns 24-77 (national values from the right, Latin
//           ones from the left; a longer value is cut, the cut marked),
//           documents in 13-20, share (percent) in 2-10
//   row 23  the value waiting for the next row, once one is chosen
#pragma once

#include "answers/value_counts.h"
#include "docview/shared_words.h"
#include "screens/current_query.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int RANKING_PAGE_LINES = 15;
constexpr int RANKING_FIRST_ROW = 7;
constexpr int RANKING_VALUE_COL = 24;
constexpr int RANKING_VALUE_CELLS = 54;
constexpr int RANKING_COUNT_COL = 13;
constexpr int RANKING_COUNT_CELLS = 8;
constexpr int RANKING_SHARE_COL = 2;
constexpr int RANKING_SHARE_CELLS = 9;
constexpr int RANKING_PICKED_ROW = 23;

// Builds and browses the ranking for the statistics row key (4 bytes:
// packed form code, field, subfield) of the query; a value chosen becomes
// its words' pending criterion. Returns on Esc. Pre: the catalogue entries
// 0 and 2 open; the archive's files where DAT and DEDAT say.
void show_value_ranking(const SearchedQuery& searched, const uint8_t* key);

// The cells of a value in the value column: right-aligned for a national
// type, left-aligned for a Latin one; a value longer than the column keeps
// its beginning in reading order and shows the cut mark at its other end.
// Control bytes show as blanks.
std::string ranking_value_cells(const std::string& value, bool latin);
// A share of documents as the line shows it: percent with one decimal
// ("/" before it) in national digits, right-aligned in the share column.
std::string ranking_share_cells(int32_t documents, int32_t of);

// Makes the value and its place (packed form code, field, subfield) the
// pending criterion, with the operator " =": searched, the row finds the
// documents whose field holds that value whole, blanks around it left out
// (the ranking's own count, over the whole archive). False, and nothing
// changed, when the value does not fit a query row's 80 characters.
bool pick_ranked_value(const std::string& value, const uint8_t* key, PendingCriterion& pending);
