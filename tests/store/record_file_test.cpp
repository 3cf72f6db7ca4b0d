// Record files: header, free list, counting, the fatal I/O paths, and the
// failed reads that a program which can go on hands to its handler.
#include "tests/store/store_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <regex>
#include <string>

using namespace store_test;

namespace {

constexpr int L = 29;

// Seam doubles: fail the n-th call of one kind, pass the rest through.
int calls_left = 0;
long short_read_at(int fd, void* buf, size_t n, int64_t offset) {
    if (--calls_left == 0) return static_cast<long>(n / 2);
    return ::pread(fd, buf, n, offset);
}
// A positioned read that fails with errno `read_at_error`.
int read_at_error = 0;
long failing_read_at(int fd, void* buf, size_t n, int64_t offset) {
    if (--calls_left == 0) {
        errno = read_at_error;
        return -1;
    }
    return ::pread(fd, buf, n, offset);
}
long short_write(int fd, const void* buf, size_t n) {
    if (--calls_left == 0) return static_cast<long>(n) - 1;
    return ::write(fd, buf, n);
}
int64_t failing_seek(int fd, int64_t offset, int whence) {
    if (whence == SEEK_SET && --calls_left == 0) return -1;
    return ::lseek(fd, offset, whence);
}
int failing_close(int fd) {
    ::close(fd);
    return -1;
}
int refuse_writing(const char* path, int flags, int mode) {
    if ((flags & O_ACCMODE) != O_RDONLY) {
        errno = EROFS;
        return -1;
    }
    return ::open(path, flags, mode);
}
int writes_seen = 0;
long count_write(int fd, const void* buf, size_t n) {
    ++writes_seen;
    return ::write(fd, buf, n);
}

std::vector<uint8_t> data_file(int records, int32_t free_head, int32_t free_count) {
    std::vector<uint8_t> b(size_t(records) * L, 0);
    set_le32(b, 0, free_head);
    set_le32(b, 4, free_count);
    set_le32(b, 12, records);
    return b;
}

class RecordFileTest : public StoreTest {};

TEST_F(RecordFileTest, NewFileHoldsOnlyItsHeader) {
    RecordFile f;
    create_file(f, path("a.dat").c_str(), L);
    ASSERT_TRUE(op_ok);
    EXPECT_EQ(rec_count(f), 1);
    close_file(f);

    const auto bytes = read_bytes(path("a.dat"));
    ASSERT_EQ(bytes.size(), size_t(L));
    EXPECT_EQ(le32(bytes, 0), -1);
    EXPECT_EQ(le32(bytes, 4), 0);
    EXPECT_EQ(le32(bytes, 8), 0);
    EXPECT_EQ(le32(bytes, 12), 1);

    open_file(f, path("a.dat").c_str(), L);
    ASSERT_TRUE(op_ok);
    EXPECT_EQ(rec_count(f), 1);
    EXPECT_EQ(new_rec(f), 1);
    EXPECT_EQ(new_rec(f), 2);
    close_file(f);
}

TEST_F(RecordFileTest, FreeListLeftByAnotherProgramIsTakenFirst) {
    auto b = data_file(10, 9, 2);
    set_le32(b, 9 * L, 5);
    set_le32(b, 5 * L, -1);
    write_bytes(path("f.dat"), b);

    RecordFile f;
    open_file(f, path("f.dat").c_str(), L);
    ASSERT_TRUE(op_ok);
    EXPECT_EQ(new_rec(f), 9);
    EXPECT_EQ(f.free_count, 1);
    EXPECT_EQ(new_rec(f), 5);
    EXPECT_EQ(f.free_count, 0);
    EXPECT_EQ(f.free_head, -1);
    EXPECT_EQ(new_rec(f), 10);
    EXPECT_EQ(new_rec(f), 11);
    close_file(f);
}

TEST_F(RecordFileTest, HeaderRecordIsNeverHandedOutAsFree) {
    // A zeroed header (head 0) or a list whose count ran out means no list.
    for (auto [head, count] : {std::pair{0, 3}, std::pair{4, 0}, std::pair{-7, 1}}) {
        write_bytes(path("z.dat"), data_file(6, head, count));
        RecordFile f;
        open_file(f, path("z.dat").c_str(), L);
        ASSERT_TRUE(op_ok);
        EXPECT_EQ(new_rec(f), 6) << "head " << head << " count " << count;
        close_file(f);
    }
}

TEST_F(RecordFileTest, OnlyWholeRecordsAreCounted) {
    auto b = data_file(3, -1, 0);
    b.resize(b.size() + 7, 0xAA);
    write_bytes(path("p.dat"), b);
    RecordFile f;
    open_file(f, path("p.dat").c_str(), L);
    ASSERT_TRUE(op_ok);
    EXPECT_EQ(rec_count(f), 3);
    EXPECT_EQ(file_rec_count(f), 3);
    close_file(f);
}

TEST_F(RecordFileTest, CloseRewritesTheHeaderAndKeepsTheFiller) {
    auto b = data_file(4, -1, 0);
    for (int i = 16; i < L; ++i) b[size_t(i)] = static_cast<uint8_t>(0x40 + i);
    write_bytes(path("k.dat"), b);

    RecordFile f;
    open_file(f, path("k.dat").c_str(), L);
    ASSERT_TRUE(op_ok);
    uint8_t rec[L];
    std::memset(rec, 0, sizeof rec);
    std::memcpy(rec + 4, "record four", 11);
    put_rec(f, new_rec(f), rec);
    std::memset(shared_record_buffer(), 0xEE, SHARED_BUFFER_BYTES); // whatever the layer left there
    close_file(f);

    const auto after = read_bytes(path("k.dat"));
    ASSERT_EQ(after.size(), size_t(5 * L));
    EXPECT_EQ(le32(after, 12), 5);
    EXPECT_TRUE(std::equal(b.begin() + 16, b.begin() + L, after.begin() + 16));
    EXPECT_EQ(std::string(after.begin() + 4 * L + 4, after.begin() + 4 * L + 15), "record four");
}

int64_t mtime_of(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? int64_t(st.st_mtim.tv_sec) : -1;
}

// The archive is shared: a run that changed nothing must leave its files as
// they were, times included; a run that did change one says so in its header.
TEST_F(RecordFileTest, CloseWritesTheHeaderOnlyWhenItChanged) {
    struct Case {
        const char* what;
        int32_t free_head, saved_count; // as another program left them
        std::function<void(RecordFile&)> use;
        bool written;
        int32_t want_free_head, want_saved_count;
    };
    const std::vector<Case> cases = {
        {"opened and closed", 3, 4, [](RecordFile&) {}, false, 0, 0},
        {"records read", 3, 4,
         [](RecordFile& f) {
             uint8_t rec[L];
             for (int32_t r = 1; r < 4; ++r) get_rec(f, r, rec);
         },
         false, 0, 0},
        // Putting right another program's count is not this run's business.
        {"a stale count read and left", 3, 2, [](RecordFile&) {}, false, 0, 0},
        {"a record of the free list taken", 3, 4, [](RecordFile& f) { EXPECT_EQ(new_rec(f), 3); }, true, -1, 4},
        {"a record appended", -1, 4,
         [](RecordFile& f) {
             uint8_t rec[L] = {};
             put_rec(f, new_rec(f), rec);
         },
         true, -1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto b = data_file(4, c.free_head, c.free_head > 0 ? 1 : 0);
        set_le32(b, 3 * L, -1);
        set_le32(b, 12, c.saved_count);
        write_bytes(path("h.dat"), b);
        const struct timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path("h.dat").c_str(), old_times, 0), 0);
        platform::file_ops().write = count_write;
        writes_seen = 0;

        RecordFile f;
        open_file(f, path("h.dat").c_str(), L);
        ASSERT_TRUE(op_ok);
        c.use(f);
        close_file(f);
        platform::reset_file_ops();
        const auto after = read_bytes(path("h.dat"));
        if (!c.written) {
            EXPECT_EQ(writes_seen, 0);
            EXPECT_EQ(after, b);
            EXPECT_EQ(mtime_of(path("h.dat")), 1000000000);
        } else {
            EXPECT_EQ(le32(after, 0), c.want_free_head);
            EXPECT_EQ(le32(after, 12), c.want_saved_count);
        }
    }
}

