// The file catalogue: creating missing data files, rebuilding missing
// indexes, which records are indexed, and the messages when neither works.
#include "store/btree_check.h"
#include "store/catalogue.h"
#include "store/writer_lock.h"
#include "tests/store/store_fixture.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>

using namespace store_test;

namespace {

// A data file of the given record length: record 0 a header, then each
// record's first four bytes as given (zero = live) followed by its body.
void write_data(const std::string& path, int L, const std::vector<std::pair<int32_t, std::string>>& recs) {
    std::vector<uint8_t> b(size_t(L) * (recs.size() + 1), 0);
    set_le32(b, 0, -1);
    set_le32(b, 12, int32_t(recs.size() + 1));
    for (size_t r = 0; r < recs.size(); ++r) {
        set_le32(b, size_t(L) * (r + 1), recs[r].first);
        std::copy(recs[r].second.begin(), recs[r].second.end(), b.begin() + long(size_t(L) * (r + 1) + 4));
    }
    write_bytes(path, b);
}

int refuse_writing(const char* path, int flags, int mode) {
    if ((flags & O_ACCMODE) != O_RDONLY) {
        errno = EROFS;
        return -1;
    }
    return ::open(path, flags, mode);
}
int refuse_writing_at(int dir, const char* name, int flags, int mode) {
    if ((flags & O_ACCMODE) != O_RDONLY) {
        errno = EROFS;
        return -1;
    }
    return ::openat(dir, name, flags, mode);
}
// Read-only media: every open for writing fails.
void read_only_media() {
    platform::file_ops().open = refuse_writing;
    platform::file_ops().open_at = refuse_writing_at;
}

int writes_seen = 0;
long count_write(int fd, const void* buf, size_t n) {
    ++writes_seen;
    return ::write(fd, buf, n);
}
// A disk that fills after a few writes.
int writes_left = 0;
long write_until_full(int fd, const void* buf, size_t n) {
    if (--writes_left < 0) {
        errno = ENOSPC;
        return -1;
    }
    return ::write(fd, buf, n);
}

// Tbl records enough for a tree of two levels, their keys in no order: the
// code of record r is a shuffle of 0..n-1, so that the rebuild has to sort.
std::vector<std::pair<int32_t, std::string>> tbl_records(int n) {
    std::vector<int> codes(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) codes[size_t(i)] = i;
    std::shuffle(codes.begin(), codes.end(), std::mt19937(5));
    std::vector<std::pair<int32_t, std::string>> recs;
    char key[16];
    for (int c : codes) {
        std::snprintf(key, sizeof key, "901%05d", c);
        recs.emplace_back(0, std::string(key) + "text");
    }
    return recs;
}

// The (key, record) pairs an index of those records must hold, in order.
std::vector<std::pair<std::string, int32_t>> tbl_items(const std::vector<std::pair<int32_t, std::string>>& recs) {
    std::vector<std::pair<std::string, int32_t>> items;
    for (size_t r = 0; r < recs.size(); ++r)
        if (recs[r].first == 0) items.emplace_back(recs[r].second.substr(0, 8), int32_t(r + 1));
    std::sort(items.begin(), items.end());
    return items;
}

// The files of dir but the writer's lock file, which a rebuild in place
// makes and leaves (store/writer_lock.h).
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename() != "archive.lock") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The ways an index file is found unusable at start.
struct Damage {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> apply;
};
const std::vector<Damage>& damages() {
    static const size_t L = size_t(node_record_length(8));
    static const std::vector<Damage> list = {
        {"empty file", [](std::vector<uint8_t>& b) { b.clear(); }},
        {"cut to 1000 bytes", [](std::vector<uint8_t>& b) { b.resize(1000); }},
        {"cut to its header", [](std::vector<uint8_t>& b) { b.resize(L); }},
        {"root outside the file", [](std::vector<uint8_t>& b) { set_le32(b, 8, 9999); }},
        {"free list head outside the file",
         [](std::vector<uint8_t>& b) {
             set_le32(b, 0, 9999);
             set_le32(b, 4, 1);
         }},
        {"root node without items", [](std::vector<uint8_t>& b) { set_le16(b, size_t(le32(b, 8)) * L, 0); }},
        {"root node with more items than a node holds",
         [](std::vector<uint8_t>& b) { set_le16(b, size_t(le32(b, 8)) * L, 121); }},
        {"root node keys out of order",
         [](std::vector<uint8_t>& b) {
             const size_t item1 = size_t(le32(b, 8)) * L + 6;
             std::swap_ranges(b.begin() + long(item1 + 8), b.begin() + long(item1 + 16), b.begin() + long(item1 + 16 + 8));
         }},
        // What a station killed before its rebuild reached the disk left.
        {"an empty tree beside live records",
         [](std::vector<uint8_t>& b) {
             b.resize(L);
             set_le32(b, 8, 0);
         }},
    };
    return list;
}

