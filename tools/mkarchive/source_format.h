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

// Reads forms.txt, layout-NNNN.txt, tables.txt and documents.txt of dir.
// False with the first fault found.
bool read_sources(const std::string& dir, Archive& out, SourceError& err);
// Only forms.txt and the layouts (documents and tables left empty).
bool read_form_sources(const std::string& dir, Archive& out, SourceError& err);
// Sources that add to an archive whose forms are base's: forms.txt may be
// left out, and a document may be of a form of base as well as of one the
// directory gives (which is then read as given). out holds what dir holds.
bool read_added_sources(const std::string& dir, const Archive& base, Archive& out,
                        SourceError& err);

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
