// One block scanned for two criteria at once, both ways the scan runs:
// each criterion keeps its first matches, as many as its room allows, in
// block order, and only counts the rest.
#include "search/block_scan.h"
#include "tests/search/search_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace search_test;

namespace {

struct Kept {
    int row; // the criterion's row, bytes 8-9 of the hit
    Answer answer;
    bool operator==(const Kept&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Kept& k) {
    return os << "row " << k.row << " " << k.answer;
}

Kept kept_of(const Hit& h) { return {h.b[8] | h.b[9] << 8, answer_at(h.b)}; }

Criterion text_criterion(int row, const std::string& text) {
    Criterion c;
    c.row = row;
    c.pattern_len = uint8_t(text.size());
    std::copy(text.begin(), text.end(), c.pattern);
    return c;
}

TEST(BlockScan, EachCriterionKeepsItsFirstMatchesUpToItsRoomAndCountsTheRest) {
    // "fox" four times (documents 1, 2, 2, 3 in field 1), "red" three
    // times (documents 1, 3, 3 in field 2).
    const std::string block = record(1, "  12", {{1, 0, -1, "a fox"}, {2, 0, -1, "red"}}) +
                              record(2, "  12", {{1, 0, -1, "fox fox"}}) +
                              record(3, "  12", {{1, 0, -1, "fox"}, {2, 0, -1, "red red"}});
    const std::vector<Kept> fox = {
        {0, {12, 1, 0, 1}}, {0, {12, 1, 0, 2}}, {0, {12, 1, 0, 2}}, {0, {12, 1, 0, 3}}};
    const std::vector<Kept> red = {{1, {12, 2, 0, 1}}, {1, {12, 2, 0, 3}}, {1, {12, 2, 0, 3}}};
    const Criterion crit[2] = {text_criterion(0, "fox"), text_criterion(1, "red")};

    struct Case {
        int32_t room[2];
        bool dense; // the last block matched densely: criteria without room counted by the finder
        int32_t kept[2];
        int64_t more[2];
    };
    // clang-format off
    const Case cases[] = {
        {{0, 0}, false, {0, 0}, {4, 3}},
        {{0, 0}, true,  {0, 0}, {4, 3}},
        {{1, 3}, false, {1, 3}, {3, 0}},
        {{3, 2}, false, {3, 2}, {1, 1}},
        {{4, 0}, true,  {4, 0}, {0, 3}},
        {{5, 9}, false, {4, 3}, {0, 0}},
    };
    // clang-format on
    for (ScanMethod method : {ScanMethod::one_pass, ScanMethod::per_criterion}) {
        ScanPlan plan;
        prepare_plan(plan, crit, 2, method, PlaceRules{}, nullptr, best_isa());
        for (const Case& c : cases) {
            const std::string what =
                std::string(method == ScanMethod::one_pass ? "one pass" : "per criterion") +
                ", room " + std::to_string(c.room[0]) + " and " + std::to_string(c.room[1]) +
                (c.dense ? ", after a dense block" : "");
            BlockHits out;
            out.room[0] = c.room[0];
            out.room[1] = c.room[1];
            ScanScratch scratch;
            if (c.dense) std::fill(std::begin(scratch.seen), std::end(scratch.seen), DENSE_MATCHES);
            scan_block(plan, reinterpret_cast<const uint8_t*>(block.data()), int32_t(block.size()),
                       0, RecordPlace{}, out, scratch);
            EXPECT_EQ(out.kept[0], c.kept[0]) << what;
            EXPECT_EQ(out.kept[1], c.kept[1]) << what;
            EXPECT_EQ(out.more[0], c.more[0]) << what;
            EXPECT_EQ(out.more[1], c.more[1]) << what;
            std::vector<Kept> want(fox.begin(), fox.begin() + c.kept[0]);
            want.insert(want.end(), red.begin(), red.begin() + c.kept[1]);
            std::vector<Kept> got;
            for (const Hit& h : out.hits) got.push_back(kept_of(h));
            EXPECT_EQ(got, want) << what;
        }
    }
}

} // namespace