// Shows what the program wrote to the screen on the way out, for the death
// tests' message match (standard output does not reach it otherwise).
void screen_to_stderr() { std::fputs(headless::screen_text().c_str(), stderr); }

class CatalogueTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        platform::env_set("DAT", dir_);
        platform::env_set("NDX", dir_);
    }
    void TearDown() override {
        for (int e = 0; e < CATALOGUE_ENTRIES; ++e) close_entry(e);
        StoreTest::TearDown();
    }
    bool find(int e, const std::string& key, int32_t* d = nullptr) {
        std::string buf = key;
        int32_t got = 0;
        const bool ok = find_key(entry_index_file(e), got, reinterpret_cast<uint8_t*>(buf.data()));
        if (d) *d = got;
        return ok;
    }
};

TEST_F(CatalogueTest, TableNamesTheFilesAndTheirKeys) {
    EXPECT_EQ(entry_data_path(4), dir_ + "/Tbl.dat");
    EXPECT_EQ(entry_index_path(1), dir_ + "/DocNoGrp.ndx");
    EXPECT_EQ(&entry_data_file(0), &entry_data_file(1));
    EXPECT_NE(&entry_index_file(0), &entry_index_file(1));
    EXPECT_EQ(catalogue_entry(1).key_offset, 6);
    EXPECT_EQ(catalogue_entry(3).duplicates, 1);
    EXPECT_EQ(catalogue_entry(4).key_len, 8);
}

TEST_F(CatalogueTest, MissingDataFileIsCreatedHoldingOnlyItsHeader) {
    open_entry(2);
    EXPECT_EQ(rec_count(entry_data_file(2)), 1);
    EXPECT_EQ(entry_index_file(2).live_root, 0);
    close_entry(2);
    const auto dat = read_bytes(path("DataDict.dat"));
    ASSERT_EQ(dat.size(), 73u);
    EXPECT_EQ(le32(dat, 0), -1);
    EXPECT_EQ(le32(dat, 12), 1);
    EXPECT_EQ(read_bytes(path("DataDict.ndx")).size(), size_t(node_record_length(4)));
    EXPECT_EQ(headless::screen_text().find_first_not_of(" \n"), std::string::npos); // silent
}

// An index whose items point at records the data file does not hold would
// send a look-up to a record that is not there: it is rebuilt.
TEST_F(CatalogueTest, IndexOfRecordsANewDataFileLacksIsRebuiltEmpty) {
    write_data(path("Tbl.dat"), 52, {{0, "901  001"}});
    open_entry(4);
    close_entry(4);
    std::remove(path("Tbl.dat").c_str());

    open_entry(4);
    EXPECT_FALSE(find(4, "901  001"));
    close_entry(4);
    EXPECT_EQ(DiskIndex(path("Tbl.ndx"), 8).root(), 0);
    EXPECT_EQ(read_bytes(path("Tbl.dat")).size(), 52u);
}

TEST_F(CatalogueTest, MissingIndexIsRebuiltFromLiveRecordsOnly) {
    write_data(path("Tbl.dat"), 52,
               {{0, "901  001first"},
                {7, "901  002on the free list"},
                {0x100, "901  003a marker with a high byte"},
                {0, "902  001second"},
                {0, "901  001the same key again"}}); // last, and refused by the unique index
    open_entry(4);
    EXPECT_EQ(headless::screen_text().find_first_not_of(" \n"), std::string::npos); // silent
    int32_t d = 0;
    EXPECT_TRUE(find(4, "901  001", &d));
    EXPECT_EQ(d, 1);
    EXPECT_TRUE(find(4, "902  001", &d));
    EXPECT_EQ(d, 4);
    EXPECT_FALSE(find(4, "901  002"));
    EXPECT_FALSE(find(4, "901  003"));
    close_entry(4);

    RecordFile data;
    open_file(data, path("Tbl.dat").c_str(), 52);
    const IndexCheck c = check_index_file(path("Tbl.ndx").c_str(), 8, 0, &data);
    close_file(data);
    EXPECT_TRUE(c.sound()) << (c.problems.empty() ? "" : c.problems[0]);
    EXPECT_EQ(c.keys, 2);
}

