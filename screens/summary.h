// The summary of the answers of one form: one line per document, laid out
// in the form's summary columns for right-to-left reading (the first column
// at the right edge of the screen, the next ones leftwards).
//
// Header record, 120 bytes, bound to the fields of "wnd\smrym.scr":
//   offset size content
//   0      80   column headings, each at its column's place on the screen
//   80     40   the form's title (DocNo bytes 11-50, national, right-aligned)
//
// Column layout. With S(p) the sum of the widths of positions 1 to p, the
// column at position p takes screen columns 80 - S(p) - (p - 1) to
// 79 - S(p - 1) - (p - 1); screen column 79 - S(p) - (p - 1), when above 0,
// holds the separator. In an 80-byte line buffer (no separators) the same
// column takes bytes 80 - S(p) to 79 - S(p - 1).
//
// Page: 15 lines on window rows 7 to 21; rules on screen rows 6 to 22.
#pragma once

#include "archive/document_reader.h"
#include "screen/screen.h"
#include "screens/current_query.h"
#include "screens/summary_tables.h"

#include <cstdint>
#include <set>

constexpr int SUMMARY_HEADER_BYTES = 120;
constexpr int SUMMARY_TITLE = 80;
constexpr int SUMMARY_TITLE_BYTES = 40;
constexpr int SUMMARY_LINE_BYTES = 80;
constexpr int SUMMARY_POSITIONS = 80; // column positions 1 to 80
constexpr int SUMMARY_PAGE_LINES = 15;
constexpr int SUMMARY_FIRST_ROW = 7;
constexpr uint8_t SUMMARY_SEPARATOR = 0xB0;

// Browses the documents of the query's answer set that belong to the form
// of form_key (4 bytes: packed form code, field, subfield; only the code is
// used, and a code of two zero bytes stands for the form of the set's first
// entry); returns when the operator leaves with Esc. A document opened from
// it shows the query's words.
void summary_browse(const SearchedQuery& searched, const uint8_t* form_key);

// One summary on show, owned by summary_browse for one call (tests make
// their own).
struct SummaryView {
    // "Ls", SUMMARY_POSITIONS bytes: the width of the column at position p
    // in byte p - 1, the list ending at the first 0.
    uint8_t* widths = nullptr;
    Window* window = nullptr; // the page is drawn into it
    SummaryTables tables;
};

// The document numbers of the query's entries (of the sets) of the key's
// form, in stored order, without consecutive repeats, into documents (room for the query's
// entry count). When the key's form code is two zero bytes it becomes that
// of the first entry. Returns how many were taken.
int32_t collect_summary_documents(const AnswerSets& sets, int query, uint8_t* form_key,
                                  int32_t* documents);

// Fills the header record (SUMMARY_HEADER_BYTES) and the column widths
// (SUMMARY_POSITIONS bytes) from the form's DataDict records (catalogue
// entry 2) and its DocNo record (entry 0). A missing record leaves its
// heading or the title blank.
void summary_header(const uint8_t* form_key, uint8_t* header, uint8_t* widths);

// What one summary keeps of the records it could not read whole: the
// documents already told in a box, and the lines of the page drawn last
// that say it in place of their values.
struct SummaryNotices {
    std::set<int32_t> told;
    bool marked[SUMMARY_PAGE_LINES] = {};
};

// Draws the lines of documents[first ...] (at most 15, fewer at the end of
// the list), blanks the rest of the page and draws the rules; the number
// of lines drawn (0 without a window). A line whose record was not read
// whole says so across the line, without rules, and one box names the
// page's first such document not yet told (without notices every drawing
// tells). Pre: the view's widths filled, its tables loaded.
int draw_summary_page(SummaryView& view, const uint8_t* form_key, int32_t first, int32_t count,
                      const int32_t* documents, SummaryNotices* notices = nullptr);

// The separators of the columns on rows 6 to 22: on the bars of rows 6
// and 22 (that one a column further right) in 70h, between the lines in
// 07h, but not through the lines notices marks.
void draw_summary_rules(const uint8_t* widths, const SummaryNotices* notices = nullptr);

// The 80 characters of a document's line, its column values placed by the
// widths; how its record was read. A record not read whole gives the
// notice that names the document, right-aligned, in place of the values.
// Pre: the view's widths filled, its tables loaded.
RecordRead build_summary_line(SummaryView& view, const uint8_t* form_key, uint8_t* line,
                              int32_t doc_no);
