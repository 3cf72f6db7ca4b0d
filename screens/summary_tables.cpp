// The summary's own descriptors, column map, record buffers and files.
#include "screens/summary_tables.h"

#include "archive/packed_record.h"
#include "common/named_buffers.h"

// Gathers what reading one form's documents needs and gives it back afterwards.
// load_summary_tables must run first; read_summary_document can then be called repeatedly, each
// call reusing the same two buffers, so a line must be built before the next read.
// release_summary_tables ends the cycle.
void load_summary_tables(SummaryTables& t, const uint8_t* form_key) {
    alloc_named(t.descriptors, MAX_DICT_ENTRIES, sizeof(FieldDescriptor), "G_picp");
    DictEntry* entries = nullptr;
    alloc_named(entries, MAX_DICT_ENTRIES, sizeof(DictEntry), "de_dict");
    const int n = read_dictionary(form_key, entries);
    int filled = 0;
    for (int i = 0; i < n; ++i)
        if (entries[i].type != TYPE_LABEL)
            t.descriptors[filled++] = descriptor_from(entries[i]); // no 'I' marks here
    // The entries past the filled ones stay zero but still count.
    t.descriptor_count = static_cast<int16_t>(n);
    free_named(entries);

    for (int16_t& m : t.column_map) m = -1;
    for (int i = 0; i < t.descriptor_count; ++i) {
        const int p = t.descriptors[i].summary_position;
        // Position 0 means no place in the summary, which also keeps the zeroed tail of the
        // descriptors out of the map. If two descriptors share a position, the later one wins.
        if (p != 0 && p < SUMMARY_COLUMN_MAP) t.column_map[p] = static_cast<int16_t>(i);
    }

    alloc_named(t.packed, SUMMARY_PACKED_BYTES, 1, "PBuff");
    alloc_named(t.document, DOCUMENT_BYTES, 1, "Buff");
    t.rba = open_dat("DAT", "RBA", 1);
    t.data = open_stream("DEDAT", "VELOR.OVR", "rb");
}

void release_summary_tables(SummaryTables& t) {
    free_named(t.descriptors);
    free_named(t.document);
    free_named(t.packed);
    if (t.data != nullptr) std::fclose(t.data);
    close_handle(t.rba);
    // Back to null pointers and a handle of -1, so nothing refers to the freed buffers.
    t = SummaryTables{};
}

RecordRead read_summary_document(SummaryTables& t, int32_t doc_no, const uint8_t* form_code) {
    return read_document(t.rba, t.data, doc_no, form_code, t.descriptors, t.descriptor_count,
                         t.packed, SUMMARY_PACKED_BYTES, t.document);
}