TEST_F(CatalogueTest, EachIndexTakesItsKeyAtItsOwnOffset) {
    // DocNo: key bytes 4-5; DocNoGrp: bytes 6-10, equal keys allowed.
    write_data(path("DocNo.dat"), 61, {{0, "01GRP01"}, {0, "02GRP01"}, {0, "03GRP02"}});
    open_entry(0);
    open_entry(1);
    int32_t d = 0;
    EXPECT_TRUE(find(0, "02", &d));
    EXPECT_EQ(d, 2);
    EXPECT_TRUE(find(1, "GRP01", &d));
    EXPECT_EQ(d, 1);
    EXPECT_TRUE(find(1, "GRP02", &d));
    EXPECT_EQ(d, 3);
    EXPECT_FALSE(find(1, "01GRP"));
}

TEST_F(CatalogueTest, FilesThatCannotBeHadEndTheProgramWithTheirMessage) {
    struct Case {
        const char* what;
        void (*prepare)(const std::string& dir);
        int entry;
        const char* message;
    };
    const Case cases[] = {
        {"data directory missing",
         [](const std::string& dir) { platform::env_set("DAT", dir + "/nowhere"); }, 2,
         "Error in Creating File .*/nowhere/DataDict.dat"},
        {"key longer than an index takes", [](const std::string&) {}, 5,
         "Error in Creating Index .*/TIndex.ndx"},
        {"index missing on read-only media",
         [](const std::string& dir) {
             write_data(dir + "/Tbl.dat", 52, {{0, "901  001"}});
             read_only_media();
         },
         4, "Error in Creating Index .*/Tbl.ndx: Read-only file system"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                platform::at_exit(screen_to_stderr);
                c.prepare(dir_);
                open_entry(c.entry);
                platform::exit_program(99);
            },
            ::testing::ExitedWithCode(1), c.message);
    }
}

TEST_F(CatalogueTest, ArchiveOnReadOnlyMediaIsReadAndLeftAsItWas) {
    write_data(path("Tbl.dat"), 52, {{0, "901  001"}, {0, "901  002"}});
    open_entry(4);
    close_entry(4);
    const auto dat = read_bytes(path("Tbl.dat"));
    const auto ndx = read_bytes(path("Tbl.ndx"));

    read_only_media();
    open_entry(4);
    EXPECT_TRUE(entry_data_file(4).read_only);
    EXPECT_TRUE(entry_index_file(4).read_only);
    EXPECT_TRUE(find(4, "901  002"));
    close_entry(4);
    EXPECT_EQ(read_bytes(path("Tbl.dat")), dat);
    EXPECT_EQ(read_bytes(path("Tbl.ndx")), ndx);
}

TEST_F(CatalogueTest, RebuiltIndexIsCompleteOnDiskBeforeTheEntryIsClosed) {
    const auto recs = tbl_records(500);
    write_data(path("Tbl.dat"), 52, recs);
    open_entry(4);
    // The file as a station killed right now would leave it.
    const DiskIndex disk(path("Tbl.ndx"), 8);
    std::vector<int> leaf_levels;
    EXPECT_EQ(disk.items(&leaf_levels), tbl_items(recs));
    EXPECT_GE(leaf_levels.size(), 2u);
    EXPECT_EQ(size_t(disk.saved_count()), disk.records());
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"Tbl.dat", "Tbl.ndx"})); // nothing half-made beside it
}

