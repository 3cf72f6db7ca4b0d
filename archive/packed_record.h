// Packed document records: the address table RBA.dat, the document data file
// "VELOR.OVR", and the unpacking of one record into the fixed-layout
// document buffer.
//
// RBA.dat: an array of int32 little-endian byte addresses; the entry of
// document n is at byte 4n; -1 means the document has no record.
//
// VELOR.OVR: the packed records at the addresses RBA gives, every byte
// XORed with DOCUMENT_XOR (archive/scramble.h). A record, unscrambled:
//
//   offset size content
//   0      1    0x01, record start (found nowhere else in a record)
//   1      6    document number, six ASCII digits ("%06ld")
//   7      5    total length, header and end byte included ("%05d")
//   12     4    form code as four digits, leading zeros written as spaces
//   16     3    created: year % 100 + 16, month (0-11) + 16, day + 16
//   19     4    last packed: year % 100 + 16, month + 16, day + 16, hour + 16
//   23     ...  field items, in descriptor order, then occurrence order
//   end    1    0x0A, end of record
//
// A field item: 0x02, field + 16; then 0x03, subfield + 16 when the subfield
// is not 0; then 0x04, occurrence + 16 when the field may repeat; then the
// value: for 'A', 'T' and 0xF4 bytes above 10 or equal to 0, for every
// other type bytes above 10. The bias keeps numbers off the control bytes
// 1-4 and 10; field, subfield and occurrence are therefore at most 239.
#pragma once

#include "archive/dictionary.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

constexpr int32_t PACKED_BYTES = 22000; // the packed record buffer
constexpr int PACKED_HEADER_BYTES = 23;
constexpr int PACKED_MIN_BYTES = PACKED_HEADER_BYTES + 1;
constexpr int MAX_TAG_NUMBER = 239;
constexpr int32_t MAX_DOCUMENT_NUMBER = 999999;

constexpr uint8_t PACK_RECORD_START = 0x01;
constexpr uint8_t PACK_FIELD = 0x02;
constexpr uint8_t PACK_SUBFIELD = 0x03;
constexpr uint8_t PACK_OCCURRENCE = 0x04;
constexpr uint8_t PACK_END = 0x0A;
constexpr uint8_t PACK_BIAS = 16;
constexpr uint8_t PACK_BLOCK_MARK = 0x08; // where a long stretch may be cut

// What unpacking works on.
struct PackContext {
    const uint8_t* packed = nullptr; // the record, unscrambled
    uint8_t* document = nullptr;     // DOCUMENT_BYTES
    int32_t doc_no = 0;
    uint8_t form_code[2] = {0, 0};
    const FieldDescriptor* descriptors = nullptr;
    int16_t descriptor_count = 0;
    // Readable bytes at packed (the buffer's size): unpacking never reads
    // past them; running out where a tag should start is a format error.
    int32_t packed_capacity = 0;
    // Quiet: a format error is only noted in format_error, for readers
    // that say it themselves (archive/document_reader.h).
    bool quiet = false;
    bool format_error = false; // set by unpack_record
};

// Places the record's values into the document buffer (which the caller
// has blanked) and returns the number of packed bytes consumed. An
// unexpected byte where a tag should start sets format_error and stops
// (unless quiet, after writing "\033[1;1HIEDF\a\a" on the console and
// waiting for a key); values placed so far stay. Items
// of fields the descriptors do not name, occurrences at or beyond the
// maximum and places outside the document buffer are skipped.
int32_t unpack_record(PackContext& ctx);

// Blanks the document buffer, then reads document doc_no's record into
// packed (capacity bytes) and unscrambles it. Returns its length, or 0 when
// the document has no record: address -1, an address-table entry beyond its
// end, an address beyond the end of the data file, a length that is not
// five digits, shorter than a record or longer than the buffer. rba is a
// handle of the address table (platform file), data the document data file.
int32_t read_packed_record(int rba, std::FILE* data, uint8_t* packed, uint8_t* document,
                           int32_t doc_no, int32_t capacity = PACKED_BYTES);

// The steps of read_packed_record, for readers with buffers of their own.
// read_address: the entry of doc_no, -1 when there is none or it cannot be
// read. read_record_at: the record at address into packed, unscrambled; its
// length or 0, under the checks above.
int32_t read_address(int rba, int32_t doc_no);
int32_t read_record_at(std::FILE* data, int32_t address, uint8_t* packed, int32_t capacity);

// The record's length field (bytes 7-11), or -1 when it is not five digits.
int32_t packed_length_field(const uint8_t* header);

// The whole address table, read once: entry n is document n's address (a
// last partial entry is left out).
struct AddressTable {
    std::unique_ptr<int32_t[]> entries;
    int32_t count = 0;
};
// False (an empty table) when the file at path cannot be opened or read.
bool read_address_table(const std::string& path, AddressTable& out);

// ------------------------------------------------------------- writing
// Dates of a record, unbiased: year % 100, month 0-11, day of month, hour.
struct PackDates {
    uint8_t created[3] = {0, 0, 1};
    uint8_t packed[4] = {0, 0, 1, 0};
};

// The inverse of unpack_record (the tools write archives with it): header,
// the non-empty values in descriptor and occurrence order, the end byte.
// Returns the record length, or -1 with a reason in *why when the record
// cannot be stored (a value holding a byte its type cannot carry, a number
// above 239, a document number above 999999, more than capacity bytes).
int32_t pack_record(const uint8_t* document, int32_t doc_no, const uint8_t form_code[2],
                    const FieldDescriptor* descriptors, int descriptor_count,
                    const PackDates& dates, uint8_t* out, int32_t capacity, const char** why);
