// The file catalogue: the fixed table of the station's data files and their
// indexes, and the open/close of one entry.
//
//   entry  data      rec len  index     key len  dup  key offset
//   0      DocNo     61       DocNo     2        no   4
//   1      DocNo(*)  61       DocNoGrp  5        yes  6
//   2      DataDict  73       DataDict  4        no   4
//   3      INDEXDUP  29       INDEXDUP  4        yes  4
//   4      Tbl       52       Tbl       8        no   4
//   5      TIndex    29       TIndex    80       no   4
//   (*) the same RecordFile as entry 0.
//
// Data files are $DAT/<name>.dat, indexes $NDX/<name>.ndx. Entry 5's key is
// longer than the index layer takes, so it cannot be opened.
#pragma once

#include "store/btree.h"
#include "store/record_file.h"

#include <cstdint>
#include <string>

// The entries by name: every user of the catalogue says which file it means.
enum CatalogueEntryNumber : int {
    DOCNO_ENTRY = 0,
    DOCNO_GROUP_ENTRY = 1,
    DATADICT_ENTRY = 2,
    INDEXDUP_ENTRY = 3,
    TBL_ENTRY = 4,
    TINDEX_ENTRY = 5,
};
constexpr int CATALOGUE_ENTRIES = 6;
constexpr int CATALOGUE_NAME_BYTES = 80;

struct CatalogueEntry {
    RecordFile* data;
    char data_name[CATALOGUE_NAME_BYTES];
    uint16_t rec_len;
    IndexFile* index;
    char index_name[CATALOGUE_NAME_BYTES];
    uint16_t key_len;
    uint8_t duplicates;
    uint8_t key_offset; // 0 means 4
    const char* data_dir_var;
    const char* index_dir_var;
};

// Entry e (0-5) of the fixed table. The table and its files are owned by
// the catalogue for the whole run.
const CatalogueEntry& catalogue_entry(int e);
RecordFile& entry_data_file(int e);
IndexFile& entry_index_file(int e);

// Opens or creates the data file, then puts its index in use: the
// archive's own when it is sound and holds every live record of the data
// file (the check of btree_check.h, against the data); else the index is
// rebuilt from the data file in its place, where its directory may be
// written and no writer of the archive holds its lock (writer_lock.h);
// else it is built for this run alone in the run's work directory, the
// archive left as it is and a notice kept for standard error after the
// run. Ends the program (status 1, message on standard output naming the
// file) when the data file cannot be had, or no index can (no work
// directory, as in the tools).
void open_entry(int e);
// close_file on the data file, then close_index; an entry the run did not
// change writes nothing. An index of the run's own is removed.
void close_entry(int e);

// At a safe point (between operations, no look-up under way): every open
// entry whose data file grew reads its length again; one whose data file
// or index file was replaced by another, or whose index changed its
// length, opens it anew as open_entry does (checked, rebuilt or built for
// the run). The files are told apart by device, inode and length. Nodes
// of the index file it had open are never met again (btree.h).
void follow_archive();

// Builds the index of every live record of data (first four bytes zero),
// its key taken at key_offset (0 means 4): the keys gathered in one pass
// over the file, the tree written whole (bulk_load) into a temporary beside
// path, forced to the disk and renamed over path (durable_file.h). The
// index stays open, on disk in full. op_ok false, errno set and nothing
// left behind when the temporary cannot be made (a directory that cannot
// be written) or put in place; a unique index keeps the first record of a
// key met twice.
void build_index(RecordFile& data, IndexFile& ix, const char* path, int key_len, int duplicates, int key_offset);

// Paths of entry e, as open_entry builds them.
std::string entry_data_path(int e);
std::string entry_index_path(int e);