TEST_F(RecordFileTest, FileOnReadOnlyMediaOpensAndCloseWritesNothing) {
    const auto b = data_file(4, -1, 0);
    write_bytes(path("ro.dat"), b);
    platform::file_ops().open = refuse_writing;
    platform::file_ops().write = count_write;
    writes_seen = 0;

    RecordFile f;
    open_file(f, path("ro.dat").c_str(), L);
    ASSERT_TRUE(op_ok);
    EXPECT_TRUE(f.read_only);
    uint8_t rec[L];
    get_rec(f, 3, rec);
    new_rec(f);
    close_file(f);
    EXPECT_EQ(writes_seen, 0);
    EXPECT_EQ(read_bytes(path("ro.dat")), b);
}

TEST_F(RecordFileTest, CreateOrOpenThatFailsLeavesTheFileAlone) {
    RecordFile f;
    f.next_rec = 42;
    open_file(f, path("missing.dat").c_str(), L);
    EXPECT_FALSE(op_ok);
    create_file(f, path("no/such/dir/x.dat").c_str(), L);
    EXPECT_FALSE(op_ok);
    EXPECT_EQ(f.handle, -1);
    EXPECT_EQ(f.next_rec, 42);
}

// The operator's key press is part of every fatal path.
void key_must_be_taken() {
    if (headless::keys_left() != 0) _exit(98);
}

