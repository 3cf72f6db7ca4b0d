// B-tree look-ups, cursor walks, node layout and the node cache.
#include "tests/store/store_fixture.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <random>
#include <set>

using namespace store_test;

namespace {

// Runs the index calls against real files in a test directory and checks both their answers and
// the bytes they leave on disk. Small tests fill ix_ through make, then call through step, which
// hands each call a writable key buffer and returns what came back in it. The cursor lives in ix_,
// so the order of calls matters: each walk goes on from where the call before it stopped. Later
// tests use a bulk-loaded index of 100000 keys, swap the platform's read function to count or fail
// reads, or replace the file between opens. DiskIndex reads the file by its path, as a second view
// of what was written.
class BtreeSearchTest : public StoreTest {
protected:
    // Every key must be exactly k bytes, because the insert gets a bare pointer with no length. A
    // failed ASSERT here returns from make only, so the calling test still runs on.
    void make(int k, int dup, const std::vector<std::pair<std::string, int32_t>>& items) {
        create_index(ix_, path("t.ndx").c_str(), k, dup);
        ASSERT_TRUE(op_ok);
        for (const auto& [key, d] : items) {
            ASSERT_EQ(key.size(), size_t(k));
            ASSERT_TRUE(insert_key(ix_, d, reinterpret_cast<const uint8_t*>(key.data())));
        }
    }
    // An index left open by the test is closed before the base class tears down; a negative handle
    // means there is nothing to close.
    void TearDown() override {
        if (ix_.handle >= 0) close_index(ix_);
        StoreTest::TearDown();
    }
    // The key the call left in a buffer of k bytes seeded with `seed`.
    template <typename Op>
    std::pair<bool, std::string> step(Op op, const std::string& seed, int32_t* d = nullptr) {
        // The call may overwrite the key, so it works on a copy. The seed must be at least as long
        // as the index's keys, which is why tests pass one "?" for each key byte.
        std::string buf = seed;
        // A value none of the tests store, so a data number the call never set shows up as -99.
        int32_t data = -99;
        const bool ok = op(ix_, data, reinterpret_cast<uint8_t*>(buf.data()));
        // Each call reports its result twice, as the return value and in the global op_ok, and the
        // two must agree.
        EXPECT_EQ(ok, op_ok);
        if (d) *d = data;
        return {ok, buf};
    }
    // Used for where it leaves the cursor; the data number is dropped.
    bool locate(const std::string& key) {
        int32_t d;
        return locate_key(ix_, d, reinterpret_cast<const uint8_t*>(key.data()));
    }

