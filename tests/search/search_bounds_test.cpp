// The search at its bounds, each exactly at and one past: 5,999 hits kept
// by each row, 6,000 entries by each reference row, answer sets past
// 6,000 entries, blocks of 64,000 bytes, six-digit document numbers and
// values of 80 characters. The figures are written out here.
#include "search/answer_file.h"
#include "tests/search/search_fixture.h"

#include "common/named_buffers.h"

#include <gtest/gtest.h>

#include <map>

using namespace search_test;

namespace {

constexpr int ENTRY = 9; // bytes of an answer entry

class SearchBounds : public ::testing::Test {
  protected:
    std::vector<int64_t> progress;
    std::map<std::vector<uint8_t>, std::pair<int, int>> dict;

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

    SearchOutcome search(const Archive& a, const std::vector<Row>& rows, int threads = 1) {
        SearchHooks h;
        h.threads = threads;
        h.progress_ms = 0; // after every block
        h.progress = [this](int64_t consumed) {
            progress.push_back(consumed);
            return false;
        };
        h.lookup = [this](const uint8_t key[4], uint8_t rec[73]) {
            auto it = dict.find(std::vector<uint8_t>(key, key + 4));
            if (it == dict.end()) return false;
            rec[DD_FIELD] = uint8_t(it->second.first);
            rec[DD_SUBFIELD] = uint8_t(it->second.second);
            return true;
        };
        progress.clear();
        std::vector<uint8_t> bytes = rows_of(rows);
        return run_search(query_of(a, bytes, sets_), h);
    }
    static int32_t doc_at(const SearchOutcome& o, int row, int i) {
        return answer_at(o.list[row].data() + i * ENTRY).doc;
    }
};

// n records of form 12, each with "ZQ" once in field 1.
std::string records_with_one_hit(int n) {
    std::string data;
    for (int d = 1; d <= n; ++d) data += record(d, "  12", {{1, 0, -1, "ab ZQ"}});
    return data;
}

TEST_F(SearchBounds, FiveThousandNineHundredNinetyNineHitsAreKeptAndTheNextIsOnlyCounted) {
    struct Case {
        int records;
        int32_t kept, shown;
        bool overflow;
    };
    const Case cases[] = {
        {5998, 5998, 5998, false},
        {5999, 5999, 5999, false},
        {6000, 5999, 6000, true},
        {6001, 5999, 6001, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        Archive a(records_with_one_hit(c.records));
        for (int threads : {1, 4}) {
            SearchOutcome o = search(a, {Row().value("ZQ")}, threads);
            EXPECT_EQ(o.list_count(0), c.kept) << threads;
            EXPECT_EQ(o.row_count[0], c.shown) << threads;
            EXPECT_EQ(o.cut[0], c.overflow) << threads;
            EXPECT_EQ(o.overflow, c.overflow) << threads;
            EXPECT_EQ(o.result_count, c.kept) << threads;
            EXPECT_EQ(o.documents, c.kept) << threads;
            // The hits kept are those met first in the file.
            EXPECT_EQ(doc_at(o, 0, 0), 1);
            EXPECT_EQ(doc_at(o, 0, c.kept - 1), c.kept);
        }
    }
}

TEST_F(SearchBounds, EachRowOfAQueryHasRoomForFiveThousandNineHundredNinetyNineHitsOfItsOwn) {
    // n records, each a hit for both rows: the second row's room is its
    // own, however full the first's.
    struct Case {
        int records;
        int32_t kept;
        bool cut;
    };
    for (const Case c : {Case{3000, 3000, false}, Case{5999, 5999, false}, Case{6000, 5999, true}}) {
        SCOPED_TRACE(c.records);
        std::string data;
        for (int d = 1; d <= c.records; ++d) data += record(d, "  12", {{1, 0, -1, "ZQ"}, {2, 0, -1, "XW"}});
        Archive a(data);
        SearchOutcome o = search(a, {Row().value("ZQ").then('|'), Row().value("XW")});
        for (int row : {0, 1}) {
            EXPECT_EQ(o.row_count[row], c.records) << row;
            EXPECT_EQ(o.list_count(row), c.kept) << row;
            EXPECT_EQ(o.cut[row], c.cut) << row;
            EXPECT_EQ(doc_at(o, row, c.kept - 1), c.kept) << row;
        }
        EXPECT_EQ(o.overflow, c.cut);
        // Fields 1 and 2 of each document kept: two entries a document.
        EXPECT_EQ(o.total_entries, 2 * c.kept);
        EXPECT_EQ(o.result_count, 2 * c.kept);
        EXPECT_EQ(o.documents, c.kept);
    }
}

TEST_F(SearchBounds, AnswerSetsPastSixThousandEntriesAreStoredWholeAndReadUpToTheRoomGiven) {
    // A combination of rows' lists may hold more entries than one list.
    std::vector<uint8_t> entries(size_t(6001) * ENTRY, 0);
    for (int i = 0; i < 6001; ++i) set_answer_doc(entries.data() + i * ENTRY, i + 1);
    ASSERT_TRUE(save_answer_set(sets_, 1, entries.data(), 6000));
    ASSERT_TRUE(save_answer_set(sets_, 2, entries.data(), 6001));
    EXPECT_EQ(pos_count(sets_, 1), 6000);
    EXPECT_EQ(pos_count(sets_, 2), 6001);
    EXPECT_EQ(pos_offset(sets_, 2), 6000u * 9);
    std::vector<uint8_t> back(size_t(6001) * ENTRY);
    ASSERT_EQ(read_answer_set(sets_, 1, back.data(), 6001), 6000);
    EXPECT_EQ(answer_doc(back.data() + 5999 * ENTRY), 6000);
    ASSERT_EQ(read_answer_set(sets_, 2, back.data(), 6001), 6001);
    EXPECT_EQ(answer_doc(back.data() + 6000 * ENTRY), 6001);
    ASSERT_EQ(read_answer_set(sets_, 2, back.data(), 6000), 6000);
    EXPECT_EQ(answer_doc(back.data() + 5999 * ENTRY), 6000);
    // Query numbers run from 1 to 70; an empty set is not stored.
    EXPECT_TRUE(save_answer_set(sets_, 70, entries.data(), 1));
    EXPECT_FALSE(save_answer_set(sets_, 71, entries.data(), 1));
    EXPECT_FALSE(save_answer_set(sets_, 0, entries.data(), 1));
    EXPECT_FALSE(save_answer_set(sets_, 3, entries.data(), 0));
    EXPECT_EQ(pos_count(sets_, 3), 0);
}

TEST_F(SearchBounds, AReferenceRowKeepsSixThousandEntriesOfItsSetAndCountsTheRest) {
    std::vector<uint8_t> entries(size_t(6001) * ENTRY, 0);
    for (int i = 0; i < 6001; ++i) {
        entries[size_t(i) * ENTRY] = 0x00, entries[size_t(i) * ENTRY + 1] = 0x12;
        set_answer_doc(entries.data() + i * ENTRY, i + 1);
    }
    ASSERT_TRUE(save_answer_set(sets_, 1, entries.data(), 6000));
    ASSERT_TRUE(save_answer_set(sets_, 2, entries.data(), 5999));
    ASSERT_TRUE(save_answer_set(sets_, 3, entries.data(), 1));
    ASSERT_TRUE(save_answer_set(sets_, 4, entries.data(), 6001));
    Archive a("");
    struct Case {
        const char* name;
        int first, second;
        int32_t first_kept, second_kept;
        int64_t first_shown, second_shown;
    };
    const Case cases[] = {
        {"6,000 then 1: the second row has room of its own", 1, 3, 6000, 1, 6000, 1},
        {"5,999 then 6,000", 2, 1, 5999, 6000, 5999, 6000},
        {"6,001 then 6,000: the first cut, the second whole", 4, 1, 6000, 6000, 6001, 6000},
        {"1 then 6,001", 3, 4, 1, 6000, 1, 6001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SearchOutcome o =
            search(a, {Row().reference(c.first).then('|'), Row().reference(c.second)});
        EXPECT_EQ(o.list_count(0), c.first_kept);
        EXPECT_EQ(o.list_count(1), c.second_kept);
        EXPECT_EQ(o.row_count[0], c.first_shown);
        EXPECT_EQ(o.row_count[1], c.second_shown);
        EXPECT_EQ(o.cut[0], c.first_kept < c.first_shown);
        EXPECT_EQ(o.cut[1], c.second_kept < c.second_shown);
        EXPECT_EQ(o.overflow, o.cut[0] || o.cut[1]);
        EXPECT_EQ(o.total_entries, c.first_kept + c.second_kept);
        // The same entries of one set: the union is the longer list.
        EXPECT_EQ(o.result_count, std::max(c.first_kept, c.second_kept));
    }
}

// Records of exactly `sizes` bytes each, "ZQ" at the start of every value.
std::string records_of_sizes(const std::vector<int>& sizes) {
    std::string data;
    int d = 1;
    for (int size : sizes) {
        std::string r =
            record(d++, "  12", {{1, 0, -1, "ZQ" + std::string(size_t(size - 28), 'x')}});
        EXPECT_EQ(int(r.size()), size);
        data += r;
    }
    return data;
}

TEST_F(SearchBounds, AFullBlockIsSixtyFourThousandBytesCutAtItsLastRecordStart) {
    struct Case {
        const char* name;
        std::vector<int> sizes;
        std::vector<int64_t> consumed; // after each block
    };
    std::vector<int> full(160, 400); // 64,000 bytes
    std::vector<int> short_one = full, long_one = full;
    short_one.back() = 399; // 63,999
    long_one.back() = 401;  // 64,001
    const Case cases[] = {
        {"63,999 bytes: one block, not cut", short_one, {63999}},
        {"64,000 bytes: full, cut before the last record", full, {63600, 64000}},
        {"64,001 bytes: cut before the last record", long_one, {63600, 64001}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Archive a(records_of_sizes(c.sizes));
        SearchOutcome o = search(a, {Row().value("ZQ")});
        EXPECT_EQ(progress, c.consumed);
        EXPECT_EQ(o.row_count[0], 160); // every record once
        EXPECT_EQ(o.documents, 160);
        EXPECT_EQ(o.bytes_scanned, c.consumed.back());
    }
}

TEST_F(SearchBounds, SixDigitDocumentNumbersFromTheFirstToTheLast) {
    Archive a(record(0, "  12", {{1, 0, -1, "ZQ"}}) + record(1, "  12", {{1, 0, -1, "ZQ"}}) +
              record(100000, "  12", {{1, 0, -1, "ZQ"}}) +
              record(999998, "  12", {{1, 0, -1, "ZQ"}}) +
              record(999999, "  12", {{1, 0, -1, "ZQ"}}));
    SearchOutcome o = search(a, {Row().value("ZQ")});
    EXPECT_EQ(answers_of(o.result), (std::vector<Answer>{{12, 1, 0, 0},
                                                                           {12, 1, 0, 1},
                                                                           {12, 1, 0, 100000},
                                                                           {12, 1, 0, 999998},
                                                                           {12, 1, 0, 999999}}));
    EXPECT_EQ(o.documents, 5);
}

TEST_F(SearchBounds, ValuesOfEightyCharactersAreFoundAndComparedWhole) {
    const std::string eighty(80, 'k');
    // A text criterion of all 80 characters.
    Archive text(record(1, "  12", {{1, 0, -1, eighty}}) +
                 record(2, "  12", {{1, 0, -1, eighty.substr(1)}}));
    SearchOutcome t = search(text, {Row().value(eighty)});
    EXPECT_EQ(answers_of(t.result), (std::vector<Answer>{{12, 1, 0, 1}}));

    // An operator compares the first 80 characters of a field value: 81
    // read as the 80 that equal the criterion, 79 differ.
    dict[{0x00, 0x12, 3, 0}] = {3, 0};
    Archive values(record(1, "  12", {{3, 0, -1, std::string(79, 'k')}}) +
                   record(2, "  12", {{3, 0, -1, eighty}}) +
                   record(3, "  12", {{3, 0, -1, eighty + "k"}}) +
                   record(4, "  12", {{3, 0, -1, std::string(79, 'k') + "m"}}));
    SearchOutcome o = search(values, {Row().form(12).field(3).op(" #").value(eighty)});
    std::vector<int32_t> docs;
    for (const Answer& e : answers_of(o.result)) docs.push_back(e.doc);
    EXPECT_EQ(docs, (std::vector<int32_t>{1, 4}));
}

TEST_F(SearchBounds, AReferenceHoldsAQueryNumberOfAtMostNineteenPlaces) {
    std::vector<uint8_t> entries(ENTRY, 0);
    entries[1] = 0x12;
    set_answer_doc(entries.data(), 77);
    ASSERT_TRUE(save_answer_set(sets_, 5, entries.data(), 1));
    Archive a("");
    // Between the quotes stand at most 19 places, blanks and digits: a
    // longer text is no query number.
    struct Case {
        int blanks; // between the opening quote and the number
        int32_t found;
    };
    for (const Case c : {Case{0, 1}, Case{18, 1}, Case{19, 0}}) {
        SCOPED_TRACE(c.blanks);
        const std::string v = "\"" + std::string(size_t(c.blanks), ' ') + nat(5) + "\"";
        SearchOutcome o = search(a, {Row().value(v)});
        EXPECT_EQ(o.list_count(0), c.found);
        if (c.found) {
            EXPECT_EQ(doc_at(o, 0, 0), 77);
        }
    }
}

} // namespace
