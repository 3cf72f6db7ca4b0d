// What the summary reads a document's record with, for one form at a time:
// the form's field descriptors and column map, the packed record and
// document buffers, and the address table RBA.dat and the document data
// file "VELOR.OVR" (formats in archive/packed_record.h). The summary keeps
// these apart from the document display's and builds them for every
// summary afresh.
#pragma once

#include "archive/dictionary.h"
#include "archive/document_reader.h"
#include "archive/packed_record.h"

#include <cstdint>
#include <cstdio>

// "PBuff": room for every record the document display can show, so that
// each of them has its summary line.
constexpr int32_t SUMMARY_PACKED_BYTES = PACKED_BYTES;
constexpr int SUMMARY_COLUMN_MAP = 80; // positions 1 to 79 fit

struct SummaryTables {
    // "G_picp": MAX_DICT_ENTRIES descriptors in dictionary order, those of
    // the non-'L' entries first, the rest zero.
    FieldDescriptor* descriptors = nullptr;
    // The form's dictionary entries, 'L' ones included.
    int16_t descriptor_count = 0;
    // Descriptor index of each summary position, -1 where none; index 0 is
    // never set, a position of 80 or more is left out.
    int16_t column_map[SUMMARY_COLUMN_MAP] = {};
    uint8_t* packed = nullptr;   // "PBuff", SUMMARY_PACKED_BYTES
    uint8_t* document = nullptr; // "Buff", DOCUMENT_BYTES
    int rba = -1;                // RBA.dat in $DAT
    std::FILE* data = nullptr;   // VELOR.OVR in $DEDAT
};

// Builds the tables for the form whose packed code is form_key[0..1] and
// opens the two files; release_summary_tables frees and closes them, so
// they live for one summary. Allocation and opening failures end the
// program.
void load_summary_tables(SummaryTables& tables, const uint8_t* form_key);
void release_summary_tables(SummaryTables& tables);

// Reads document doc_no's record of the form (form_code, 2 bytes) into
// the packed buffer and unpacks it into the document buffer, by the rule
// of every reader of records (archive/document_reader.h): anything but ok
// leaves no values of an earlier document behind, and nothing is written
// on the console.
RecordRead read_summary_document(SummaryTables& tables, int32_t doc_no, const uint8_t* form_code);
