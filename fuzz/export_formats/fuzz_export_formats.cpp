// Fuzz target: byte 0 gives the number of DataDict records (0-15) of one
// form, each taken whole from the next 73 bytes (every number in it as it
// comes: bases, lengths and strides anywhere); the rest is the start of the
// document buffer, blanks after it. The form is made, the document written
// in every format and each field's values counted: none of it may read
// outside the document buffer, and a JSON Lines document stays one line.
#include "answers/export_formats.h"
#include "answers/value_counts.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t n = data[0] % 16;
    if (size < 1 + n * DATADICT_BYTES) return 0;
    FormRecords records;
    records.code[0] = 0x10;
    records.code[1] = 0x01;
    records.docno.fill(' ');
    for (size_t i = 0; i < n; ++i) {
        DataDictRecord r;
        std::memcpy(r.bytes, data + 1 + i * DATADICT_BYTES, DATADICT_BYTES);
        records.dictionary.push_back(r);
    }
    const size_t rest = size - 1 - n * DATADICT_BYTES;
    std::vector<uint8_t> document(DOCUMENT_BYTES, ' ');
    std::memcpy(document.data(), data + 1 + n * DATADICT_BYTES,
                std::min<size_t>(rest, DOCUMENT_BYTES));

    const ExportForm form = make_export_form(records);
    for (const ExportFormat& f : export_formats()) {
        if (f.header != nullptr) (void)f.header(form);
        const std::string out = export_document(f, form, 7, document.data());
        if (f.name == std::string_view("jsonl") && out.find('\n') != out.size() - 1)
            __builtin_trap();
    }
    for (const FieldDescriptor& d : form.descriptors) {
        ValueCounter counter(d);
        counter.add(document.data());
        for (const ValueCount& v : counter.ranking())
            if (v.value.empty() || v.documents != 1) __builtin_trap();
    }
    return 0;
}
