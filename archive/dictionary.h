// The data dictionary: one DataDict record per (form, field, subfield), the
// in-memory entries made from them, and the field descriptors with which a
// packed record is unpacked.
//
// DataDictRecord, 73 bytes (catalogue entry 2, record file and its index;
// multi-byte numbers little-endian):
//
//   offset size content
//   0      4    record link of the record-file layer, 0 in a live record
//   4      2    form code, four digits as packed nibbles (key bytes 1-2)
//   6      1    field number (key byte 3)
//   7      1    subfield number (key byte 4); 0 is the field itself
//   8      15   not read by the station
//   23     15   label: bytes 23-37 label a field (subfield 0), bytes 24-37 a
//               subfield; national text, right-aligned
//   38     1    type code (see below)
//   39     1    flags, bits 0 and 1 carried into the descriptor
//   40     2    length of the value in the document buffer (signed)
//   42     1    maximum occurrences (1 for a field that does not repeat)
//   43     1    not read
//   44     2    base offset of occurrence 0 in the document buffer (signed)
//   46     2    stride between occurrences (signed)
//   48     2    word carried into the layout entry
//   50     10   not read
//   60     10   summary column heading, national text, right-aligned
//   70     1    summary column width, 0 = not in the summary
//   71     1    summary column position, 1 to 80
//   72     1    not read
//
// The index key is bytes 4-7, unique, so a walk of the index gives a form's
// records in ascending (field, subfield) order.
//
// Type codes (byte 38) and what each stands for: archive/field_types.h.
#pragma once

#include "archive/field_types.h"
#include "platform/bytes.h"

#include <cstdint>

constexpr int DATADICT_BYTES = 73;
constexpr int MAX_DICT_ENTRIES = 280;
constexpr int DOCUMENT_BYTES = 32000; // the fixed-layout document buffer

constexpr int DD_FORM = 4;
constexpr int DD_FIELD = 6;
constexpr int DD_SUBFIELD = 7;
constexpr int DD_LABEL = 23;
constexpr int DD_LABEL_BYTES = 15;
constexpr int DD_TYPE = 38;
constexpr int DD_FLAGS = 39;
constexpr int DD_LENGTH = 40;
constexpr int DD_MAX_OCC = 42;
constexpr int DD_BASE = 44;
constexpr int DD_STRIDE = 46;
constexpr int DD_WORD = 48;
constexpr int DD_HEADING = 60;
constexpr int DD_HEADING_BYTES = 10;
constexpr int DD_SUM_WIDTH = 70;
constexpr int DD_SUM_POS = 71;

// One DataDict record as it lies in the file.
struct DataDictRecord {
    uint8_t bytes[DATADICT_BYTES];

    const uint8_t* form_code() const { return bytes + DD_FORM; }
    uint8_t field() const { return bytes[DD_FIELD]; }
    uint8_t subfield() const { return bytes[DD_SUBFIELD]; }
    uint8_t type() const { return bytes[DD_TYPE]; }
    uint8_t flags() const { return bytes[DD_FLAGS]; }
    int16_t length() const { return get_le16(bytes + DD_LENGTH); }
    uint8_t max_occurrences() const { return bytes[DD_MAX_OCC]; }
    int16_t base() const { return get_le16(bytes + DD_BASE); }
    int16_t stride() const { return get_le16(bytes + DD_STRIDE); }
    uint16_t word() const { return get_u16(bytes + DD_WORD); }
    uint8_t summary_width() const { return bytes[DD_SUM_WIDTH]; }
    uint8_t summary_position() const { return bytes[DD_SUM_POS]; }
};
static_assert(sizeof(DataDictRecord) == DATADICT_BYTES);

// A DataDict record while a form is loaded.
struct DictEntry {
    uint8_t field;
    uint8_t subfield;
    uint8_t type;
    uint16_t word;
    uint8_t flags;
    int16_t base;
    int16_t stride;
    int16_t length;
    uint8_t max_occurrences;
    uint8_t summary_width;
    uint8_t summary_position;
};

constexpr uint8_t DESC_FLAG_INDEX_MARK = 0x04;

// One stored field of a form, in dictionary order. Occurrence k lies at
// base + k * stride in the document buffer and is length bytes long.
struct FieldDescriptor {
    uint8_t field;
    uint8_t subfield;
    uint8_t type;
    uint8_t flags; // bits 0-1 from the dictionary, bit 2 the 'I' mark
    int16_t base;
    int16_t length;
    int16_t stride;
    uint8_t max_occurrences;
    uint8_t summary_width;
    uint8_t summary_position;
};
static_assert(sizeof(FieldDescriptor) == 14);

// Where occurrence k of a field (base, stride, length) lies in the document
// buffer: base + k * stride, reckoned in 64 bits so that no number of a
// damaged dictionary overflows; -1 when any of its length bytes would lie
// outside the buffer, or k or the length is negative. A field of length 0
// lies at any place from 0 to the buffer's end.
constexpr int32_t occurrence_offset(int32_t base, int32_t stride, int32_t length, int32_t k) {
    const int64_t at = int64_t{base} + int64_t{k} * stride;
    if (k < 0 || length < 0 || at < 0 || at + length > DOCUMENT_BYTES) return -1;
    return static_cast<int32_t>(at);
}
constexpr int32_t occurrence_offset(const FieldDescriptor& d, int32_t k) {
    return occurrence_offset(d.base, d.stride, d.length, k);
}

// The entry made from a record (what read_dictionary copies).
DictEntry dict_entry_from(const DataDictRecord& record);
// The descriptor of an entry, with the dictionary's two flag bits only.
FieldDescriptor descriptor_from(const DictEntry& entry);

// Fills up to MAX_DICT_ENTRIES entries (zeroing all of them first) with the
// form's records from the DataDict index and data file (catalogue entry 2,
// open), in ascending (field, subfield) order. Returns the number filled; a
// form with more records is cut to its first MAX_DICT_ENTRIES.
int read_dictionary(const uint8_t form_code[2], DictEntry* entries);

// Form codes: "1001" <-> {0x10, 0x01}. form_code_from_text is false when the
// text is not four ASCII digits.
bool form_code_from_text(const char* text4, uint8_t out[2]);
void form_code_digits(const uint8_t code[2], char out4[4]);
