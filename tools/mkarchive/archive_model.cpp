// Finding forms and fields in the model, their descriptors, and a
// document's buffer made from its values and read back into them.
#include "tools/mkarchive/archive_model.h"

#include <cstring>

namespace archive {

const Form* find_form(const Archive& a, const uint8_t code[2]) {
    for (const Form& f : a.forms)
        if (f.code[0] == code[0] && f.code[1] == code[1]) return &f;
    return nullptr;
}

const FieldDef* find_field(const Form& f, uint8_t field, uint8_t subfield) {
    for (const FieldDef& d : f.fields)
        if (d.field == field && d.subfield == subfield) return &d;
    return nullptr;
}

std::vector<FieldDescriptor> descriptors_of(const Form& f) {
    std::vector<FieldDescriptor> out;
    // As the station reads them from the records the archive gets.
    for (const FieldDef& d : f.fields)
        if (d.type != TYPE_LABEL)
            out.push_back(descriptor_from(dict_entry_from(datadict_record(f.code, d))));
    return out;
}

void fill_document(const Form& f, const Document& doc, uint8_t* buffer) {
    std::memset(buffer, ' ', DOCUMENT_BYTES);
    for (const auto& [key, value] : doc.values) {
        const FieldDef* d = find_field(f, std::get<0>(key), std::get<1>(key));
        const int32_t at =
            d ? occurrence_offset(d->base, d->stride, d->length, std::get<2>(key)) : -1;
        if (at < 0) continue;
        auto n = static_cast<int32_t>(value.size());
        if (n > d->length) n = d->length;
        if (left_aligned_type(d->type))
            std::memcpy(buffer + at, value.data(), static_cast<size_t>(n));
        else
            std::memcpy(buffer + at + d->length - n, value.data(), static_cast<size_t>(n));
    }
}

std::map<ValueKey, std::string> values_of(const Form& f, const uint8_t* buffer) {
    std::map<ValueKey, std::string> out;
    for (const FieldDef& d : f.fields) {
        if (d.type == TYPE_LABEL) continue;
        for (int k = 0; k < d.max_occurrences; ++k) {
            const int32_t at = occurrence_offset(d.base, d.stride, d.length, k);
            if (d.length <= 0 || at < 0) continue;
            const uint8_t* v = buffer + at;
            int32_t from = 0, to = d.length;
            if (left_aligned_type(d.type))
                while (to > 0 && v[to - 1] == ' ') --to;
            else
                while (from < to && v[from] == ' ') ++from;
            if (from < to)
                out[{d.field, d.subfield, static_cast<uint8_t>(k)}] =
                    std::string(reinterpret_cast<const char*>(v + from), static_cast<size_t>(to - from));
        }
    }
    return out;
}

} // namespace archive
