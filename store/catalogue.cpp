// The file catalogue: the fixed table, open and close of one entry, and the
// rebuild of an index from its data file.
#include "store/catalogue.h"

#include "platform/platform.h"
#include "store/btree_check.h"
#include "store/durable_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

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

bool is_live(const uint8_t* rec) {
    return rec[0] == 0 && rec[1] == 0 && rec[2] == 0 && rec[3] == 0;
}

// Data records read per transfer while streaming a data file.
int32_t records_per_read(const RecordFile& f) { return std::max(1, 65536 / f.rec_len); }

// Calls visit(record number, record) for every live record of data, in
// ascending order, reading whole blocks; stops when visit returns false.
template <typename Visit> void for_each_live(RecordFile& data, Visit visit) {
    const int32_t n = rec_count(data);
    const int32_t per_read = records_per_read(data);
    std::vector<uint8_t> block(static_cast<size_t>(per_read) * data.rec_len);
    for (int32_t first = 1; first < n; first += per_read) {
        const int32_t count = std::min(per_read, n - first);
        get_recs(data, first, count, block.data());
        for (int32_t i = 0; i < count; ++i)
            if (is_live(&block[static_cast<size_t>(i) * data.rec_len]) &&
                !visit(first + i, &block[static_cast<size_t>(i) * data.rec_len]))
                return;
    }
}

bool has_live_record(RecordFile& data) {
    bool found = false;
    for_each_live(data, [&](int32_t, const uint8_t*) { return !(found = true); });
    return found;
}

// Ends the run when an index can be neither used nor rebuilt.
[[noreturn]] void refuse_index(const std::string& path, const std::string& fault, int error) {
    if (fault.empty())
        platform::console_printf(1, "\nError in Creating Index %s: %s", path.c_str(),
                                 std::strerror(error));
    else
        platform::console_printf(1, "\nIndex %s cannot be read (%s) and cannot be rebuilt: %s",
                                 path.c_str(), fault.c_str(), std::strerror(error));
    platform::exit_program(1);
}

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
    if (key_len < 1 || key_len > MAX_KEY_LEN || key_offset + key_len > data.rec_len) {
        op_ok = false; // the key would lie outside the record
        errno = EINVAL;
        return;
    }
    // The index is made whole under a name of its own beside the final one
    // and renamed over it only once it is on the disk: whenever the run
    // ends, the final name holds the old file, nothing, or the new index.
    // A link at the final name is replaced as the link.
    const std::string final_path = platform::resolve_path(path);
    DurableFile out;
    std::string why;
    if (!out.open(final_path, why)) {
        op_ok = false; // errno says why: most often a directory this run may not write
        return;
    }
    const int fd = out.take_descriptor();
    create_new_index(ix, fd, out.temporary_path().c_str(), key_len, duplicates);
    if (!op_ok) {
        const int error = errno;
        ::close(fd);
        out.abandon();
        errno = error;
        return;
    }

    std::vector<BulkItem> items;
    for_each_live(data, [&](int32_t r, const uint8_t* rec) {
        items.push_back(bulk_item(rec + key_offset, key_len, r));
        return true;
    });
    // A key met twice in a unique index keeps its first record; the index
    // itself is whole, so the build succeeds whatever the last record was.
    bulk_load(ix, items);
    flush_index(ix); // the header: the nodes went straight to the file

    if (!out.commit(why)) {
        const int error = errno;
        ix.read_only = true; // nothing more goes into the removed temporary
        close_index(ix);
        errno = error;
        op_ok = false;
        return;
    }
    // Messages name the index by the name the caller knows.
    std::snprintf(ix.name, sizeof ix.name, "%s", path);
    op_ok = true;
}

void open_entry(int e) {
    op_ok = false;
    if (e < 0 || e >= CATALOGUE_ENTRIES) return;
    const CatalogueEntry& ce = entry(e);
    if (ce.data->handle < 0) {
        const std::string path = entry_data_path(e);
        open_file(*ce.data, path.c_str(), ce.rec_len);
        // A file that is there but will not open is never truncated, and a
        // missing one is made anew, never through a link: a link there that
        // leads nowhere is refused by name.
        if (!op_ok && !platform::file_exists(path)) {
            std::string what;
            if (durable_target(platform::resolve_path(path), &what) == TargetState::link) {
                platform::console_printf(1,
                                         "\nError in Creating File %s: it is a symbolic link to "
                                         "nothing, and no file is made through a link",
                                         path.c_str());
                platform::exit_program(1);
            }
            create_new_file(*ce.data, path.c_str(), ce.rec_len);
        }
        if (!op_ok) {
            platform::console_printf(1, "\nError in Creating File %s: %s", path.c_str(),
                                     std::strerror(errno));
            platform::exit_program(1);
        }
    }
    const std::string ipath = entry_index_path(e);
    // An index is used when it is there and its header and root are sound;
    // one missing or unreadable is rebuilt from the data file. An empty
    // tree beside live records is what a rebuild that never reached the
    // disk leaves: it too is rebuilt.
    std::string fault;
    if (platform::file_exists(ipath)) {
        fault = index_fault(ipath.c_str(), ce.key_len, ce.duplicates);
        if (fault.empty()) {
            open_index(*ce.index, ipath.c_str(), ce.key_len, ce.duplicates);
            if (!op_ok) {
                fault = "it cannot be opened";
            } else if (ce.index->live_root == 0 && has_live_record(*ce.data)) {
                fault = "it holds no keys while " + entry_data_path(e) + " holds live records";
                close_index(*ce.index);
            } else {
                return;
            }
        }
    }
    build_index(*ce.data, *ce.index, ipath.c_str(), ce.key_len, ce.duplicates, ce.key_offset);
    if (!op_ok) refuse_index(ipath, fault, errno);
}

void close_entry(int e) {
    if (e < 0 || e >= CATALOGUE_ENTRIES) return;
    const CatalogueEntry& ce = entry(e);
    close_file(*ce.data);
    close_index(*ce.index);
}
