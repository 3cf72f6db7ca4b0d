// One document's record, read and unpacked by the one rule of the readers
// of records.
#include "archive/document_reader.h"

#include "archive/packed_record.h"
#include "charset/charset.h"
#include "platform/platform.h"

#include <cstring>

RecordRead read_document(int rba, std::FILE* data, int32_t doc_no, const uint8_t form_code[2],
                         const FieldDescriptor* descriptors, int16_t descriptor_count,
                         uint8_t* packed, int32_t capacity, uint8_t* document) {
    const int32_t length = read_packed_record(rba, data, packed, document, doc_no, capacity);
    if (length == 0) return RecordRead::no_record;
    // The record at the address must be the document's own, and end where
    // its length says: an address that leads into another record, or a
    // length that is wrong, is as good as no record.
    char number[7];
    std::snprintf(number, sizeof number, "%06d", doc_no);
    if (packed[0] != PACK_RECORD_START || doc_no < 0 || doc_no > MAX_DOCUMENT_NUMBER ||
        std::memcmp(packed + 1, number, 6) != 0 || packed[length - 1] != PACK_END)
        return RecordRead::no_record;
    PackContext ctx;
    ctx.packed = packed;
    ctx.document = document;
    ctx.doc_no = doc_no;
    ctx.form_code[0] = form_code[0];
    ctx.form_code[1] = form_code[1];
    ctx.descriptors = descriptors;
    ctx.descriptor_count = descriptor_count;
    ctx.packed_capacity = length;
    ctx.quiet = true;
    const int32_t consumed = unpack_record(ctx);
    // A whole record is read up to and with its end byte.
    return !ctx.format_error && consumed == length ? RecordRead::ok : RecordRead::broken;
}

std::string record_notice(RecordRead r, int32_t doc_no) {
    const std::string number = std::to_string(doc_no);
    switch (r) {
    case RecordRead::ok: return {};
    case RecordRead::no_record: return charset::national("سند " + number + " رکورد خوانایی ندارد");
    case RecordRead::broken: return charset::national("رکورد سند " + number + " ناتمام است");
    }
    return {};
}

DocumentReader::DocumentReader() : packed_(PACKED_BYTES), document_(DOCUMENT_BYTES, ' ') {}

DocumentReader::~DocumentReader() { close(); }

bool DocumentReader::open(const std::string& rba_path, const std::string& data_path) {
    close();
    rba_ = platform::file_open(rba_path, platform::OPEN_READ);
    data_ = platform::stream_open(data_path, "rb");
    if (!is_open()) {
        close();
        return false;
    }
    return true;
}

void DocumentReader::close() {
    if (data_ != nullptr) std::fclose(data_);
    data_ = nullptr;
    if (rba_ >= 0) platform::file_close(rba_);
    rba_ = -1;
}

RecordRead DocumentReader::read(int32_t doc_no, const uint8_t form_code[2],
                                const std::vector<FieldDescriptor>& descriptors) {
    const RecordRead r = read_document(rba_, data_, doc_no, form_code, descriptors.data(),
                                       static_cast<int16_t>(descriptors.size()), packed_.data(),
                                       PACKED_BYTES, document_.data());
    if (r == RecordRead::no_record) std::memset(document_.data(), ' ', DOCUMENT_BYTES);
    return r;
}

std::vector<FieldDescriptor> form_descriptors(const std::vector<DataDictRecord>& dictionary) {
    std::vector<FieldDescriptor> out;
    for (const DataDictRecord& r : dictionary)
        if (r.type() != TYPE_LABEL && out.size() < size_t(MAX_DICT_ENTRIES))
            out.push_back(descriptor_from(dict_entry_from(r)));
    return out;
}
