// The export of the summary (F2): the documents of the summary's list
// written to a file as CSV, text or JSON Lines (answers/export_formats.h).
//
// Two small boxes: the format (a choice per format of the table in
// answers/export_formats.cpp, the first at the right; Enter takes the one
// under the cursor), then the file's name, shown with the directory a name
// without a directory goes to. The name is a plain Linux path, taken as
// typed; the box starts with the default name selected, so that typing
// replaces it and End or an arrow keeps it to amend. An existing file is
// replaced only after a yes, a link there as the
// link (never followed); a directory, FIFO, device or socket is refused by
// name. The file is written whole or not at all (store/durable_file.h), with a
// progress bar when the list is longer than a page, on which Esc stops the
// export after the last whole document; a box says what was written and
// names the documents left out (records not read whole).
#pragma once

#include "answers/export_formats.h"

#include <cstdint>
#include <string>
#include <vector>

// Runs the export of count documents of the form of form_key (its packed
// code in bytes 0-1) for query. Pre: catalogue entries 0 and 2 open; the
// archive's files where DAT and DEDAT say.
void export_answers(int query, const uint8_t* form_key, const int32_t* documents, int32_t count);

// Where a file name without a directory goes: the directory the operator
// started the program in, or $HOME when that cannot be written.
std::string export_directory();
// Tests: the directory the program was started in (taken as it loads).
void set_export_start_directory(const std::string& dir);

// "answers-<query>-<form><extension>".
std::string default_export_name(int query, const uint8_t form_code[2], const ExportFormat& format);

// The path a name typed in the box stands for: "~/" is the home directory,
// a name without a leading '/' lies in export_directory().
std::string export_target(const std::string& typed);

// What the export wrote (for the box at its end, and for tests).
struct ExportResult {
    bool written = false;  // the file is in place
    bool stopped = false;  // Esc: the documents before it only
    int32_t documents = 0; // written
    // The documents whose records could not be read whole (none, or
    // broken off), left out, in the list's order.
    std::vector<int32_t> left_out;
    std::string error; // why nothing was written
};

// Writes the documents to path without asking anything; the progress bar
// (and Esc) when show_progress. Pre: as for export_answers.
ExportResult write_export(const std::string& path, const ExportFormat& format,
                          const uint8_t form_code[2], const int32_t* documents, int32_t count,
                          bool show_progress);

// The closing box's text for an export of count documents (national, as
// the box shows it): the documents written, and the ones left out with
// their numbers, as many as the line holds ("..." for the rest).
std::string closing_text(const ExportResult& r, int32_t count);
