// The two run-wide word buffers the document display shares with the query
// form and the statistics. Both live for the whole run.
#pragma once

#include <cstdint>

// The current query's search values, filled by the statistics before they
// are shown and read by the document display to highlight them: zero-
// terminated, an empty line ends the list.
constexpr int SEARCH_TERMS = 20;
constexpr int SEARCH_TERM_BYTES = 80;
extern char search_terms[SEARCH_TERMS][SEARCH_TERM_BYTES];

// The word picked in a document display, right-aligned in 80 characters,
// and whether one is waiting; the next row added to the query form takes it.
constexpr int PENDING_VALUE_BYTES = 80;
extern uint8_t pending_value[PENDING_VALUE_BYTES];
extern bool pending_value_set;
