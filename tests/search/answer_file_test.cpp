// The answer work file in sequence, as a run uses it: sets saved, read back
// (by the statistics, the summary, a reference row), saved again after the
// reads, and referred to several queries back. Offsets and counts are read
// from PosAry's own layout (8 bytes per query: offset, count) and the file's
// bytes (9 per entry, document number at byte 4).
#include "search/answer_file.h"
#include "tests/search/search_fixture.h"

#include "common/named_buffers.h"

#include <gtest/gtest.h>

using namespace search_test;

namespace {

constexpr int ENTRY = 9;

class AnswerFile : public ::testing::Test {
  protected:
    // PosAry in a named buffer of its exact size, so that the sanitizers
    // see a write past its 70th entry.
    AnswerSets sets_;
    void SetUp() override {
        sets_.positions = static_cast<uint8_t*>(alloc_named(70, 8, "PosAry"));
        sets_.file = std::tmpfile();
        ASSERT_NE(sets_.file, nullptr);
    }
    void TearDown() override {
        if (sets_.file != nullptr) std::fclose(sets_.file);
        free_named(sets_.positions);
    }

    // Entries of form 12, field 1, for the documents given.
    static std::vector<uint8_t> entries(const std::vector<int32_t>& docs) {
        std::vector<uint8_t> e(docs.size() * ENTRY, 0);
        for (size_t i = 0; i < docs.size(); ++i) {
            e[i * ENTRY + 1] = 0x12;
            e[i * ENTRY + 2] = 1;
            e[i * ENTRY + 4] = uint8_t(docs[i]);
            e[i * ENTRY + 5] = uint8_t(docs[i] >> 8);
            e[i * ENTRY + 6] = uint8_t(docs[i] >> 16);
            e[i * ENTRY + 7] = uint8_t(docs[i] >> 24);
        }
        return e;
    }
    void save(int query, const std::vector<int32_t>& docs) {
        std::vector<uint8_t> e = entries(docs);
        ASSERT_TRUE(save_answer_set(sets_, query, e.data(), int32_t(docs.size()))) << query;
    }
    std::vector<int32_t> read(int query, int room = 6000) {
        std::vector<uint8_t> out(size_t(room) * ENTRY + ENTRY, 0xEE);
        const int32_t n = read_answer_set(sets_, query, out.data(), room);
        std::vector<int32_t> docs;
        for (int32_t i = 0; i < n; ++i)
            docs.push_back(int32_t(uint32_t(out[size_t(i) * ENTRY + 4]) |
                                   uint32_t(out[size_t(i) * ENTRY + 5]) << 8 |
                                   uint32_t(out[size_t(i) * ENTRY + 6]) << 16 |
                                   uint32_t(out[size_t(i) * ENTRY + 7]) << 24));
        EXPECT_EQ(out[size_t(room) * ENTRY], 0xEE) << "read past the room given";
        return docs;
    }
    // PosAry's entry of a query, read from its layout.
    std::pair<uint32_t, int> pos(int query) {
        const uint8_t* e = sets_.positions + (query - 1) * 8;
        return {uint32_t(e[0]) | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16 | uint32_t(e[3]) << 24,
                int(uint32_t(e[4]) | uint32_t(e[5]) << 8 | uint32_t(e[6]) << 16 | uint32_t(e[7]) << 24)};
    }
    long file_size() {
        std::fseek(sets_.file, 0, SEEK_END);
        return std::ftell(sets_.file);
    }
};

TEST_F(AnswerFile, SetsSavedAfterReadsAreAppendedAndEachReadsBackItsOwn) {
    using Docs = std::vector<int32_t>;
    save(1, {1, 2, 3});
    save(2, {10, 11});
    EXPECT_EQ(read(1), (Docs{1, 2, 3})); // the statistics of query 1 again
    save(3, {20});                       // saved right after a read
    EXPECT_EQ(read(3), (Docs{20}));
    EXPECT_EQ(read(2), (Docs{10, 11}));
    save(4, {30, 31, 32, 33});
    EXPECT_EQ(read(1), (Docs{1, 2, 3})); // three queries back
    save(5, {40});
    EXPECT_EQ(read(4), (Docs{30, 31, 32, 33}));
    EXPECT_EQ(read(5), (Docs{40}));
    // Appended one after another, each where its query says.
    EXPECT_EQ(pos(1), std::make_pair(0u, 3));
    EXPECT_EQ(pos(2), std::make_pair(27u, 2));
    EXPECT_EQ(pos(3), std::make_pair(45u, 1));
    EXPECT_EQ(pos(4), std::make_pair(54u, 4));
    EXPECT_EQ(pos(5), std::make_pair(90u, 1));
    EXPECT_EQ(file_size(), 99);
}

TEST_F(AnswerFile, AQuerySearchedAgainTakesItsNewSetAndLeavesTheOldBytes) {
    using Docs = std::vector<int32_t>;
    save(1, {1, 2});
    save(2, {5});
    EXPECT_EQ(read(2), (Docs{5}));
    save(1, {7, 8, 9}); // query 1 searched again
    EXPECT_EQ(read(1), (Docs{7, 8, 9}));
    EXPECT_EQ(read(2), (Docs{5}));
    EXPECT_EQ(pos(1), std::make_pair(27u, 3));
    EXPECT_EQ(file_size(), 54);
}

TEST_F(AnswerFile, ReadsKeepToTheRoomGivenAndUnknownQueriesReadNothing) {
    using Docs = std::vector<int32_t>;
    save(1, {1, 2, 3, 4});
    EXPECT_EQ(read(1, 2), (Docs{1, 2}));
    EXPECT_EQ(read(1, 4), (Docs{1, 2, 3, 4}));
    EXPECT_EQ(read(2), Docs{});  // never searched
    EXPECT_EQ(read(0), Docs{});  // no query 0
    EXPECT_EQ(read(71), Docs{}); // nor past the 70th
    // Nothing is stored for an empty set.
    EXPECT_FALSE(save_answer_set(sets_, 3, entries({1}).data(), 0));
    EXPECT_EQ(pos(3), std::make_pair(0u, 0));
}

TEST_F(AnswerFile, ReferenceRowsAfterReadsAndSavesTakeTheSetOfTheirQuery) {
    // A run of five searches: each later query refers to one before it,
    // with reads (its statistics) between the saves.
    Archive a(record(1, "  12", {{1, 0, -1, "red"}}) + record(2, "  12", {{1, 0, -1, "red blue"}}) +
              record(3, "  12", {{1, 0, -1, "blue green"}}) +
              record(4, "  12", {{1, 0, -1, "green"}}));
    auto run = [&](const std::vector<Row>& rows, int query) {
        std::vector<uint8_t> bytes = rows_of(rows);
        const SearchOutcome o = run_search(query_of(a, bytes, sets_), SearchHooks{});
        EXPECT_TRUE(save_answer_set(sets_, query, o.result.data(), o.result_count));
        return read(query);
    };
    using Docs = std::vector<int32_t>;
    EXPECT_EQ(run({Row().value("red")}, 1), (Docs{1, 2}));
    EXPECT_EQ(run({Row().value("blue")}, 2), (Docs{2, 3}));
    EXPECT_EQ(run({Row().value("green")}, 3), (Docs{3, 4}));
    EXPECT_EQ(read(1), (Docs{1, 2}));
    // Query 4: query 1 or query 3, read right after query 1's set.
    EXPECT_EQ(run({Row().reference(1).then('|'), Row().reference(3)}, 4), (Docs{1, 2, 3, 4}));
    // Query 5: query 2 and query 4, two and one queries back.
    EXPECT_EQ(run({Row().reference(2).then('&'), Row().reference(4)}, 5), (Docs{2, 3}));
    EXPECT_EQ(read(3), (Docs{3, 4}));
}

} // namespace
