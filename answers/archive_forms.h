// What the exports and the value ranking know of a form: its DataDict
// records and its DocNo record, taken from the station's open catalogue, or
// read from the files of an archive directory with nothing but reads (the
// query tool, which writes nothing beside the archive it searches).
//
// DocNo record, 61 bytes (catalogue entry 0, DocNo.dat):
//   offset size content
//   0      4    record link of the record-file layer, 0 in a live record
//   4      2    form code, packed (the key of DocNo.ndx)
//   6      5    group, Latin
//   11     40   title, national text, right-aligned (27-50: its short name)
//   51     10   not read
//
// A record file read here (DataDict.dat, DocNo.dat) is record 0, the
// header, then records of the file's record length; a record is live when
// its first four bytes are zero (a free record holds a link there). A
// file's last, partial record is not read.
#pragma once

#include "archive/dictionary.h"
#include "search/criteria.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr int DOCNO_RECORD_BYTES = 61;
constexpr int DOCNO_TITLE = 11;
constexpr int DOCNO_TITLE_BYTES = 40;

using DocNoRecord = std::array<uint8_t, DOCNO_RECORD_BYTES>;

struct FormRecords {
    uint8_t code[2] = {0, 0};
    // The form's records in ascending (field, subfield) order.
    std::vector<DataDictRecord> dictionary;
    // Blank (spaces) when the form has no DocNo record.
    DocNoRecord docno{};
    bool has_docno = false;
};

// The form's records from the catalogue. Pre: catalogue entries 0 (DocNo)
// and 2 (DataDict) are open.
FormRecords catalogue_form(const uint8_t code[2]);

// The dictionary and the form table of an archive directory, read once.
class ArchiveForms {
  public:
    // Reads DataDict.dat and DocNo.dat of dir (names found case-blind);
    // false with the reason when DataDict.dat cannot be read. A missing
    // DocNo.dat only leaves the titles blank.
    bool load(const std::string& dir, std::string& why);
    FormRecords form(const uint8_t code[2]) const;
    // The record of key (packed form code, field, subfield), or null.
    const DataDictRecord* find(const uint8_t key[4]) const;
    // The look-up operator criteria need, over the records read.
    DictLookup lookup() const;

  private:
    std::vector<DataDictRecord> dictionary_; // ascending key, one per key
    std::vector<DocNoRecord> docno_;         // ascending form code
};

// The live records of a record file of rec_len bytes (rec_len > 4), in file
// order; false when the file cannot be opened or read.
bool read_live_records(const std::string& path, int rec_len,
                       std::vector<std::vector<uint8_t>>& out);
