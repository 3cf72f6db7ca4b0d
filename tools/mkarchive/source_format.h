// Reading and writing the archive sources (the format is described in
// tools/mkarchive/README.md).
#pragma once

#include "tools/mkarchive/archive_model.h"

#include <string>
#include <vector>

namespace archive {

struct SourceError {
    std::string file;
    int line = 0;
    std::string reason;
    std::string text() const;
};

// A character of the sources' text that the station's set writes as
// another (charset::folded_into: ي and ئ as ی, ة as ه, ك as ک, an
// Arabic-Indic digit as the Persian one): how often the sources hold it,
// and where first.
struct Folding {
    char32_t from = 0, to = 0;
    long count = 0;
    std::string file;
    int line = 0;
};

// How the sources are read, and what reading them found besides faults.
struct SourceReading {
    // A character the set would write as another is refused, with its
    // file and line, instead of folded.
    bool strict = false;
    // Each distinct folding, in the order first met.
    std::vector<Folding> foldings;
};

// Reads forms.txt, layout-NNNN.txt, tables.txt and documents.txt of dir.
// False with the first fault found. reading, when given, says how and
// receives the foldings.
bool read_sources(const std::string& dir, Archive& out, SourceError& err,
                  SourceReading* reading = nullptr);
// Only forms.txt and the layouts (documents and tables left empty).
bool read_form_sources(const std::string& dir, Archive& out, SourceError& err,
                       SourceReading* reading = nullptr);
// Sources that add to an archive whose forms are base's: forms.txt may be
// left out, and a document may be of a form of base as well as of one the
// directory gives (which is then read as given). out holds what dir holds.
bool read_added_sources(const std::string& dir, const Archive& base, Archive& out,
                        SourceError& err, SourceReading* reading = nullptr);

// One line per folding, for the standard error: where it is first, what
// the set writes instead, how often.
std::vector<std::string> folding_warnings(const std::vector<Folding>& foldings);

// What the sources build without refusing but the station cannot use in
// full: a form without a layout file. One line each, for the standard
// error.
std::vector<std::string> source_warnings(const Archive& a);

// Writes the sources of an archive into dir (which must exist), in the
// canonical form read_sources takes back unchanged. False with a message
// when a file cannot be written.
bool write_sources(const Archive& a, const std::string& dir, std::string& why);

// Type names of the sources: A N T S M G L I, nA nN nT nS nM nG for the
// national twins, 0xHH for any other byte.
bool type_from_name(const std::string& name, uint8_t& type);
std::string type_name(uint8_t type);

// The base offset a field gets when the source gives none: the first byte
// after every field before it.
int32_t next_free_offset(const std::vector<FieldDef>& fields, size_t before);

} // namespace archive
