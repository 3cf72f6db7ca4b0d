// One document's record, read through the address table RBA.dat from the
// document data file "VELOR.OVR" (formats in archive/packed_record.h) and
// unpacked into a fixed-layout document buffer, by the one rule every
// reader of records keeps: the summary, the document display, the
// exports, the value ranking and the query tool. A record that cannot be
// shown whole is said in a notice that names the document; nothing is
// written on the console and no key is waited for.
#pragma once

#include "archive/dictionary.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

enum class RecordRead {
    ok,
    // No record to show, and the document buffer blank: no address (-1,
    // or outside the table), an address outside the data file, bytes there
    // that are no record start, a header that names another document, or
    // a length that is not five digits, is shorter than a record, runs past
    // the buffer or the file, or does not end on the end byte.
    no_record,
    // The record's items break off before its end byte (a byte where a tag
    // should start, a value longer than its field): the values before the
    // break stand.
    broken,
};

// Reads document doc_no's record through the open address table rba (a
// platform file) and data file into packed (capacity bytes), unscrambled,
// and unpacks it with the form's descriptors into document
// (DOCUMENT_BYTES), which is blanked first.
RecordRead read_document(int rba, std::FILE* data, int32_t doc_no, const uint8_t form_code[2],
                         const FieldDescriptor* descriptors, int16_t descriptor_count,
                         uint8_t* packed, int32_t capacity, uint8_t* document);

// The notice for a document whose record was not read whole (national
// text, naming the document); empty for ok.
std::string record_notice(RecordRead r, int32_t doc_no);

// The reader with its own files and buffers, for the readers that have no
// screen of their own. Both files are opened for reading only.
class DocumentReader {
  public:
    DocumentReader();
    ~DocumentReader();
    DocumentReader(const DocumentReader&) = delete;
    DocumentReader& operator=(const DocumentReader&) = delete;

    // Opens both files; false (nothing left open) when either cannot be.
    bool open(const std::string& rba_path, const std::string& data_path);
    void close();
    bool is_open() const { return rba_ >= 0 && data_ != nullptr; }

    // Pre: open. read_document over the reader's buffers.
    RecordRead read(int32_t doc_no, const uint8_t form_code[2],
                    const std::vector<FieldDescriptor>& descriptors);
    // DOCUMENT_BYTES: the document last read (blank after no_record).
    const uint8_t* document() const { return document_.data(); }

  private:
    int rba_ = -1;
    std::FILE* data_ = nullptr;
    std::vector<uint8_t> packed_;
    std::vector<uint8_t> document_;
};

// The descriptors with which a form's records are unpacked: one per
// dictionary record that is not a label, in dictionary order.
std::vector<FieldDescriptor> form_descriptors(const std::vector<DataDictRecord>& dictionary);
