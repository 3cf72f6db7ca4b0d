// Criteria written as command-line text, for the programs that search an
// archive without the query form: each argument becomes one query row of
// query 1, as the operator would have filled it.
//
// A criterion is TEXT, or FORM:FIELD:SUBFIELD:OP:TEXT with any part but the
// text left empty (the text may hold colons of its own). FORM is four
// digits, FIELD and SUBFIELD numbers up to 239, OP one of "<", ">", "=<",
// ">=", "#", "=" (an operator needs a form and a field; "=" finds the
// values that are the text, whole). TEXT is UTF-8 in reading order and is
// stored as the station stores national values (charset::national: visual
// order, contextual forms, national digits), unless it is Latin: asked
// for, or searched in a field of a Latin type. A text with a character the
// station's set cannot hold is refused, the character named: national text
// takes the characters of the set (and those it writes as its own, ي ك
// ...), digits and the half-space; Latin text printable ASCII.
// The arguments "&" and "|" join the criterion before them to the one after
// (a criterion after a criterion is joined by "&"). A value ending in a
// double quote would stand for an earlier query's answers, and is refused.
#pragma once

#include "answers/archive_forms.h"
#include "search/query_row.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct CriterionTextOptions {
    bool latin = false;                  // every TEXT as it stands
    const ArchiveForms* forms = nullptr; // to check forms and fields, and find Latin types
};

// The row for one criterion; false with the reason.
bool criterion_row(std::string_view arg, const CriterionTextOptions& options, uint8_t* row,
                   std::string& why);

// The rows of a whole query from its arguments (criteria and connectives),
// QUERY_ROW_BYTES each; false with the reason (no criterion, more than
// MAX_ROWS_PER_QUERY, a connective without a criterion on either side).
bool query_rows_from_text(const std::vector<std::string>& args, const CriterionTextOptions& options,
                          std::vector<uint8_t>& rows, std::string& why);