TEST_F(CatalogueTest, IndexThatCannotBeReadIsRebuiltInAWritableDirectory) {
    const auto recs = tbl_records(500);
    write_data(path("Tbl.dat"), 52, recs);
    open_entry(4);
    close_entry(4);
    const auto good = read_bytes(path("Tbl.ndx"));
    for (const Damage& d : damages()) {
        SCOPED_TRACE(d.what);
        auto bytes = good;
        d.apply(bytes);
        write_bytes(path("Tbl.ndx"), bytes);
        open_entry(4);
        EXPECT_EQ(headless::screen_text().find_first_not_of(" \n"), std::string::npos); // silent
        int32_t r = 0;
        EXPECT_TRUE(find(4, "90100007", &r));
        EXPECT_EQ(recs[size_t(r - 1)].second.substr(0, 8), "90100007");
        close_entry(4);
        EXPECT_EQ(DiskIndex(path("Tbl.ndx"), 8).items(), tbl_items(recs));
        EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"Tbl.dat", "Tbl.ndx"}));
    }
}

// Root is not held back by permissions: the child that tries the rebuild
// runs as nobody when the tests run as root.
void become_an_ordinary_user() {
    if (::geteuid() != 0) return;
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(97);
}

TEST_F(CatalogueTest, IndexThatCannotBeReadIsRefusedWithItsNameInADirectoryThatCannotBeWritten) {
    const auto recs = tbl_records(500);
    write_data(path("Tbl.dat"), 52, recs);
    open_entry(4);
    close_entry(4);
    const auto good = read_bytes(path("Tbl.ndx"));
    for (const Damage& d : damages()) {
        SCOPED_TRACE(d.what);
        auto bytes = good;
        d.apply(bytes);
        ::chmod(dir_.c_str(), 0700);
        write_bytes(path("Tbl.ndx"), bytes);
        ::chmod(path("Tbl.ndx").c_str(), 0644);
        ::chmod(path("Tbl.dat").c_str(), 0644);
        ::chmod(dir_.c_str(), 0555);
        EXPECT_EXIT(
            {
                become_an_ordinary_user();
                platform::at_exit(screen_to_stderr);
                open_entry(4);
                platform::exit_program(99);
            },
            ::testing::ExitedWithCode(1), "Index .*/Tbl.ndx cannot be read .* and cannot be rebuilt");
        ::chmod(dir_.c_str(), 0700);
        EXPECT_EQ(read_bytes(path("Tbl.ndx")), bytes); // left as it was found
    }
}

TEST_F(CatalogueTest, RebuildThatRunsOutOfDiskEndsWithItsMessageAndLeavesNoTemporary) {
    write_data(path("Tbl.dat"), 52, tbl_records(10000)); // 100 leaves: four batches of nodes
    const std::vector<uint8_t> damaged(100, 0x11); // what the rebuild was to replace
    write_bytes(path("Tbl.ndx"), damaged);
    EXPECT_EXIT(
        {
            headless::push_key(13);
            writes_left = 2; // the header and the first batch of nodes
            platform::file_ops().write = write_until_full;
            open_entry(4);
            platform::exit_program(99);
        },
        ::testing::ExitedWithCode(7), "error on reading file .*/Tbl.ndx.tmp-.* in put_rec");
    EXPECT_EQ(read_bytes(path("Tbl.ndx")), damaged);
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"Tbl.dat", "Tbl.ndx"}));
}

int failing_sync(int) {
    errno = EIO;
    return -1;
}
int failing_rename(int, const char*, const char*) {
    errno = EIO;
    return -1;
}

// A rebuild that cannot force its index to the disk, or cannot put it in
// place, has made nothing: the file it was to replace (or its absence)
// stays, and so does nothing else.
TEST_F(CatalogueTest, RebuildWhoseSyncOrRenameFailsLeavesTheOldFileAndNoTemporary) {
    write_data(path("Tbl.dat"), 52, tbl_records(500));
    open_entry(4);
    close_entry(4);
    auto damaged = read_bytes(path("Tbl.ndx"));
    set_le32(damaged, 8, 9999); // its root outside the file
    struct Case {
        const char* what;
        bool index_there;
        void (*inject)();
        const char* message;
    };
    const Case cases[] = {
        {"sync of a damaged index's rebuild", true,
         [] { platform::file_ops().sync = failing_sync; },
         "Index .*/Tbl.ndx cannot be read \\(.*\\) and cannot be rebuilt: Input/output error"},
        {"rename of a damaged index's rebuild", true,
         [] { platform::file_ops().rename_at = failing_rename; },
         "Index .*/Tbl.ndx cannot be read \\(.*\\) and cannot be rebuilt: Input/output error"},
        {"sync of a missing index's rebuild", false,
         [] { platform::file_ops().sync = failing_sync; },
         "Error in Creating Index .*/Tbl.ndx: Input/output error"},
        {"rename of a missing index's rebuild", false,
         [] { platform::file_ops().rename_at = failing_rename; },
         "Error in Creating Index .*/Tbl.ndx: Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(path("Tbl.ndx").c_str());
        if (c.index_there) write_bytes(path("Tbl.ndx"), damaged);
        EXPECT_EXIT(
            {
                platform::at_exit(screen_to_stderr);
                c.inject();
                open_entry(4);
                platform::exit_program(99);
            },
            ::testing::ExitedWithCode(1), c.message);
        if (c.index_there) {
            EXPECT_EQ(read_bytes(path("Tbl.ndx")), damaged);
            EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"Tbl.dat", "Tbl.ndx"}));
        } else {
            EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"Tbl.dat"}));
        }
    }
}

