// The store at its bounds and in sequence: an index rebuilt whole is on the
// disk, its directory too, before the rebuild reports success; a rebuilt
// index takes insertions afterwards, across runs; and records reach up to
// the last byte a signed 32-bit offset names (2^31 - 1) and never past it.
// Indexes are read back with the tests' own reader of the file layout.
#include "store/catalogue.h"
#include "tests/platform/seam_log.h"
#include "tests/store/store_fixture.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>

#include <fcntl.h>
#include <unistd.h>

using namespace store_test;

namespace {

constexpr int REC = 29; // a data record: 4 zero bytes (live), the key at 4

class StoreBounds : public StoreTest {
  protected:
    // A data file of live records whose 4-byte keys are given.
    void make_data(const std::string& name, const std::vector<uint32_t>& keys) {
        RecordFile f;
        create_file(f, path(name).c_str(), REC);
        ASSERT_TRUE(op_ok);
        for (uint32_t k : keys) {
            uint8_t r[REC] = {};
            for (int i = 0; i < 4; ++i)
                r[4 + i] = uint8_t(k >> (24 - 8 * i)); // high byte first: key order
            put_rec(f, new_rec(f), r);
        }
        close_file(f);
    }
    static std::string key_of(uint32_t k) {
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i) s[size_t(i)] = char(k >> (24 - 8 * i));
        return s;
    }
};

TEST_F(StoreBounds, ARebuiltIndexIsOnTheDiskWithItsDirectoryBeforeTheRebuildSucceeds) {
    std::vector<uint32_t> keys;
    for (uint32_t i = 0; i < 3000; ++i) keys.push_back(i * 2654435761u);
    make_data("d.dat", keys);
    RecordFile data;
    open_file(data, path("d.dat").c_str(), REC);
    IndexFile ix;
    const std::string final_path = std::filesystem::canonical(dir_).string() + "/d.ndx";
    {
        seam_log::SeamLog log;
        build_index(data, ix, path("d.ndx").c_str(), 4, 0, 0);
        ASSERT_TRUE(op_ok);
        EXPECT_EQ(seam_log::durable_order(log, final_path), "");
        EXPECT_EQ(log.count(seam_log::Call::rename), 1);
    }
    close_index(ix);
    close_file(data);
    EXPECT_EQ(DiskIndex(path("d.ndx"), 4).items().size(), 3000u);
}

TEST_F(StoreBounds, ARebuiltIndexTakesInsertionsAfterwardsAndAcrossRuns) {
    // Keys over the whole range of bytes, high bytes 80h and up included.
    std::mt19937 rng(29);
    std::vector<uint32_t> first, later;
    for (int i = 0; i < 5000; ++i) first.push_back(uint32_t(rng()));
    for (int i = 0; i < 2000; ++i) later.push_back(uint32_t(rng()));
    later.push_back(0x00000000u); // before every key
    later.push_back(0xFFFFFFFFu); // after every key
    make_data("d.dat", first);
    std::map<std::string, int32_t> want;
    for (size_t i = 0; i < first.size(); ++i) want.emplace(key_of(first[i]), int32_t(i + 1));

    RecordFile data;
    open_file(data, path("d.dat").c_str(), REC);
    IndexFile ix;
    build_index(data, ix, path("d.ndx").c_str(), 4, 0, 0);
    ASSERT_TRUE(op_ok);
    // Half the new keys in this run, half after the index is opened again.
    const size_t half = later.size() / 2;
    auto insert = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            const std::string k = key_of(later[i]);
            const int32_t rec = int32_t(10000 + i);
            const bool added = insert_key(ix, rec, reinterpret_cast<const uint8_t*>(k.data()));
            EXPECT_EQ(added, want.emplace(k, rec).second) << i;
        }
    };
    insert(0, half);
    close_index(ix);
    open_index(ix, path("d.ndx").c_str(), 4, 0);
    ASSERT_TRUE(op_ok);
    insert(half, later.size());
    close_index(ix);
    close_file(data);

    std::vector<int> leaf_levels;
    const auto items = DiskIndex(path("d.ndx"), 4).items(&leaf_levels);
    const std::vector<std::pair<std::string, int32_t>> expected(want.begin(), want.end());
    EXPECT_TRUE(items == expected) << items.size() << " items, " << expected.size() << " expected";
    ASSERT_FALSE(leaf_levels.empty());
    EXPECT_TRUE(std::all_of(leaf_levels.begin(), leaf_levels.end(), [&](int l) {
        return l == leaf_levels[0];
    })) << "every leaf at one depth";
}

void key_must_be_taken() {
    if (headless::keys_left() != 0) _exit(98);
}

TEST_F(StoreBounds, RecordsReachTheLastSignedOffsetAndNeverPastIt) {
    // Records of 64 bytes: record 33,554,431 is the last one wholly below
    // byte 2^31 (its last byte is 2^31 - 1); record 33,554,432 would start
    // at 2^31. A sparse file of 2^31 bytes holds the first.
    constexpr int L = 64;
    const std::string p = path("big.dat");
    {
        RecordFile f;
        create_file(f, p.c_str(), L);
        close_file(f);
    }
    ASSERT_EQ(::truncate(p.c_str(), off_t(2147483648LL)), 0);
    RecordFile f;
    open_file(f, p.c_str(), L);
    ASSERT_TRUE(op_ok);
    uint8_t rec[L];
    std::memset(rec, 0x5A, sizeof rec);
    put_rec(f, 33554431, rec);
    uint8_t back[L] = {};
    get_rec(f, 33554431, back);
    EXPECT_EQ(std::memcmp(back, rec, L), 0);
    EXPECT_EQ(std::filesystem::file_size(p), 2147483648ULL);
    close_file(f);
    struct Case {
        const char* name;
        void (*act)(RecordFile&);
        const char* message;
    };
    const Case past[] = {
        {"written at 2^31",
         [](RecordFile& g) {
             uint8_t r[L] = {};
             put_rec(g, 33554432, r);
         },
         "error on seek file .*big.dat rec 33554432 in put_rec"},
        {"read at 2^31",
         [](RecordFile& g) {
             uint8_t r[L];
             get_rec(g, 33554432, r);
         },
         "error on seek file .*big.dat rec 33554432 in get_rec"},
    };
    for (const Case& c : past) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                headless::push_key(13);
                platform::at_exit(key_must_be_taken);
                RecordFile g;
                open_file(g, p.c_str(), L);
                c.act(g);
                platform::exit_program(99);
            },
            ::testing::ExitedWithCode(7), c.message);
    }
    EXPECT_EQ(std::filesystem::file_size(p), 2147483648ULL) << "nothing written past 2^31";
}

} // namespace