// Every fatal path: its message on standard error and its exit status.
struct FatalCase {
    const char* what;
    std::function<void(RecordFile&, const std::string&)> act;
    int status;
    const char* message;
};

TEST_F(RecordFileTest, IoFailuresEndTheProgramWithTheirMessage) {
    const std::vector<FatalCase> cases = {
        {"record beyond the end",
         [](RecordFile& f, const std::string& p) {
             open_file(f, p.c_str(), L);
             uint8_t rec[L];
             get_rec(f, 7, rec);
         },
         7, "error on reading file .*f.dat rec 7 in get_rec"},
        {"file of length 0",
         [this](RecordFile& f, const std::string&) {
             write_bytes(path("empty.dat"), {});
             open_file(f, path("empty.dat").c_str(), L);
         },
         7, "error on reading file .*empty.dat rec 0 in get_rec"},
        {"short read",
         [](RecordFile& f, const std::string& p) {
             open_file(f, p.c_str(), L);
             calls_left = 1;
             platform::file_ops().read_at = short_read_at;
             uint8_t rec[L];
             get_rec(f, 2, rec);
         },
         7, "error on reading file .*f.dat rec 2 in get_rec"},
        {"failed read",
         [](RecordFile& f, const std::string& p) {
             open_file(f, p.c_str(), L);
             calls_left = 1;
             read_at_error = EIO;
             platform::file_ops().read_at = failing_read_at;
             uint8_t rec[L];
             get_rec(f, 2, rec);
         },
         7, "error on reading file .*f.dat rec 2 in get_rec"},
        // Reads carry their offset: one the file cannot be positioned at is
        // the seek that failed.
        {"offset that cannot be reached in get_rec",
         [](RecordFile& f, const std::string& p) {
             open_file(f, p.c_str(), L);
             calls_left = 1;
             read_at_error = ESPIPE;
             platform::file_ops().read_at = failing_read_at;
             uint8_t rec[L];
             get_rec(f, 3, rec);
         },
         7, "error on seek file .*f.dat rec 3 in get_rec"},
        {"failed read of a block of records",
         [](RecordFile& f, const std::string& p) {
             open_file(f, p.c_str(), L);
             calls_left = 1;
             read_at_error = EIO;
             platform::file_ops().read_at = failing_read_at;
             uint8_t recs[3 * L];
             get_recs(f, 1, 3, recs);
         },
         7, "error on reading file .*f.dat rec 1 in get_rec"},
        {"failed seek in put_rec",
         [](RecordFile& f, const std::string& p) {
             open_file(f, p.c_str(), L);
             calls_left = 1;
             platform::file_ops().seek = failing_seek;
             uint8_t rec[L] = {};
             put_rec(f, 1, rec);
         },
         7, "error on seek file .*f.dat rec 1 in put_rec"},
        {"short write",
         [](RecordFile& f, const std::string& p) {
             open_file(f, p.c_str(), L);
             calls_left = 1;
             platform::file_ops().write = short_write;
             uint8_t rec[L] = {};
             put_rec(f, 2, rec);
         },
         7, "error on reading file .*f.dat rec 2 in put_rec"},
        {"negative record number",
         [](RecordFile& f, const std::string& p) {
             open_file(f, p.c_str(), L);
             uint8_t rec[L];
             get_rec(f, -3, rec);
         },
         7, "error on seek file .*f.dat rec -3 in get_rec"},
        {"failed close",
         [](RecordFile& f, const std::string& p) {
             open_file(f, p.c_str(), L);
             platform::file_ops().close = failing_close;
             close_file(f);
         },
         7, "error on close .*f.dat in close_file"},
        {"open before init_index",
         [](RecordFile& f, const std::string& p) {
             done_index();
             open_file(f, p.c_str(), L);
         },
         255, "BTREE : Not Initialized. \\(init_index\\)."},
        {"create after init_index found no memory",
         [](RecordFile& f, const std::string& p) {
             done_index();
             platform::set_heap_limit(1);
             init_index();
             create_file(f, (p + ".new").c_str(), L);
         },
         255, "BTREE : Not Initialized. \\(init_index\\)."},
    };
    write_bytes(path("f.dat"), data_file(4, -1, 0));
    for (const FatalCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                headless::push_key(13);
                platform::at_exit(key_must_be_taken);
                RecordFile f;
                c.act(f, path("f.dat"));
                platform::exit_program(99);
            },
            ::testing::ExitedWithCode(c.status), c.message);
    }
}