TEST_F(CatalogueTest, EntryOpenedAndClosedWithoutChangesLeavesItsFilesUntouched) {
    write_data(path("Tbl.dat"), 52, tbl_records(300));
    open_entry(4);
    close_entry(4);
    const auto dat = read_bytes(path("Tbl.dat"));
    const auto ndx = read_bytes(path("Tbl.ndx"));
    const struct timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path("Tbl.dat").c_str(), old_times, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, path("Tbl.ndx").c_str(), old_times, 0), 0);

    writes_seen = 0;
    platform::file_ops().write = count_write;
    open_entry(4);
    EXPECT_TRUE(find(4, "90100042"));
    close_entry(4);
    EXPECT_EQ(writes_seen, 0);
    EXPECT_EQ(read_bytes(path("Tbl.dat")), dat);
    EXPECT_EQ(read_bytes(path("Tbl.ndx")), ndx);
    for (const char* name : {"Tbl.dat", "Tbl.ndx"}) {
        struct stat st {};
        ASSERT_EQ(::stat(path(name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec, 1000000000) << name;
    }
}

TEST_F(CatalogueTest, BuildOfADataFileWithoutLiveRecordsGivesAnEmptyIndex) {
    write_data(path("d.dat"), 29, {{3, "x"}, {-1, "y"}});
    RecordFile data;
    open_file(data, path("d.dat").c_str(), 29);
    IndexFile ix;
    build_index(data, ix, path("d.ndx").c_str(), 4, 1, 0);
    EXPECT_TRUE(op_ok);
    EXPECT_EQ(ix.live_root, 0);
    close_index(ix);
    close_file(data);
    EXPECT_EQ(DiskIndex(path("d.ndx"), 4).root(), 0);
}

// Links where the catalogue's files are expected. Nothing is ever made or
// written through one: a link that leads nowhere in place of a missing
// data file is refused by name; a data file reached by a link is only
// read; a link in place of a missing or unreadable index is replaced, as
// the link, by the rebuilt index.
TEST_F(CatalogueTest, NoFileIsMadeOrWrittenThroughALinkAtACatalogueName) {
    const std::string outside = dir_ + "/outside";
    std::filesystem::create_directory(outside);

    std::filesystem::create_symlink(outside + "/planted", path("INDEXDUP.dat"));
    EXPECT_EXIT(
        {
            platform::at_exit(screen_to_stderr);
            open_entry(INDEXDUP_ENTRY);
            platform::exit_program(99);
        },
        ::testing::ExitedWithCode(1), "Error in Creating File .*/INDEXDUP.dat: it is a symbolic");
    EXPECT_TRUE(names_in(outside).empty());

    // The data file by a link: read; the index by a link: replaced.
    write_data(outside + "/real-Tbl.dat", 52, tbl_records(50));
    const auto data_before = read_bytes(outside + "/real-Tbl.dat");
    write_bytes(outside + "/real-Tbl.ndx", std::vector<uint8_t>(100, 0x11));
    std::filesystem::create_symlink(outside + "/real-Tbl.dat", path("Tbl.dat"));
    std::filesystem::create_symlink(outside + "/real-Tbl.ndx", path("Tbl.ndx"));
    open_entry(TBL_ENTRY);
    EXPECT_TRUE(entry_data_file(TBL_ENTRY).read_only);
    EXPECT_TRUE(find(TBL_ENTRY, "90100007"));
    close_entry(TBL_ENTRY);
    EXPECT_EQ(read_bytes(outside + "/real-Tbl.dat"), data_before);
    EXPECT_EQ(read_bytes(outside + "/real-Tbl.ndx"), std::vector<uint8_t>(100, 0x11));
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path("Tbl.ndx"))));
    EXPECT_EQ(names_in(outside), (std::vector<std::string>{"real-Tbl.dat", "real-Tbl.ndx"}));
}

} // namespace

