// The file catalogue: the fixed table, open and close of one entry, and the
// rebuild of an index from its data file.
#include "store/catalogue.h"

#include "platform/platform.h"

#include <cstring>

namespace {

// The catalogue's files, open from open_entry to close_entry; entries 0 and
// 1 share the DocNo data file. Owned here for the whole run.
RecordFile docno_data, datadict_data, indexdup_data, tbl_data, tindex_data;
IndexFile docno_index, docnogrp_index, datadict_index, indexdup_index, tbl_index, tindex_index;

const CatalogueEntry table[CATALOGUE_ENTRIES] = {
    {&docno_data, "DocNo", 61, &docno_index, "DocNo", 2, 0, 0, "DAT", "NDX"},
    {&docno_data, "DocNo", 61, &docnogrp_index, "DocNoGrp", 5, 1, 6, "DAT", "NDX"},
    {&datadict_data, "DataDict", 73, &datadict_index, "DataDict", 4, 0, 0, "DAT", "NDX"},
    {&indexdup_data, "INDEXDUP", 29, &indexdup_index, "INDEXDUP", 4, 1, 0, "DAT", "NDX"},
    {&tbl_data, "Tbl", 52, &tbl_index, "Tbl", 8, 0, 0, "DAT", "NDX"},
    {&tindex_data, "TIndex", 29, &tindex_index, "TIndex", 80, 0, 0, "DAT", "NDX"},
};

const CatalogueEntry& entry(int e) { return table[e >= 0 && e < CATALOGUE_ENTRIES ? e : 0]; }

std::string build_path(const char* dir_var, const char* name, const char* ext) {
    // The start-up sets the directories; a tool that did not still finds the
    // files in the current directory.
    const char* dir = platform::env_get(dir_var);
    std::string path = dir && *dir ? dir : ".";
    path += '/';
    path += name;
    path += ext;
    return path;
}

} // namespace

const CatalogueEntry& catalogue_entry(int e) { return entry(e); }
RecordFile& entry_data_file(int e) { return *entry(e).data; }
IndexFile& entry_index_file(int e) { return *entry(e).index; }

std::string entry_data_path(int e) { return build_path(entry(e).data_dir_var, entry(e).data_name, ".dat"); }
std::string entry_index_path(int e) { return build_path(entry(e).index_dir_var, entry(e).index_name, ".ndx"); }

void build_index(RecordFile& data, IndexFile& ix, const char* path, int key_len, int duplicates, int key_offset) {
    if (key_offset == 0) key_offset = 4;
    if (key_offset + key_len > data.rec_len) {
        op_ok = false; // the key would lie outside the record
        return;
    }
    create_index(ix, path, key_len, duplicates);
    if (!op_ok) return;
    uint8_t record[SHARED_BUFFER_BYTES];
    const int32_t n = rec_count(data);
    for (int32_t r = 1; r < n; ++r) {
        get_rec(data, r, record);
        if (record[0] == 0 && record[1] == 0 && record[2] == 0 && record[3] == 0)
            insert_key(ix, r, record + key_offset);
    }
    // A key met twice in a unique index is left out; the index itself
    // exists, so the build has succeeded whatever the last record was.
    op_ok = true;
}

void open_entry(int e) {
    op_ok = false;
    if (e < 0 || e >= CATALOGUE_ENTRIES) return;
    const CatalogueEntry& ce = entry(e);
    if (ce.data->handle < 0) {
        const std::string path = entry_data_path(e);
        open_file(*ce.data, path.c_str(), ce.rec_len);
        // A file that is there but will not open is never truncated.
        if (!op_ok && !platform::file_exists(path)) create_file(*ce.data, path.c_str(), ce.rec_len);
        if (!op_ok) {
            platform::console_printf(1, "\nError in Creating File %s", path.c_str());
            platform::exit_program(1);
        }
    }
    const std::string ipath = entry_index_path(e);
    open_index(*ce.index, ipath.c_str(), ce.key_len, ce.duplicates);
    if (!op_ok) build_index(*ce.data, *ce.index, ipath.c_str(), ce.key_len, ce.duplicates, ce.key_offset);
    if (!op_ok) {
        platform::console_printf(1, "\nError in Creating Index %s", ipath.c_str());
        platform::exit_program(1);
    }
}

void close_entry(int e) {
    if (e < 0 || e >= CATALOGUE_ENTRIES) return;
    const CatalogueEntry& ce = entry(e);
    close_file(*ce.data);
    close_index(*ce.index);
}
