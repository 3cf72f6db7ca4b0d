// The station on the demo archive, driven the way an operator searches:
// criteria typed on the query form, F8, the row counts and the statistics
// read back off the screen.
//
// Screen places (0-based rows and columns):
//   row-count window  rows 10-18 one line per query row, its count in
//                     columns 20-29; row 19 columns 20-29 the documents
//   statistics        rows 10-20 one line per group: count 72-77, form name
//                     47-70, field name 31-45, subfield name 16-29; row 21
//                     columns 9-14 the documents; row 4 the query caption
#pragma once

#include "tests/e2e/station_dir.h"

#include <map>
#include <string>

constexpr int COUNT_ROW = 10;
constexpr int DOCUMENTS_ROW = 19;
constexpr int COUNT_COL = 20;
constexpr int COUNT_CELLS = 10;
constexpr int STAT_ROW = 10;
constexpr int STAT_LINES = 11;
constexpr int STAT_DOCUMENTS_ROW = 21;

// One statistics line as expected: its count and what it counts.
struct StatLine {
    long count;
    int form, field, subfield;
};

// The names of data/demo/forms.txt in station codes: a form's title by
// "1001", a field's label by "1001 3", a subfield's by "1001 3.2".
const std::map<std::string, std::string>& demo_names();

class SearchE2E : public StationTest {
protected:
    void SetUp() override;

    // Types a value right to left as the operator does, and a space after
    // it as between words.
    void type_value(const char* utf8);
    // Puts a connective on the row under the cursor (F5 '&', F6 '|') and
    // adds a row below it.
    void add_row(const char* connective_key);
    // Alt-O on the row under the cursor: form code, field, subfield and
    // operator as typed into the box.
    void set_criterion(const char* form, const char* field, const char* subfield, const char* op);
    // F8, then waits for the question whether to show the statistics.
    void search_until_question();
    // Answers yes to that question and waits for the statistics.
    void show_statistics();
    // Waits for the statistics screen.
    void wait_for_statistics();

    // The number in national digits in n cells of a row; -1 when the cells
    // hold anything but blanks and national digits, or no digit.
    long number(int row, int col, int n) const;
    // Station codes of n cells without the blanks (and zero bytes) around
    // them.
    std::string trimmed(int row, int col, int n) const;
    // Checks the statistics page against lines: counts, and the names in
    // the places the page writes them (a form's name where the form
    // changes, a field's where the field or form changes, every subfield's).
    void expect_statistics_page(const std::vector<StatLine>& lines) const;
    long answer_file_size() const;
};

// The texts the search and the statistics show, as the screen shows them.
std::string statistics_question();
std::string statistics_title();