// ------------------------------------------- an index against its data file

namespace {

// Tbl records with the keys "903" and five digits from first on.
std::vector<std::pair<int32_t, std::string>> more_tbl_records(int first, int n) {
    std::vector<std::pair<int32_t, std::string>> recs;
    char key[16];
    for (int i = first; i < first + n; ++i) {
        std::snprintf(key, sizeof key, "903%05d", i);
        recs.emplace_back(0, std::string(key) + "added");
    }
    return recs;
}

// What a writer that follows the archive's order does: the data file
// written anew with the records (as appending would leave it), then a new
// copy of the index renamed over the old one.
void replace_index_as_a_writer_does(const std::string& dir,
                                    const std::vector<std::pair<int32_t, std::string>>& recs) {
    write_data(dir + "/Tbl.dat.new", 52, recs);
    RecordFile data;
    open_file(data, (dir + "/Tbl.dat.new").c_str(), 52);
    ASSERT_TRUE(op_ok);
    IndexFile ix;
    build_index(data, ix, (dir + "/Tbl.ndx.new").c_str(), 8, 0, 0);
    ASSERT_TRUE(op_ok);
    close_index(ix);
    data.read_only = true;
    close_file(data);
    std::remove((dir + "/Tbl.dat.new").c_str());
    ASSERT_EQ(::rename((dir + "/Tbl.ndx.new").c_str(), (dir + "/Tbl.ndx").c_str()), 0);
}

// Appends records to a data file in place, as a writer does.
void append_data(const std::string& path, int L,
                 const std::vector<std::pair<int32_t, std::string>>& recs) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    for (const auto& [marker, body] : recs) {
        std::vector<uint8_t> r(size_t(L), 0);
        set_le32(r, 0, marker);
        std::copy(body.begin(), body.end(), r.begin() + 4);
        out.write(reinterpret_cast<const char*>(r.data()), L);
    }
}

} // namespace

// An index the data file has outgrown, or one that still holds a record
// since freed, is stale: it is built again from the data file.
TEST_F(CatalogueTest, IndexThatLacksRecordsOfItsDataFileIsRebuiltWhereTheArchiveMayBeWritten) {
    struct Case {
        const char* what;
        std::function<void(std::vector<std::pair<int32_t, std::string>>&)> change;
    };
    const Case cases[] = {
        {"records appended after the index was made",
         [](auto& recs) {
             const auto more = more_tbl_records(0, 130);
             recs.insert(recs.end(), more.begin(), more.end());
         }},
        {"a record freed that the index still holds", [](auto& recs) { recs[41].first = -1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto recs = tbl_records(400);
        write_data(path("Tbl.dat"), 52, recs);
        std::remove(path("Tbl.ndx").c_str());
        open_entry(4);
        close_entry(4);
        c.change(recs);
        write_data(path("Tbl.dat"), 52, recs);
        open_entry(4);
        close_entry(4);
        EXPECT_EQ(DiskIndex(path("Tbl.ndx"), 8).items(), tbl_items(recs));
        EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"Tbl.dat", "Tbl.ndx"}));
    }
}

