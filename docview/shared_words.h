// The words the document display shares with the run: the search terms it
// highlights and the criterion a word picked in it leaves for the next row
// of the query form. The run owns both (screens/run_state.h) and hands the
// display the two it is to read and write.
#pragma once

#include <cstdint>

// The current query's search values, filled by the statistics before they
// are shown and read by the document display to highlight them: zero-
// terminated, an empty line ends the list.
constexpr int SEARCH_TERMS = 20;
constexpr int SEARCH_TERM_BYTES = 80;
struct SearchTerms {
    char lines[SEARCH_TERMS][SEARCH_TERM_BYTES] = {};
};

// Where the pending value is to be searched, as a query row holds it: the
// packed form code, the field and the subfield in three national digits
// (blank: the field itself), and the operator (" =" for a ranked value: the
// field's whole value). Set with the value by the value ranking; a word
// picked in a document comes without one, and the row searches it in every
// field.
struct PendingPlace {
    uint8_t form[2] = {};
    uint8_t field[3] = {};
    uint8_t subfield[3] = {};
    uint8_t op[2] = {' ', ' '};
};

// The word picked in a document display (or a ranked value), right-aligned
// in 80 characters, and whether one is waiting; the next row added to the
// query form takes it, with its place when it has one.
constexpr int PENDING_VALUE_BYTES = 80;
struct PendingCriterion {
    uint8_t value[PENDING_VALUE_BYTES] = {};
    bool value_set = false;
    PendingPlace place;
    bool place_set = false;
};

// What one document display reads and writes of the run; either may be
// null (no terms to highlight, no criterion to leave).
struct DocumentWords {
    const SearchTerms* terms = nullptr;
    PendingCriterion* pending = nullptr;
};
