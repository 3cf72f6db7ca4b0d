// Reading a document's packed record through the address table.
#include "archive/packed_record.h"
#include "archive/scramble.h"

#include "platform/headless/headless.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class ReadPackedRecord : public ::testing::Test {
  protected:
    fs::path dir;
    std::vector<uint8_t> data; // unscrambled; written scrambled
    std::vector<int32_t> rba;

    void SetUp() override {
        headless::install();
        dir = fs::temp_directory_path() / ("rpr-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    void add(int32_t number, const std::string& items, int32_t claimed_length = -1) {
        char head[24];
        int32_t length = static_cast<int32_t>(23 + items.size());
        std::snprintf(head, sizeof head, "\x01%06d%05d1001", number, claimed_length < 0 ? length : claimed_length);
        if (static_cast<size_t>(number) >= rba.size()) rba.resize(static_cast<size_t>(number) + 1, -1);
        rba[static_cast<size_t>(number)] = static_cast<int32_t>(data.size());
        data.insert(data.end(), head, head + 16);
        data.insert(data.end(), 7, 0x20);
        data.insert(data.end(), items.begin(), items.end());
    }

    // Writes both files and reads document n with a buffer of capacity.
    int32_t read(int32_t n, std::vector<uint8_t>& packed, std::vector<uint8_t>& doc, int32_t capacity = PACKED_BYTES) {
        std::vector<uint8_t> scrambled = data;
        descramble_block(scrambled.data(), scrambled.size());
        std::FILE* f = std::fopen((dir / "VELOR.OVR").c_str(), "wb");
        std::fwrite(scrambled.data(), 1, scrambled.size(), f);
        std::fclose(f);
        f = std::fopen((dir / "RBA.dat").c_str(), "wb");
        for (int32_t a : rba) {
            uint8_t b[4] = {uint8_t(a), uint8_t(a >> 8), uint8_t(a >> 16), uint8_t(a >> 24)};
            std::fwrite(b, 1, 4, f);
        }
        std::fclose(f);
        int handle = platform::file_open((dir / "RBA.dat").string(), platform::OPEN_READ);
        std::FILE* stream = std::fopen((dir / "VELOR.OVR").c_str(), "rb");
        int32_t got = read_packed_record(handle, stream, packed.data(), doc.data(), n, capacity);
        std::fclose(stream);
        platform::file_close(handle);
        return got;
    }
};

TEST_F(ReadPackedRecord, ReadsAndUnscramblesTheRecordOfANumber) {
    add(1, std::string("\x02\x11" "abc\n"));
    add(3, std::string("\x02\x11" "defgh\n"));
    std::vector<uint8_t> packed(PACKED_BYTES, 0), doc(DOCUMENT_BYTES, 'x');
    ASSERT_EQ(read(3, packed, doc), 23 + 8);
    EXPECT_EQ(std::string(packed.begin(), packed.begin() + 7), "\x01" "000003");
    EXPECT_EQ(std::string(packed.begin() + 23, packed.begin() + 31), "\x02\x11" "defgh\n");
    EXPECT_EQ(doc, std::vector<uint8_t>(DOCUMENT_BYTES, ' '));
}

TEST_F(ReadPackedRecord, DocumentsWithoutARecordReadNothing) {
    add(1, "\n");
    add(2, std::string(100, 'a') + "\n");           // longer than a small buffer
    add(4, "\n", 99999);                             // length beyond the end of the file
    add(5, "\n", 5);                                 // shorter than a record
    rba.resize(8, -1);
    rba[6] = 1 << 30;                                // address beyond the end of the file
    add(7, "\n");
    data[static_cast<size_t>(rba[7]) + 9] = 'x';     // length not five digits
    struct Case {
        const char* name;
        int32_t number;
        int32_t capacity;
    } cases[] = {{"address -1", 3, PACKED_BYTES},         {"record longer than the buffer", 2, 64},
                 {"length past the end of the file", 4, PACKED_BYTES}, {"length below a record", 5, PACKED_BYTES},
                 {"address past the end of the file", 6, PACKED_BYTES}, {"length not digits", 7, PACKED_BYTES},
                 {"number beyond the address table", 8, PACKED_BYTES}, {"negative number", -1, PACKED_BYTES}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> packed(PACKED_BYTES, 0x55), doc(DOCUMENT_BYTES, 'x');
        EXPECT_EQ(read(c.number, packed, doc, c.capacity), 0);
        EXPECT_EQ(doc, std::vector<uint8_t>(DOCUMENT_BYTES, ' '));
    }
    std::vector<uint8_t> packed(PACKED_BYTES), doc(DOCUMENT_BYTES);
    EXPECT_EQ(read(1, packed, doc), 24);
}

// The table's reads as the seam gives them: the first read of the table
// comes torn, its last entry still "no record" as though the writer's
// batch were only partly there. Owned by the one test that installs it.
platform::FileOps g_real_ops{};
int g_table_reads = 0;

long torn_first_read(int fd, void* buf, size_t n) {
    const long got = g_real_ops.read(fd, buf, n);
    if (++g_table_reads == 1 && got >= 16) std::memset(static_cast<uint8_t*>(buf) + 12, 0xFF, 4);
    return got;
}

// A table written to a moment ago may be read while a batch of addresses
// is being written: it is read again until two reads agree. Its time of
// last write is set ahead of the clock, which counts as a moment ago too,
// so that how long the test takes to get there does not matter.
TEST_F(ReadPackedRecord, AnAddressTableWrittenAMomentAgoIsReadUntilTwoReadsAgree) {
    const std::string path = (dir / "RBA.dat").string();
    const uint8_t table[16] = {100,  0, 0, 0, 200,  0, 0, 0,
                               0x2C, 1, 0, 0, 0x90, 1, 0, 0}; // 100 200 300 400
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_EQ(std::fwrite(table, 1, sizeof table, f), sizeof table);
    std::fclose(f);
    struct timespec times[2] = {{0, UTIME_OMIT}, {0, 0}};
    ::clock_gettime(CLOCK_REALTIME, &times[1]);
    times[1].tv_sec += 30;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    g_real_ops = platform::file_ops();
    g_table_reads = 0;
    platform::file_ops().read = torn_first_read;
    AddressTable t;
    const bool ok = read_address_table(path, t);
    platform::file_ops() = g_real_ops;

    ASSERT_TRUE(ok);
    ASSERT_EQ(t.count, 4);
    EXPECT_EQ(std::vector<int32_t>(t.entries.get(), t.entries.get() + 4),
              (std::vector<int32_t>{100, 200, 300, 400}));
    EXPECT_GE(g_table_reads, 3) << "the torn read, then two that agree";
}

} // namespace