// Where the station may not rebuild the archive's index (a directory it
// cannot write, or a writer at work that holds the archive's lock), it
// builds one for itself in its work directory, uses it, and says so on
// standard error once the run is over; the archive stays as it was.
TEST_F(CatalogueTest, StaleIndexThatCannotBeRebuiltInPlaceIsBuiltInTheWorkDirectory) {
    auto recs = tbl_records(400);
    write_data(path("Tbl.dat"), 52, recs);
    open_entry(4);
    close_entry(4);
    append_data(path("Tbl.dat"), 52, more_tbl_records(0, 13));
    const auto stale = read_bytes(path("Tbl.ndx"));
    ::chmod(path("Tbl.ndx").c_str(), 0644);
    ::chmod(path("Tbl.dat").c_str(), 0644);
    struct Case {
        const char* what;
        bool read_only;
    };
    for (const Case& c :
         {Case{"a directory the station cannot write", true}, Case{"a writer at work", false}}) {
        SCOPED_TRACE(c.what);
        WriterLock writer;
        if (!c.read_only) {
            ASSERT_EQ(take_writer_lock(dir_, false, writer), platform::LockOutcome::taken);
        }
        ::chmod(dir_.c_str(), c.read_only ? 0555 : 0777);
        EXPECT_EXIT(
            {
                if (c.read_only) become_an_ordinary_user();
                std::string why;
                if (platform::make_work_dir(&why).empty()) _exit(90);
                open_entry(4);
                std::string key = "90300012";
                int32_t d = 0;
                if (!find_key(entry_index_file(4), d, reinterpret_cast<uint8_t*>(key.data())) ||
                    d != 413)
                    _exit(91);
                const std::string own = platform::work_dir() + "/Tbl.ndx";
                if (!platform::file_exists(own)) _exit(92);
                close_entry(4);
                if (platform::file_exists(own)) _exit(93);
                platform::exit_program(0);
            },
            ::testing::ExitedWithCode(0),
            "station: .*/Tbl.ndx: 13 live records of Tbl.dat are missing from it; this run used an "
            "index it built for itself");
        ::chmod(dir_.c_str(), 0700);
        release_writer_lock(writer);
        EXPECT_EQ(read_bytes(path("Tbl.ndx")), stale);
    }
}

// The station's safe points: what a writer appended or put in place since
// the entry was opened is found after follow_archive, never before; and
// nothing of the archive is written for it.
TEST_F(CatalogueTest, IndexReplacedAndDataAppendedUnderAnOpenEntryAreFollowedAtTheNextSafePoint) {
    auto recs = tbl_records(400);
    write_data(path("Tbl.dat"), 52, recs);
    open_entry(4);
    ASSERT_TRUE(find(4, "90100007"));

    const auto more = more_tbl_records(0, 300); // the tree grows a level of nodes
    append_data(path("Tbl.dat"), 52, more);
    follow_archive(); // the data file grew; its index is still the old one
    EXPECT_EQ(rec_count(entry_data_file(4)), 701);
    EXPECT_FALSE(find(4, "90300299"));

    recs.insert(recs.end(), more.begin(), more.end());
    replace_index_as_a_writer_does(dir_, recs);
    EXPECT_FALSE(find(4, "90300299")) << "the open index is the old copy until the safe point";
    writes_seen = 0;
    platform::file_ops().write = count_write;
    follow_archive();
    int32_t d = 0;
    EXPECT_TRUE(find(4, "90300299", &d));
    EXPECT_EQ(d, 700);
    EXPECT_TRUE(find(4, "90100007"));
    follow_archive(); // nothing changed since: nothing opened again
    EXPECT_TRUE(find(4, "90300000", &d));
    EXPECT_EQ(d, 401);
    close_entry(4);
    EXPECT_EQ(writes_seen, 0);
}

// The index a station built for itself gives way to the archive's once a
// writer has put a sound one in place.
TEST_F(CatalogueTest, OwnIndexGivesWayToTheArchivesOnceASoundOneIsInPlace) {
    auto recs = tbl_records(400);
    write_data(path("Tbl.dat"), 52, recs);
    open_entry(4);
    close_entry(4);
    const auto more = more_tbl_records(0, 13);
    append_data(path("Tbl.dat"), 52, more);
    recs.insert(recs.end(), more.begin(), more.end());

    std::string why;
    ASSERT_FALSE(platform::make_work_dir(&why).empty()) << why;
    const std::string own = platform::work_dir() + "/Tbl.ndx";
    WriterLock writer;
    ASSERT_EQ(take_writer_lock(dir_, false, writer), platform::LockOutcome::taken);
    open_entry(4);
    EXPECT_TRUE(platform::file_exists(own));
    EXPECT_TRUE(find(4, "90300012"));

    replace_index_as_a_writer_does(dir_, recs);
    release_writer_lock(writer);
    follow_archive();
    EXPECT_FALSE(platform::file_exists(own));
    int32_t d = 0;
    EXPECT_TRUE(find(4, "90300012", &d));
    EXPECT_EQ(d, 413);
    close_entry(4);
    platform::remove_work_dir();
}
