// Packing a document buffer into its stored record: the exact inverse of
// unpacking, used by the tools that write archives.
#include "archive/packed_record.h"

#include <cstdio>
#include <cstring>

namespace {

struct Out {
    uint8_t* p;
    int32_t capacity;
    int32_t n = 0;
    bool full = false;
    void put(uint8_t b) {
        if (n < capacity)
            p[n++] = b;
        else
            full = true;
    }
};

} // namespace

int32_t pack_record(const uint8_t* document, int32_t doc_no, const uint8_t form_code[2],
                    const FieldDescriptor* descriptors, int descriptor_count,
                    const PackDates& dates, uint8_t* out, int32_t capacity, const char** why) {
    const char* unused;
    if (!why) why = &unused;
    if (doc_no < 0 || doc_no > MAX_DOCUMENT_NUMBER) {
        *why = "document number outside 0 to 999999";
        return -1;
    }
    Out o{out, capacity};
    char head[13];
    std::snprintf(head, sizeof head, "%06d%05d", static_cast<int>(doc_no), 0);
    o.put(PACK_RECORD_START);
    for (int i = 0; i < 11; ++i) o.put(static_cast<uint8_t>(head[i]));
    char digits[4] = {char('0' + (form_code[0] >> 4)), char('0' + (form_code[0] & 15)),
                      char('0' + (form_code[1] >> 4)), char('0' + (form_code[1] & 15))};
    for (int i = 0; i < 4 && digits[i] == '0'; ++i) digits[i] = ' ';
    for (char c : digits) o.put(static_cast<uint8_t>(c));
    for (uint8_t v : dates.created) o.put(static_cast<uint8_t>(v + PACK_BIAS));
    for (uint8_t v : dates.packed) o.put(static_cast<uint8_t>(v + PACK_BIAS));

    for (int i = 0; i < descriptor_count; ++i) {
        const FieldDescriptor& d = descriptors[i];
        bool left = left_aligned_type(d.type);
        for (int k = 0; k < d.max_occurrences; ++k) {
            const int32_t at = occurrence_offset(d, k);
            if (d.length <= 0 || at < 0) {
                *why = "field place outside the document buffer";
                return -1;
            }
            const uint8_t* v = document + at;
            int32_t from = 0, to = d.length;
            if (left)
                while (to > 0 && v[to - 1] == ' ') --to;
            else
                while (from < to && v[from] == ' ') ++from;
            if (from == to) continue;
            for (int32_t j = from; j < to; ++j) {
                bool ok = v[j] > 10 || (left && v[j] == 0);
                if (!ok) {
                    *why = left ? "value holds a control byte (1 to 10)"
                                : "value holds a byte below 11";
                    return -1;
                }
            }
            if (d.field > MAX_TAG_NUMBER || d.subfield > MAX_TAG_NUMBER || k > MAX_TAG_NUMBER) {
                *why = "field, subfield or occurrence number above 239";
                return -1;
            }
            o.put(PACK_FIELD);
            o.put(static_cast<uint8_t>(d.field + PACK_BIAS));
            if (d.subfield != 0) {
                o.put(PACK_SUBFIELD);
                o.put(static_cast<uint8_t>(d.subfield + PACK_BIAS));
            }
            if (d.max_occurrences > 1) {
                o.put(PACK_OCCURRENCE);
                o.put(static_cast<uint8_t>(k + PACK_BIAS));
            }
            for (int32_t j = from; j < to; ++j) o.put(v[j]);
        }
    }
    o.put(PACK_END);
    if (o.full || o.n > 99999) {
        *why = "packed record longer than the packed record buffer";
        return -1;
    }
    std::snprintf(head, sizeof head, "%05d", static_cast<int>(o.n));
    std::memcpy(out + 7, head, 5);
    return o.n;
}