    IndexFile ix_;
};

bool next(IndexFile& ix, int32_t& d, uint8_t* k) { return next_key(ix, d, k); }
bool prev(IndexFile& ix, int32_t& d, uint8_t* k) { return prev_key(ix, d, k); }
bool find(IndexFile& ix, int32_t& d, uint8_t* k) { return find_key(ix, d, k); }

TEST_F(BtreeSearchTest, EmptyIndexFindsNothing) {
    make(4, 0, {});
    EXPECT_FALSE(step(find, "abcd").first);
    EXPECT_FALSE(step([](IndexFile& ix, int32_t& d, uint8_t* k) { return find_prefix(ix, d, k, 2); }, "abcd").first);
    EXPECT_FALSE(step(next, "abcd").first);
    EXPECT_FALSE(step(prev, "abcd").first);
}

// With keys 10, 20 and 30, looking for 25 fails but leaves the cursor on 20, so next gives 30 and
// prev gives 10. The look-up is repeated before prev because next has already moved the cursor.
TEST_F(BtreeSearchTest, CursorStandsOnTheGreatestKeyBelowAMissingOne) {
    make(1, 0, {{"\x0a", 1}, {"\x14", 2}, {"\x1e", 3}});
    EXPECT_FALSE(locate("\x19")); // 25
    EXPECT_EQ(step(next, "?").second, "\x1e");
    EXPECT_FALSE(locate("\x19"));
    EXPECT_EQ(step(prev, "?").second, "\x0a");

    EXPECT_FALSE(locate("\x05"));
    // Nothing lies below 5, so the cursor stands on no item at all: next then starts at the first
    // key, 10, and prev at the last, 30.
    EXPECT_EQ(ix_.depth, 0);
    EXPECT_EQ(step(next, "?").second, "\x0a");
    EXPECT_FALSE(locate("\x05"));
    EXPECT_EQ(step(prev, "?").second, "\x1e");
}

TEST_F(BtreeSearchTest, WalksRunOffTheEndAndStartAgainFromTheOtherEnd) {
    make(1, 0, {{"a", 1}, {"b", 2}});
    EXPECT_EQ(step(next, "?").second, "a");
    EXPECT_EQ(step(next, "?").second, "b");
    // Running off either end fails once and leaves the cursor on no item, so the prev that follows
    // starts from the greatest key, b, whichever end was passed.
    EXPECT_FALSE(step(next, "?").first);
    EXPECT_EQ(step(prev, "?").second, "b");
    EXPECT_EQ(step(prev, "?").second, "a");
    EXPECT_FALSE(step(prev, "?").first);
    EXPECT_EQ(step(prev, "?").second, "b");
}

TEST_F(BtreeSearchTest, FindsTheFirstOfEqualKeys) {
    // With duplicates allowed, equal keys are ordered by data number, so the walk is A3, A7, B1
    // although A7 went in first.
    make(1, 1, {{"A", 7}, {"A", 3}, {"B", 1}});
    int32_t d = 0;
    auto r = step(find, "A", &d);
    EXPECT_TRUE(r.first);
    EXPECT_EQ(d, 3);
    r = step(next, "?", &d);
    EXPECT_EQ(r.second + std::to_string(d), "A7");
    r = step(next, "?", &d);
    EXPECT_EQ(r.second + std::to_string(d), "B1");
    EXPECT_FALSE(step(next, "?").first);

    EXPECT_FALSE(step(find, "C").first);
    EXPECT_FALSE(step(find, "0").first); // below every key: next gives A, not a match
}

TEST_F(BtreeSearchTest, PrefixFindsAnItemWithItOrCopiesOnlyThePrefixOfTheNext) {
    make(5, 0, {{"ABCx1", 1}, {"ABCx2", 2}, {"ABD00", 3}});
    auto pre = [](IndexFile& ix, int32_t& d, uint8_t* k) { return find_prefix(ix, d, k, 3); };
    int32_t d = 0;
    auto r = step(pre, "ABC##", &d);
    // Both ABCx1 and ABCx2 match and the search may stop at either, so the test accepts 1 or 2.
    // The buffer keeps its "##", since a match copies nothing past the prefix.
    EXPECT_TRUE(r.first);
    EXPECT_TRUE(d == 1 || d == 2) << d;
    EXPECT_EQ(r.second, "ABC##");

    // No item begins with ABB, so the call succeeds with the next item, ABCx1, and overwrites just
    // the three prefix bytes. A caller must compare the prefix itself to tell this from a match.
    r = step(pre, "ABB##", &d);
    EXPECT_TRUE(r.first);
    EXPECT_EQ(d, 1);
    EXPECT_EQ(r.second, "ABC##");
    // The walks copy whole keys again afterwards.
    EXPECT_EQ(step(next, "?????").second, "ABCx2");

    // ABE is above every key, so there is no next item to fall back on.
    EXPECT_FALSE(step(pre, "ABE##").first);
}

TEST_F(BtreeSearchTest, PrefixInADuplicateIndexYieldsTheFirstItemWithIt) {
    make(2, 1, {{"Kb", 9}, {"Ka", 4}, {"Ka", 2}, {"Jz", 1}});
    int32_t d = 0;
    auto r = step([](IndexFile& ix, int32_t& dd, uint8_t* k) { return find_prefix(ix, dd, k, 1); }, "K?", &d);
    EXPECT_TRUE(r.first);
    // The order is Jz1, Ka2, Ka4, Kb9. Unlike the index without duplicates, the search must yield
    // the first item with the prefix, here Ka2.
    EXPECT_EQ(d, 2);
}

TEST_F(BtreeSearchTest, FullNodeRoundTripsThroughTheDiskLayoutForEveryKeyLength) {
    // The fixed seed makes the same random keys and numbers on every run, so a failure can be
    // repeated.
    std::mt19937 rng(7);
    for (int k = 1; k <= MAX_KEY_LEN; ++k) {
        SCOPED_TRACE("key length " + std::to_string(k));
        IndexFile ix;
        const std::string p = path("n" + std::to_string(k) + ".ndx");
        create_index(ix, p.c_str(), k, 0);
        ASSERT_TRUE(op_ok);
        int32_t rec = 0;
        NodeBuffer* nb = new_node(ix, rec);
        // Record 0 is the file's header, so the first node gets record 1.
        ASSERT_EQ(rec, 1);
        std::vector<DiskItem> want;
        set_node_count(nb, NODE_ITEMS);
        set_node_leftmost(nb, 77);
        for (int i = 1; i <= NODE_ITEMS; ++i) {
            DiskItem it{std::string(size_t(k), '\0'), int32_t(rng()), int32_t(rng())};
            for (char& c : it.key) c = static_cast<char>(rng());
            uint8_t* item = node_item(nb, i);
            set_item_data(item, it.data);
            set_item_right(item, it.right);
            std::memcpy(item_key(item), it.key.data(), size_t(k));
            want.push_back(it);
        }
        // The node was filled directly in its buffer; marking it dirty is what gets it written
        // when the index closes.
        mark_dirty(nb);
        close_index(ix);

        const DiskIndex disk(p, k);
        ASSERT_EQ(disk.records(), 2u);
        EXPECT_EQ(read_bytes(p).size(), size_t(node_record_length(k)) * 2);
        const DiskNode n = disk.node(1);
        EXPECT_EQ(n.count, 120);
        EXPECT_EQ(n.leftmost, 77);
        for (int i = 0; i < NODE_ITEMS; ++i) {
            // Items count from 0 here and in want, but node_item above counts from 1.
            EXPECT_EQ(n.items[size_t(i)].key, want[size_t(i)].key) << i;
            EXPECT_EQ(n.items[size_t(i)].data, want[size_t(i)].data) << i;
            EXPECT_EQ(n.items[size_t(i)].right, want[size_t(i)].right) << i;
        }

        // Reading it back widens it to the memory stride unchanged. Children
        // here point nowhere, so take the raw record past the checks.
        open_index(ix, p.c_str(), k, 0);
        ASSERT_TRUE(op_ok);
        // Sized for the memory layout, not the disk record, because node_to_memory spreads the
        // items out within this same array.
        uint8_t image[NODE_MEM_BYTES];
        get_rec(ix, 1, image);
        node_to_memory(image, k);
        for (int i = 0; i < NODE_ITEMS; ++i) {
            // In memory each item takes MEM_ITEM_BYTES whatever the key length: data number at 0,
            // right child at 4, key from 8.
            const uint8_t* item = image + NODE_HEAD_BYTES + MEM_ITEM_BYTES * i;
            EXPECT_EQ(get_le32(item), want[size_t(i)].data);
            EXPECT_EQ(get_le32(item + 4), want[size_t(i)].right);
            EXPECT_EQ(key_text(item + 8, k), want[size_t(i)].key);
        }
        close_index(ix);
    }
}

TEST_F(BtreeSearchTest, NinthNodeFetchedWritesBackTheLeastRecentAndRereadsItLater) {
    for (int n = 1; n <= NODE_BUFFERS; ++n) EXPECT_EQ(recency_list()[n - 1], n);
    create_index(ix_, path("c.ndx").c_str(), 4, 0);
    // Nine nodes are one more than the buffers hold. Each carries its own record number as its
    // count, so a later fetch shows which record it really got.
    for (int32_t r = 1; r <= 9; ++r) {
        int32_t got = 0;
        NodeBuffer* nb = new_node(ix_, got);
        ASSERT_EQ(got, r);
        std::memset(nb->image, 0, NODE_MEM_BYTES);
        set_node_count(nb, int(r));
        mark_dirty(nb);
    }
    close_index(ix_);
    open_index(ix_, path("c.ndx").c_str(), 4, 0);
    ASSERT_TRUE(op_ok);

    for (int32_t r = 1; r <= 8; ++r) ASSERT_EQ(node_count(fetch_node(ix_, r)), r);
    NodeBuffer* first = fetch_node(ix_, 1); // a hit: now most recent
    // Fetching 2 to 8 again pushes node 1 back to least recent. These are all hits, so the pointer
    // first still refers to node 1 when it is changed below.
    for (int32_t r = 2; r <= 8; ++r) fetch_node(ix_, r);
    set_node_count(first, 55);
    mark_dirty(first);

    NodeBuffer* ninth = fetch_node(ix_, 9);
    EXPECT_EQ(ninth, first); // the least recent buffer was taken
    EXPECT_EQ(node_count(ninth), 9);
    EXPECT_EQ(DiskIndex(path("c.ndx"), 4).node(1).count, 55); // written back on the way out

    NodeBuffer* again = fetch_node(ix_, 1);
    EXPECT_EQ(again->rec, 1);
    EXPECT_EQ(node_count(again), 55);
    EXPECT_EQ(again->dirty, 0);
    // The list runs from least to most recent and holds buffer numbers from 1, hence the + 1 on
    // the pointer difference.
    EXPECT_EQ(int(recency_list()[NODE_BUFFERS - 1]), int(again - node_buffer(1)) + 1);
}

// ------------------------------------------------------- reads of nodes

constexpr int BIG_K = 4;
constexpr int32_t BIG_COUNT = 100000; // three levels, more inner nodes than buffers

// Keys 3n, big-endian: 3n + 1 is absent.
std::string key_bytes(uint32_t v) {
    // The high byte comes first so that byte order equals number order: 255 is 00 00 00 ff and
    // sorts below 300, 00 00 01 2c. The braces build a string of exactly four bytes, zeros
    // included.
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
std::string big_key(int32_t n) {
    return key_bytes(uint32_t(n) * 3u);
}
// 3n + 1 falls between two neighbouring keys, so the search has to go all the way down before it
// can fail.
std::string absent_key(int32_t n) {
    return key_bytes(uint32_t(n) * 3u + 1);
}

// Writes an index at p of BIG_COUNT keys, key big_key(n) with data n + 1
// (or n + 1 + data_offset).
void write_big_index(const std::string& p, int32_t data_offset = 0) {
    IndexFile ix;
    create_index(ix, p.c_str(), BIG_K, 0);
    ASSERT_TRUE(op_ok);
    std::vector<BulkItem> items;
    // n rises and so do the keys, which means the items reach bulk_load already sorted.
    for (int32_t n = 0; n < BIG_COUNT; ++n)
        items.push_back(bulk_item(reinterpret_cast<const uint8_t*>(big_key(n).data()), BIG_K,
                                  n + 1 + data_offset));
    bulk_load(ix, items);
    close_index(ix);
}

// Positioned reads seen through the seam, by byte offset.
std::map<int64_t, int> reads_at;
long counting_read_at(int fd, void* buf, size_t n, int64_t offset) {
    ++reads_at[offset];
    return ::pread(fd, buf, n, offset);
}
long failing_read_at(int, void*, size_t, int64_t) {
    errno = EIO;
    return -1;
}

TEST_F(BtreeSearchTest, LookUpsReadEachInnerNodeOnceAndAfterwardsOnlyLeaves) {
    write_big_index(path("big.ndx"));
    const DiskIndex disk(path("big.ndx"), BIG_K);
    std::set<int32_t> inner;
    // A node whose leftmost child is 0 is a leaf; the others are inner nodes. Record 0 is skipped
    // as the header.
    for (int32_t r = 1; r < int32_t(disk.records()); ++r)
        if (disk.node(r).leftmost != 0) inner.insert(r);
    ASSERT_GT(inner.size(), size_t(NODE_BUFFERS)); // else the buffers alone would keep them

    open_index(ix_, path("big.ndx").c_str(), BIG_K, 0);
    ASSERT_TRUE(op_ok);
    // Cleared after the open, so that reads made while opening are not counted as look-ups.
    reads_at.clear();
    platform::file_ops().read_at = counting_read_at;
    std::mt19937 rng(3);
    const int lookups = 5000;
    for (int i = 0; i < lookups; ++i) {
        const int32_t n = int32_t(rng() % BIG_COUNT);
        std::string key = big_key(n);
        int32_t d = 0;
        ASSERT_TRUE(find_key(ix_, d, reinterpret_cast<uint8_t*>(key.data()))) << n;
        ASSERT_EQ(d, n + 1);
        key = absent_key(n);
        ASSERT_FALSE(find_key(ix_, d, reinterpret_cast<uint8_t*>(key.data()))) << n;
    }
    int inner_reads = 0, leaf_reads = 0;
    for (const auto& [offset, times] : reads_at) {
        // Records have a fixed length, so the byte offset divided by it gives the record number.
        const int32_t r = int32_t(offset / int64_t(disk.rec_len()));
        if (inner.count(r)) {
            EXPECT_EQ(times, 1) << "inner node " << r;
            inner_reads += times;
        } else {
            leaf_reads += times;
        }
    }
    EXPECT_EQ(size_t(inner_reads), inner.size()); // 5000 look-ups pass every one
    // Each round makes two look-ups, one present and one absent, and each may read at most one
    // leaf: 10000 reads at the most.
    EXPECT_LE(leaf_reads, 2 * lookups);
}

TEST_F(BtreeSearchTest, IndexOpenedAgainFindsTheFileAsItIsNow) {
    write_big_index(path("big.ndx"));
    open_index(ix_, path("big.ndx").c_str(), BIG_K, 0);
    ASSERT_TRUE(op_ok);
    std::mt19937 rng(5);
    // These look-ups fill the node buffers and the kept inner nodes with the first file's
    // contents, which the second open must not use.
    for (int i = 0; i < 2000; ++i) {
        std::string key = big_key(int32_t(rng() % BIG_COUNT));
        int32_t d = 0;
        ASSERT_TRUE(find_key(ix_, d, reinterpret_cast<uint8_t*>(key.data())));
    }
    close_index(ix_);
    // Another program writes the file anew: the same records, other keys
    // in them.
    write_big_index(path("big.ndx"), 1000000);
    open_index(ix_, path("big.ndx").c_str(), BIG_K, 0);
    ASSERT_TRUE(op_ok);
    for (int i = 0; i < 2000; ++i) {
        const int32_t n = int32_t(rng() % BIG_COUNT);
        std::string key = big_key(n);
        int32_t d = 0;
        ASSERT_TRUE(find_key(ix_, d, reinterpret_cast<uint8_t*>(key.data())));
        // Both files hold the same keys and differ in their data numbers, so a plain n + 1 would
        // betray a node of the first file.
        ASSERT_EQ(d, n + 1 + 1000000);
    }
}

// A writer puts a new copy of the index in place (written beside it and
// renamed over it) while the file stays open here; opening the name again
// must answer from the new copy alone, never from a node of the old one
// still held in the buffers or among the inner copies.
TEST_F(BtreeSearchTest, IndexOpenedAgainOverANewCopyNeverAnswersFromTheOldOne) {
    write_big_index(path("big.ndx"));
    open_index(ix_, path("big.ndx").c_str(), BIG_K, 0);
    ASSERT_TRUE(op_ok);
    std::mt19937 rng(7);
    std::vector<int32_t> asked;
    for (int i = 0; i < 500; ++i) asked.push_back(int32_t(rng() % BIG_COUNT));
    for (int32_t n : asked) {
        std::string key = big_key(n);
        int32_t d = 0;
        ASSERT_TRUE(find_key(ix_, d, reinterpret_cast<uint8_t*>(key.data())));
    }
    write_big_index(path("big.ndx.new"), 5000000);
    // The rename moves the name to the new file, while the old one lives on behind the handle
    // still open in ix_.
    ASSERT_EQ(::rename(path("big.ndx.new").c_str(), path("big.ndx").c_str()), 0);
    open_index(ix_, path("big.ndx").c_str(), BIG_K, 0); // no close: the old file stays open too
    ASSERT_TRUE(op_ok);
    // Last asked first: their leaves are the ones the buffers still hold.
    for (auto n = asked.rbegin(); n != asked.rend(); ++n) {
        std::string key = big_key(*n);
        int32_t d = 0;
        ASSERT_TRUE(find_key(ix_, d, reinterpret_cast<uint8_t*>(key.data()))) << *n;
        // For key 10 the old copy answers 11 and the new one 5000011.
        ASSERT_EQ(d, *n + 1 + 5000000) << *n;
    }
}

TEST_F(BtreeSearchTest, NodeReadThatFailsEndsWithTheRecordMessageAfterInnerNodesAreKept) {
    write_big_index(path("big.ndx"));
    // Runs in a child process, since the failed read ends the program. Exit code 99 would mean
    // that every look-up got by without a read.
    EXPECT_EXIT(
        {
            headless::push_key(13);
            open_index(ix_, path("big.ndx").c_str(), BIG_K, 0);
            int32_t d = 0;
            for (int32_t n = 0; n < BIG_COUNT; n += 97) {
                // Steps of 97 spread over the whole key range pass through the inner nodes while
                // reads still work.
                std::string key = big_key(n);
                find_key(ix_, d, reinterpret_cast<uint8_t*>(key.data()));
            }
            platform::file_ops().read_at = failing_read_at;
            for (int32_t n = 50; n < BIG_COUNT; n += 997) {
                // These keys also span the range, far more leaves than the buffers hold, so some
                // look-up has to read and fail.
                std::string key = big_key(n);
                find_key(ix_, d, reinterpret_cast<uint8_t*>(key.data()));
            }
            platform::exit_program(99);
        },
        ::testing::ExitedWithCode(7), "error on reading file .*big.ndx rec [0-9]+ in get_rec");
}

TEST_F(BtreeSearchTest, CompareKeysOrdersBytesUnsignedThenByDataNumber) {
    // As signed bytes 0x80 would sort below 0x7f. The second bytes run the other way, to show that
    // the first difference decides.
    const uint8_t lo[2] = {0x7f, 1}, hi[2] = {0x80, 0};
    EXPECT_EQ(compare_keys(lo, hi, 0, 0, 0, 2), -1);
    EXPECT_EQ(compare_keys(hi, lo, 0, 0, 0, 2), 1);
    EXPECT_EQ(compare_keys(lo, lo, 5, 9, 0, 2), 0);
    // The fifth argument brings in the data numbers when the keys are equal, and the result is
    // then their difference, 5 - 9.
    EXPECT_EQ(compare_keys(lo, lo, 5, 9, 1, 2), -4);
    EXPECT_EQ(compare_keys(lo, hi, 0, 0, 0, 0), 0);
    // Data numbers far apart keep their sign.
    EXPECT_GT(compare_keys(lo, lo, INT32_MAX, -5, 1, 2), 0);
    // In 32 bits INT32_MIN - 5 would wrap round to a positive number and reverse the order.
    EXPECT_LT(compare_keys(lo, lo, INT32_MIN, 5, 1, 2), 0);
}

} // namespace
