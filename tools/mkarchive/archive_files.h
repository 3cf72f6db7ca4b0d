// Writing an archive's files from the model, and reading them back.
//
// Files of an archive directory: DocNo.dat/.ndx (and DocNoGrp.ndx),
// DataDict.dat/.ndx, INDEXDUP.dat/.ndx (empty), Tbl.dat/.ndx, RBA.dat,
// VELOR.OVR and DECF<form>.001 for every form with a layout. Record layouts:
//
//   DocNo, 61 bytes: 0-3 live marker; 4-5 form code (key of DocNo.ndx);
//   6-10 group (key of DocNoGrp.ndx, duplicates); 11-50 title, national,
//   right-aligned, so 27-50 hold its last 24 characters (the short name);
//   51-60 blank.
//   DataDict, 73 bytes: archive/dictionary.h (bytes not read: blank).
//   INDEXDUP, 29 bytes: no records.
//   Tbl, 52 bytes: 0-3 live marker; 4-6 table number, national digits,
//   right-aligned ("  0" for 0); 7-11 code, right-aligned; 12-51 text,
//   national, right-aligned. Key bytes 4-11.
//   RBA.dat, VELOR.OVR: archive/packed_record.h. Layouts: archive/layout.h.
#pragma once

#include "tools/mkarchive/archive_model.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace archive {

constexpr int DOCNO_BYTES = 61;
constexpr int TBL_BYTES = 52;
constexpr int INDEXDUP_BYTES = 29;

// Hands out the documents one at a time, in ascending number; false when
// there are no more. Lets a generator stream documents it never holds.
using DocumentSource = std::function<bool(Document&)>;

// Writes every file of the archive into out_dir (created when missing).
// The files are made in a temporary directory inside out_dir and moved in
// only when all of them are complete; on failure nothing is left behind
// and why says what went wrong. Other files of out_dir stay as they are.
bool write_archive(const Archive& a, const DocumentSource& documents, const std::string& out_dir,
                   std::string& why);
bool write_archive(const Archive& a, const std::string& out_dir, std::string& why);

// Removes the temporary directory of a write_archive that is under way (for
// an exit handler: a fatal end of the record layer leaves nothing behind).
void remove_unfinished_archive();

// Reads an archive directory into the model (every record checked).
bool read_archive(const std::string& dir, Archive& a, std::string& why);
// The same without the documents: forms, their layouts and the code tables.
bool read_archive_forms(const std::string& dir, Archive& a, std::string& why);

// The records of the catalogue files as write_archive writes them, for the
// tools that add to an archive: r holds the record length (DOCNO_BYTES,
// DATADICT_BYTES, TBL_BYTES).
void docno_record(const Form& f, uint8_t* r);
void datadict_record(const Form& f, const FieldDef& d, uint8_t* r);
void tbl_record(int table, const TableItem& item, uint8_t* r);
// The bytes of a form's layout file (DECFnnnn.001).
std::vector<uint8_t> layout_file_bytes(const Form& f);
// A document's record as VELOR.OVR stores it (packed and scrambled), on the
// form's descriptors (descriptors_of); false with the reason when it cannot
// be packed.
bool stored_record(const Form& f, const std::vector<FieldDescriptor>& descriptors,
                   const Document& doc, std::vector<uint8_t>& out, std::string& why);

// The stored table number: three national digits, right-aligned.
std::string table_number_bytes(int number);

} // namespace archive
