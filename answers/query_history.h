// The query history: every searched query of a user, kept across runs in
// one JSON Lines file, newest last, so that the query form can offer
// yesterday's queries again and a script can run one of them.
//
// The file is $XDG_STATE_HOME/station/history (an absolute XDG_STATE_HOME;
// else $HOME/.local/state/station/history), one query a line:
//
//   {"time":"2025-06-01T14:22:05+03:30","archive":"/srv/archive","query":2,
//    "documents":12,"rows":[{"value":"کتابخانه","stored":"a0b1...",
//    "form":"1001","field":5,"subfield":null,"op":">=","connective":"&",
//    "count":40}, ...]}
//
//   time       when it was searched, local time with its offset
//   archive    the archive directory it was searched in
//   query      its number on the form of its run (1-999)
//   documents  the documents of its answer set
//   rows       1 to 10 rows in the form's order, each:
//     stored     the value's bytes in the station's character set, two hex
//                digits a byte, as the row holds them (the blanks before
//                them left out): what is searched again
//     value      the same in UTF-8 reading order, for reading and filters
//     form       four digits, or null;  field, subfield  0-239, or null
//     op         "<" ">" "=<" ">=" "#" "=", or null (a text criterion)
//     connective "&" or "|" joining it to the next row, or null
//     count      the row's count of hits as the station showed it
//     reference  present on a row that stood for an earlier query's
//                answers: that query's number in its run
//
// Keys this program does not know are ignored; a line that is not such an
// object (cut short, garbage) is left out by the reader and counted, and
// dropped by the next write. The file keeps the last HISTORY_LIMIT queries.
//
// Writers merge under a lock: add_to_history takes a write lock on
// history.lock beside the file, reads the file as it is then, appends and
// writes the whole through the durable write (a temporary beside the file,
// renamed over it), so stations that write at once lose neither's queries
// and a reader meets the old file or the new one, never a part.
#pragma once

#include "search/query_row.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int HISTORY_LIMIT = 1000;

struct HistoryRow {
    uint8_t row[QUERY_ROW_BYTES]; // as the form would hold it (its query number aside)
    int64_t count = 0;
};

struct HistoryEntry {
    std::string time;
    std::string archive;
    int query = 0;
    int64_t documents = 0;
    std::vector<HistoryRow> rows;
};

// The history file's path from the environment; "" when neither an
// absolute XDG_STATE_HOME nor HOME is set.
std::string history_file_path();

// One line of the file (no line break) and the way back; false with the
// reason for a line that is not one.
std::string history_line(const HistoryEntry& entry);
bool parse_history_line(std::string_view line, HistoryEntry& entry, std::string& why);

struct HistoryFile {
    std::vector<HistoryEntry> entries; // oldest first
    int bad_lines = 0;                 // lines left out
    bool missing = false;              // no file yet
    bool failed = false;               // it could not be read (why says so)
    std::string why;
};
HistoryFile read_history(const std::string& path);

// Appends the entry (under the lock, merged with the file as it is), keeps
// the last HISTORY_LIMIT, and writes the file whole. The directory is made
// (0700) when it is missing. bad_lines (if given) gets the lines of the
// file that were left out. False with the reason.
bool add_to_history(const std::string& path, const HistoryEntry& entry, std::string& why,
                    int* bad_lines = nullptr);

// Makes the history's directory and its lock file, to learn before the
// first search whether the history can be written; false with the reason.
bool prepare_history_dir(const std::string& path, std::string& why);

// A row that stands for an earlier query's answers: that query's number;
// 0 for a criterion.
int history_reference(const HistoryRow& row);

// The value of a row in UTF-8 reading order.
std::string history_value_text(const HistoryRow& row);
