// The file catalogue: the fixed table, open and close of one entry, and the
// rebuild of an index from its data file.
#include "store/catalogue.h"

#include "platform/platform.h"
#include "store/btree_check.h"
#include "store/durable_file.h"
#include "store/writer_lock.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

// The catalogue's files, open from open_entry to close_entry; entries 0 and
// 1 share the DocNo data file. Owned here for the whole run: every room
// reaches them by entry number.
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

namespace {

// What the run knows of an entry's files, to notice either replaced or
// grown (follow_archive). Owned here for the whole run, beside the files.
struct EntryFiles {
    // Set by open_entry: only the entries it opened are followed, by the
    // paths it opened them under.
    bool opened = false;
    std::string data_path, index_path;
    platform::FileIdentity data;  // the data file the entry has open
    platform::FileIdentity index; // the archive's index file as last looked at
    // The index the run built for itself in its work directory, "" while
    // the archive's own is used.
    std::string own_index;
    // The data file was replaced under the index: check it again.
    bool recheck = false;
};
EntryFiles entry_files[CATALOGUE_ENTRIES];

std::string base_name(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string directory_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// What makes the index at path unfit for entry e's open data file, or ""
// when it is sound and holds every live record: a header or root that
// cannot be used, a broken tree, or records of the data file it lacks.
std::string index_problem(int e, const std::string& path) {
    const CatalogueEntry& ce = entry(e);
    std::string fault = index_fault(path.c_str(), ce.key_len, ce.duplicates);
    if (!fault.empty()) return fault;
    const IndexCheck c =
        check_index_file(path.c_str(), ce.key_len, ce.duplicates, ce.data, ce.key_offset);
    if (c.sound()) return "";
    if (!c.missing.empty())
        return std::to_string(c.missing.size()) + " live records of " + base_name(ce.data->name) +
               " are missing from it";
    return c.problems.empty() ? "it cannot be read" : c.problems.front();
}

void drop_own_index(int e) {
    EntryFiles& files = entry_files[e];
    if (files.own_index.empty()) return;
    platform::file_delete(files.own_index);
    files.own_index.clear();
}

// Reads the data file's length again: records appended since it was
// opened become readable. Nothing of it is written at close for that.
void take_grown_data(RecordFile& data) {
    const int32_t now = file_rec_count(data);
    if (now <= data.next_rec) return;
    // Still as another program left it: so it stays at close.
    if (data.next_rec == data.opened_count) data.opened_count = now;
    data.next_rec = now;
}

// Rebuilds the archive's index where the directory may be written and no
// writer of the archive is at work (whose new copy a rebuild from older
// records could replace). False, errno set, when it cannot.
bool rebuild_in_place(int e, const std::string& path) {
    const CatalogueEntry& ce = entry(e);
    const std::string dir = directory_of(platform::resolve_path(path));
    if (!platform::dir_writable(dir)) {
        errno = EACCES;
        return false;
    }
    WriterLock lock;
    switch (take_writer_lock(dir, false, lock)) {
    case platform::LockOutcome::taken: break;
    case platform::LockOutcome::busy: errno = EBUSY; return false;
    case platform::LockOutcome::failed: return false; // errno says why
    }
    // What a writer appended before the lock was taken is indexed too: an
    // index made from fewer records would replace the writer's own.
    take_grown_data(*ce.data);
    build_index(*ce.data, *ce.index, path.c_str(), ce.key_len, ce.duplicates, ce.key_offset);
    const int err = errno;
    release_writer_lock(lock);
    errno = err;
    return op_ok;
}

// Builds the index for this run alone in its work directory, when it has
// one: the archive is left as it is, and the operator told after the run.
bool build_own_index(int e, const std::string& archive_path, const std::string& fault) {
    const CatalogueEntry& ce = entry(e);
    const std::string& work = platform::work_dir();
    if (work.empty()) return false;
    const std::string own = work + "/" + ce.index_name + ".ndx";
    drop_own_index(e);
    build_index(*ce.data, *ce.index, own.c_str(), ce.key_len, ce.duplicates, ce.key_offset);
    if (!op_ok) return false;
    entry_files[e].own_index = own;
    const std::string why = fault.empty() ? "it is missing" : fault;
    platform::console_note(2, "station: " + archive_path + ": " + why +
                                  "; this run used an index it built for itself\n");
    return true;
}

// Puts entry e's index in use, its data file open: the archive's own when
// it is sound and complete, else one rebuilt in its place, else one of
// the run's own. Ends the run when none can be had.
void take_index(int e) {
    const CatalogueEntry& ce = entry(e);
    EntryFiles& files = entry_files[e];
    const std::string ipath = files.index_path;
    std::string fault;
    // A file replaced between its check and its opening is looked at again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const platform::FileIdentity before = platform::file_identity(ipath);
        files.index = before;
        fault.clear();
        if (!before.exists) break;
        fault = index_problem(e, ipath);
        if (!fault.empty()) break;
        open_index(*ce.index, ipath.c_str(), ce.key_len, ce.duplicates);
        if (!op_ok) {
            fault = "it cannot be opened";
            break;
        }
        if (platform::file_identity(ce.index->handle) == before) {
            drop_own_index(e);
            return;
        }
        close_index(*ce.index);
    }
    if (rebuild_in_place(e, ipath)) {
        files.index = platform::file_identity(ce.index->handle);
        drop_own_index(e);
        return;
    }
    const int error = errno == EBUSY ? EACCES : errno;
    if (build_own_index(e, ipath, fault)) return;
    refuse_index(ipath, fault, error);
}

} // namespace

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
    EntryFiles& files = entry_files[e];
    files.opened = true;
    files.data_path = entry_data_path(e);
    files.index_path = entry_index_path(e);
    files.data = platform::file_identity(ce.data->handle);
    take_index(e);
    op_ok = true;
}

void follow_archive() {
    for (int e = 0; e < CATALOGUE_ENTRIES; ++e) {
        const CatalogueEntry& ce = entry(e);
        EntryFiles& files = entry_files[e];
        if (!files.opened || ce.data->handle < 0 || ce.index->handle < 0) continue;
        const std::string& dpath = files.data_path;
        const platform::FileIdentity data = platform::file_identity(dpath);
        if (data.exists && !data.same_file(files.data)) {
            // A new copy: every entry on it opens it again, and its index
            // is checked against it.
            close_file(*ce.data);
            open_file(*ce.data, dpath.c_str(), ce.rec_len);
            if (!op_ok) {
                platform::console_printf(1, "\nError in Creating File %s", dpath.c_str());
                platform::exit_program(1);
            }
            for (int other = 0; other < CATALOGUE_ENTRIES; ++other)
                if (entry(other).data == ce.data) entry_files[other].recheck = true;
        } else if (data.exists && data.size != files.data.size) {
            take_grown_data(*ce.data);
        }
        const platform::FileIdentity now = platform::file_identity(ce.data->handle);
        for (int other = 0; other < CATALOGUE_ENTRIES; ++other)
            if (entry(other).data == ce.data) entry_files[other].data = now;
        if (files.recheck || !(platform::file_identity(files.index_path) == files.index)) {
            files.recheck = false;
            close_index(*ce.index);
            take_index(e);
        }
    }
}

void close_entry(int e) {
    if (e < 0 || e >= CATALOGUE_ENTRIES) return;
    const CatalogueEntry& ce = entry(e);
    close_file(*ce.data);
    close_index(*ce.index);
    drop_own_index(e);
    entry_files[e] = EntryFiles{};
}