// What the handler of the test throws: the message it was given.
struct ReadGivenUp {
    std::string message;
};

// The handler set for one test, and gone after it whatever happened.
struct HandlerSet {
    HandlerSet() {
        set_read_failure_handler([](const char* m) { throw ReadGivenUp{m}; });
    }
    ~HandlerSet() { set_read_failure_handler(nullptr); }
};

TEST_F(RecordFileTest, AFailedReadGoesToTheHandlerAndTheFileStaysUsable) {
    const std::vector<FatalCase> reads = {
        {"record beyond the end",
         [](RecordFile& f, const std::string&) {
             uint8_t rec[L];
             get_rec(f, 7, rec);
         },
         0, "error on reading file .*f.dat rec 7 in get_rec"},
        {"failed read of a block of records",
         [](RecordFile& f, const std::string&) {
             calls_left = 1;
             read_at_error = EIO;
             platform::file_ops().read_at = failing_read_at;
             uint8_t recs[3 * L];
             get_recs(f, 1, 3, recs);
         },
         0, "error on reading file .*f.dat rec 1 in get_rec"},
        {"negative record number",
         [](RecordFile& f, const std::string&) {
             uint8_t rec[L];
             get_rec(f, -3, rec);
         },
         0, "error on seek file .*f.dat rec -3 in get_rec"},
    };
    write_bytes(path("f.dat"), data_file(4, -1, 0));
    const HandlerSet handler;
    RecordFile f;
    open_file(f, path("f.dat").c_str(), L);
    ASSERT_TRUE(op_ok);
    for (const FatalCase& c : reads) {
        SCOPED_TRACE(c.what);
        std::string given;
        try {
            c.act(f, path("f.dat"));
        } catch (const ReadGivenUp& g) {
            given = g.message;
        }
        platform::reset_file_ops();
        EXPECT_TRUE(std::regex_search(given, std::regex(c.message))) << given;
        // The run goes on: the next read of a record that is there works.
        uint8_t rec[L];
        get_rec(f, 3, rec);
    }
    close_file(f);
}

TEST_F(RecordFileTest, WritesAndClosesStayFatalWithAHandlerSet) {
    write_bytes(path("f.dat"), data_file(4, -1, 0));
    EXPECT_EXIT(
        {
            const HandlerSet handler;
            headless::push_key(13);
            RecordFile f;
            open_file(f, path("f.dat").c_str(), L);
            calls_left = 1;
            platform::file_ops().write = short_write;
            uint8_t rec[L] = {};
            put_rec(f, 2, rec);
            platform::exit_program(99);
        },
        ::testing::ExitedWithCode(7), "error on reading file .*f.dat rec 2 in put_rec");
    EXPECT_EXIT(
        {
            const HandlerSet handler;
            headless::push_key(13);
            RecordFile f;
            open_file(f, path("f.dat").c_str(), L);
            platform::file_ops().close = failing_close;
            close_file(f);
            platform::exit_program(99);
        },
        ::testing::ExitedWithCode(7), "error on close .*f.dat in close_file");
}

} // namespace
