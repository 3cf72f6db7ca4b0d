// Trees built whole: every node within its bounds and the leaves at one
// depth, read back by the tests' own reader of the file; the order of equal
// keys; and the temporaries of rebuilds that never finished.
#include "store/btree_check.h"
#include "store/catalogue.h"
#include "store/durable_file.h"
#include "tests/store/store_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>

using namespace store_test;

namespace {

using Item = std::pair<std::string, int32_t>;

std::string counting_key(int64_t n, int k) {
    std::string s(size_t(k), '\0');
    for (int i = 0; i < k && i < 8; ++i)
        s[size_t(k - 1 - i)] = char((n >> (8 * i)) & 0xff);
    return s;
}

// Nodes of each level, top first, as the file holds them.
std::vector<std::vector<DiskNode>> levels_of(const DiskIndex& disk) {
    std::vector<std::vector<DiskNode>> levels;
    std::vector<int32_t> here;
    if (disk.root() != 0) here.push_back(disk.root());
    while (!here.empty()) {
        levels.emplace_back();
        std::vector<int32_t> below;
        for (int32_t r : here) {
            const DiskNode n = disk.node(r);
            levels.back().push_back(n);
            if (n.leftmost != 0) below.push_back(n.leftmost);
            for (const DiskItem& it : n.items)
                if (it.right != 0) below.push_back(it.right);
        }
        here = below;
        if (levels.size() > 6) break; // a loop would be a fault of its own
    }
    return levels;
}

class BulkLoadTest : public StoreTest {
  protected:
    // Bulk-loads items into a new index at name, closes it and returns the
    // items as the file holds them in order.
    std::vector<Item> load(const std::string& name, int k, int dup,
                           const std::vector<Item>& items) {
        IndexFile ix;
        create_index(ix, path(name).c_str(), k, dup);
        EXPECT_TRUE(op_ok);
        std::vector<BulkItem> bulk;
        for (const auto& [key, d] : items)
            bulk.push_back(bulk_item(reinterpret_cast<const uint8_t*>(key.data()), k, d));
        bulk_load(ix, bulk);
        close_index(ix);
        return DiskIndex(path(name), k).items();
    }
};

TEST_F(BulkLoadTest, EveryNodeHoldsItsShareAndEveryLeafLiesAtOneDepth) {
    struct Case {
        int64_t count;
        int k;
        size_t levels;
    };
    // Around one node, two nodes, a second and a third level.
    const Case cases[] = {{1, 2, 1},     {119, 3, 1},   {120, 2, 1},   {121, 2, 2},
                          {122, 5, 2},   {201, 2, 2},   {202, 4, 2},   {242, 12, 2},
                          {12220, 3, 2}, {12221, 3, 3}, {40000, 8, 3}, {100000, 4, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE("count " + std::to_string(c.count) + ", key length " + std::to_string(c.k));
        std::vector<Item> items;
        for (int64_t n = 0; n < c.count; ++n)
            items.emplace_back(counting_key(n * 7, c.k), int32_t(n + 1));
        std::vector<Item> shuffled = items;
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(unsigned(c.count)));
        ASSERT_EQ(load("b.ndx", c.k, 0, shuffled), items);

        const DiskIndex disk(path("b.ndx"), c.k);
        EXPECT_EQ(size_t(disk.saved_count()), disk.records());
        const auto levels = levels_of(disk);
        ASSERT_EQ(levels.size(), c.levels);
        std::vector<int> leaf_levels;
        disk.items(&leaf_levels);
        EXPECT_TRUE(std::all_of(leaf_levels.begin(), leaf_levels.end(),
                                [&](int l) { return l == int(c.levels); }));
        for (size_t l = 0; l < levels.size(); ++l) {
            int lo = 1000, hi = 0;
            for (const DiskNode& n : levels[l])
                lo = std::min(lo, n.count), hi = std::max(hi, n.count);
            if (levels[l].size() == 1) {
                EXPECT_GE(lo, 1);
                EXPECT_LE(hi, 120);
            } else {
                EXPECT_GE(lo, 60) << "level " << l;
                EXPECT_LE(hi, BULK_FILL) << "level " << l;
                EXPECT_LE(hi - lo, 1) << "level " << l;
            }
        }
        const IndexCheck check = check_index_file(path("b.ndx").c_str(), c.k, 0);
        EXPECT_TRUE(check.sound()) << (check.problems.empty() ? "" : check.problems[0]);
        EXPECT_EQ(check.keys, c.count);
    }
}

TEST_F(BulkLoadTest, EqualKeysKeepTheFirstRecordOrAllInRecordOrder) {
    const std::vector<Item> given = {{"K", 30}, {"A", 9}, {"K", 7}, {"K", 12},
                                     {"A", 2},  {"B", 5}, {"K", 7}};
    EXPECT_EQ(load("u.ndx", 1, 0, given), (std::vector<Item>{{"A", 2}, {"B", 5}, {"K", 7}}));
    EXPECT_EQ(load("d.ndx", 1, 1, given),
              (std::vector<Item>{{"A", 2}, {"A", 9}, {"B", 5}, {"K", 7}, {"K", 12}, {"K", 30}}));
}

TEST_F(BulkLoadTest, NothingToLoadLeavesAnEmptyTree) {
    EXPECT_TRUE(load("e.ndx", 4, 0, {}).empty());
    const DiskIndex disk(path("e.ndx"), 4);
    EXPECT_EQ(disk.root(), 0);
    EXPECT_EQ(disk.records(), 1u);
}

// ------------------------------------------------- temporaries of a rebuild

pid_t a_pid_that_has_ended() {
    const pid_t child = ::fork();
    if (child == 0) _exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST_F(BulkLoadTest, RebuildRemovesOnlyTheTemporariesOfWritersThatAreGone) {
    platform::env_set("DAT", dir_);
    platform::env_set("NDX", dir_);
    std::ofstream(path("Tbl.dat"), std::ios::binary) << std::string(52, '\0');
    const std::string mine = temporary_name(path("Tbl.ndx")); // Tbl.ndx.tmp-PID-HOST
    const std::string host = mine.substr(mine.find('-', mine.find(".tmp-") + 5) + 1);
    const std::string gone = "Tbl.ndx.tmp-" + std::to_string(a_pid_that_has_ended()) + "-" + host;
    const std::string running = "Tbl.ndx.tmp-" + std::to_string(::getppid()) + "-" + host;
    const std::string elsewhere =
        "Tbl.ndx.tmp-" + std::to_string(a_pid_that_has_ended()) + "-another_machine";
    const std::string link =
        "Tbl.ndx.tmp-" + std::to_string(a_pid_that_has_ended()) + "-" + host + "x";
    for (const std::string& n : {gone, running, elsewhere})
        std::ofstream(path(n)) << "part of an index";
    std::filesystem::create_symlink(path("Tbl.dat"), path(link));
    std::ofstream(mine) << "an earlier try of this process";

    open_entry(TBL_ENTRY);
    close_entry(TBL_ENTRY);
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
        names.insert(e.path().filename().string());
    // The writer's lock file stays (store/writer_lock.h).
    EXPECT_EQ(names, (std::set<std::string>{"Tbl.dat", "Tbl.ndx", running, elsewhere, link,
                                            "archive.lock"}));
}

} // namespace
