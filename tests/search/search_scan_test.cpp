// The answer search over small archives: what each kind of criterion finds,
// the cut of the blocks, the limits, reference rows and the combination.
#include "search/answer_file.h"
#include "tests/search/search_fixture.h"

#include "archive/dictionary.h"
#include "charset/charset.h"
#include "platform/platform.h"
#include "search/scan/blocks.h"
#include "search/scan/scan.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace search_test;

namespace {

class SearchTest : public search_test::WithAnswerSets {
protected:
    // DataDict records the look-up knows: key (form, field, subfield).
    std::map<std::vector<uint8_t>, std::pair<int, int>> dict;
    std::vector<ScanNotice> notices;
    int progress_calls = 0;
    int stop_after = -1; // progress calls before asking to stop


    void define(int form, int field, int subfield) {
        Row r;
        r.form(form);
        dict[{r.b[0], r.b[1], uint8_t(field), uint8_t(subfield)}] = {field, subfield};
    }

    SearchHooks hooks() {
        SearchHooks h;
        h.lookup = [this](const uint8_t key[4], uint8_t rec[73]) {
            auto it = dict.find(std::vector<uint8_t>(key, key + 4));
            if (it == dict.end()) return false;
            rec[DD_FIELD] = uint8_t(it->second.first);
            rec[DD_SUBFIELD] = uint8_t(it->second.second);
            return true;
        };
        // After every block, so that a stop falls where the test says.
        h.progress_ms = 0;
        h.progress = [this](int64_t) { return ++progress_calls == stop_after; };
        h.notice = [this](ScanNotice n) { notices.push_back(n); };
        return h;
    }

    SearchOutcome search(const Archive& a, const std::vector<Row>& rows) {
        std::vector<uint8_t> bytes = rows_of(rows);
        return run_search(query_of(a, bytes, sets_), hooks());
    }

    std::vector<Answer> list(const SearchOutcome& o, int row) { return answers_of(o.list[row]); }
    std::vector<Answer> result(const SearchOutcome& o) { return answers_of(o.result); }
};

TEST_F(SearchTest, TextFindsEveryOccurrenceOverlappingOnesIncluded) {
    Archive a(record(7, "  12", {{1, 0, -1, "xaaaax"}, {2, 1, -1, "aaa"}}) + record(9, "  12", {{3, 0, -1, "ba"}}));
    SearchOutcome o = search(a, {Row().value("aa")});
    EXPECT_EQ(list(o, 0), (std::vector<Answer>{{12, 1, 0, 7}, {12, 1, 0, 7}, {12, 1, 0, 7}, {12, 2, 1, 7}, {12, 2, 1, 7}}));
    EXPECT_EQ(o.row_count[0], 5);
    EXPECT_EQ(o.documents, 1);
    EXPECT_TRUE(o.scanned);
}

TEST_F(SearchTest, FormAndFieldRestrictTextCriteria) {
    std::string data = record(1, "  12", {{1, 0, -1, "kw"}, {2, 0, -1, "kw"}, {2, 3, -1, "kw"}}) +
                       record(2, "  34", {{2, 0, -1, "kw"}}) + record(3, "1234", {{2, 0, -1, "kw"}});
    Archive a(data);
    struct Case {
        const char* name;
        Row row;
        std::vector<Answer> want;
    };
    const Case cases[] = {
        {"no form: every field of every document", Row().value("kw"),
         {{12, 1, 0, 1}, {12, 2, 0, 1}, {12, 2, 3, 1}, {34, 2, 0, 2}, {1234, 2, 0, 3}}},
        {"a form: any field of that form", Row().value("kw").form(12), {{12, 1, 0, 1}, {12, 2, 0, 1}, {12, 2, 3, 1}}},
        {"form and field", Row().value("kw").form(12).field(2), {{12, 2, 0, 1}}},
        {"form, field and subfield", Row().value("kw").form(12).field(2, 3), {{12, 2, 3, 1}}},
        {"a four-digit form", Row().value("kw").form(1234).field(2), {{1234, 2, 0, 3}}},
        {"a field without a form restricts nothing", Row().value("kw").field(2),
         {{12, 1, 0, 1}, {12, 2, 0, 1}, {12, 2, 3, 1}, {34, 2, 0, 2}, {1234, 2, 0, 3}}},
    };
    for (const Case& c : cases) {
        SearchOutcome o = search(a, {c.row});
        EXPECT_EQ(list(o, 0), c.want) << c.name;
    }
}

TEST_F(SearchTest, OperatorCriteriaCompareNationalDigitNumbersAsFields) {
    define(12, 4, 0);
    std::string data;
    const long values[] = {99, 100, 101, 1000};
    for (int i = 0; i < 4; ++i) data += record(10 + i, "  12", {{1, 0, -1, "t"}, {4, 0, -1, nat(values[i])}});
    // Another form's field 4 is never compared.
    data += record(20, "  34", {{4, 0, -1, nat(500)}});
    Archive a(data);
    struct Case {
        const char* op;
        std::vector<int32_t> docs;
    };
    const Case cases[] = {
        {" <", {12, 13}},     // 101 and the longer 1000
        {">=", {10, 11}},     // 100 and below
        {" >", {10}},
        {"=<", {11, 12, 13}},
        {" #", {10, 12, 13}},
    };
    for (const Case& c : cases) {
        SearchOutcome o = search(a, {Row().form(12).field(4).op(c.op).value(nat(100))});
        std::vector<int32_t> docs;
        for (const Answer& e : list(o, 0)) docs.push_back(e.doc);
        EXPECT_EQ(docs, c.docs) << "operator '" << c.op << "'";
    }
}

// " =": the field's whole value is the criterion's, the blanks around
// either left out; a value that holds it and more is no match.
TEST_F(SearchTest, TheEqualityOperatorFindsTheWholeValueOnly) {
    define(12, 7, 0);
    const std::string harbour = "harbour";
    const std::string eighty(80, 'h');
    struct Doc {
        int doc;
        std::string value;
    };
    const Doc docs[] = {
        {1, "harbour"},           {2, "old harbour"},    {3, "harbour master"},
        {4, "  harbour"},         {5, "harbour  "},      {6, std::string("harbour\0\0", 9)},
        {7, "harbou"},            {8, "Harbour"},        {9, eighty},
        {10, eighty + "h"},       {11, eighty + "   "}, {12, std::string("harb\x1F" "our", 8)},
    };
    std::string data;
    for (const Doc& d : docs) data += record(d.doc, "  12", {{7, 0, -1, d.value}, {8, 0, -1, "harbour"}});
    // A repeated field: each occurrence is a value of its own.
    data += record(13, "  12", {{7, 0, 0, "old harbour"}, {7, 0, 1, "harbour"}});
    // The same value in another form is not this field.
    data += record(14, "  34", {{7, 0, -1, "harbour"}});
    Archive a(data);
    struct Case {
        std::string value;
        std::vector<int32_t> docs;
    };
    const Case cases[] = {
        {harbour, {1, 4, 5, 6, 13}},
        {"harbour  ", {1, 4, 5, 6, 13}}, // the criterion's own blanks after it
        {"old harbour", {2, 13}},
        {eighty, {9, 11}},
        {std::string("harb\x1F" "our", 8), {12}},
    };
    for (const Case& c : cases) {
        SearchOutcome o = search(a, {Row().form(12).field(7).op(" =").value(c.value)});
        std::vector<int32_t> found;
        for (const Answer& e : list(o, 0)) found.push_back(e.doc);
        EXPECT_EQ(found, c.docs) << c.value;
    }
    // A text criterion finds every value that holds the text: one hit in
    // each of 1-6, two in 13.
    SearchOutcome o = search(a, {Row().form(12).field(7).value(harbour)});
    EXPECT_EQ(o.list_count(0), 8);
}

// The address table names documents 0-2 (three entries); the record of
// document 3 stands in the file all the same. It is the first document
// past the table's end: no answer, and its entry (there is none) never
// read.
TEST_F(SearchTest, ARecordOfTheDocumentJustPastTheAddressTableIsNoAnswer) {
    const std::string plain = record(1, "  12", {{1, 0, -1, "kw"}}) +
                              record(2, "  12", {{1, 0, -1, "kw"}}) +
                              record(3, "  12", {{1, 0, -1, "kw"}});
    std::map<int, int64_t> at = record_starts(plain);
    at.erase(3);
    Archive a(plain, at);
    std::vector<int32_t> docs;
    for (const Answer& e : list(search(a, {Row().value("kw")}), 0)) docs.push_back(e.doc);
    EXPECT_EQ(docs, (std::vector<int32_t>{1, 2}));
}

TEST_F(SearchTest, OperatorValueSkipsTheOccurrencePairAndStopsAtControlBytes) {
    define(12, 5, 0);
    Archive a(record(1, "  12", {{5, 0, 0, nat(7)}, {5, 0, 1, nat(300)}}));
    SearchOutcome o = search(a, {Row().form(12).field(5).op(" >").value(nat(8))});
    EXPECT_EQ(list(o, 0), (std::vector<Answer>{{12, 5, 0, 1}})); // 8 > 7, not 8 > 300
}

TEST_F(SearchTest, OperatorOnFieldWithoutSubfieldMeetsSubfieldTagsWithEmptyValue) {
    define(12, 3, 0);
    Archive a(record(1, "  12", {{3, 0, -1, nat(5)}, {3, 2, -1, nat(5)}}));
    // The subfield item's value reads as empty (80 spaces): it differs from 5.
    SearchOutcome o = search(a, {Row().form(12).field(3).op(" #").value(nat(5))});
    EXPECT_EQ(list(o, 0), (std::vector<Answer>{{12, 3, 2, 1}}));
}

TEST_F(SearchTest, OperatorCriteriaWithoutFormOrDictionaryRecordFindNothing) {
    define(12, 3, 0);
    Archive a(record(1, "  12", {{3, 0, -1, nat(5)}}));
    EXPECT_EQ(search(a, {Row().field(3).op(" #").value(nat(1))}).total_entries, 0);
    EXPECT_EQ(search(a, {Row().form(12).field(9).op(" #").value(nat(1))}).total_entries, 0);
}

TEST_F(SearchTest, LeadingBangIsNotSearchedAndBlankValueFindsNothing) {
    Archive a(record(1, "  12", {{1, 0, -1, "abc !abc"}}));
    SearchOutcome bang = search(a, {Row().value("!abc")});
    EXPECT_EQ(bang.row_count[0], 2);
    SearchOutcome blank = search(a, {Row()});
    EXPECT_EQ(blank.total_entries, 0);
    EXPECT_FALSE(blank.scanned);
}

// The query form's editors keep a typed word as the archive holds it, so a
// text is looked for exactly as it stands: a word finds the values that
// hold it as a word's end, and the same letters with the last one joined
// on find only the words that go on after them.
TEST_F(SearchTest, ATextIsLookedForAsItStands) {
    // Stored in screen order: the first byte is the last letter read.
    std::string joined = charset::national("کتاب");
    joined[0] = char(charset::shape_table[uint8_t(joined[0])].forms[1]);
    ASSERT_NE(joined, charset::national("کتاب"));
    Archive a(record(1, "  12", {{1, 0, -1, charset::national("کتاب")}}) +
              record(2, "  12", {{1, 0, -1, charset::national("کتابها")}}) +
              record(3, "  12", {{1, 0, -1, charset::national("کتب")}}));
    struct Case {
        std::string typed;
        std::vector<Answer> found;
    };
    const Case cases[] = {
        {charset::national("کتاب"), {{12, 1, 0, 1}}},
        {charset::national("کتب"), {{12, 1, 0, 3}}},
        {joined, {{12, 1, 0, 2}}},
        {charset::national("کت"), {}}, // a word's end, where the values go on
    };
    for (const Case& c : cases) {
        Criterion t = compile_criterion(Row().value(c.typed).b, 0, {});
        EXPECT_EQ(std::string(t.pattern, t.pattern + t.pattern_len), c.typed);
        EXPECT_EQ(list(search(a, {Row().value(c.typed)}), 0), c.found) << charset::national_to_utf8(c.typed);
    }
}

TEST_F(SearchTest, MatchesOutsideFieldsBelongToNoDocument) {
    // The header's digits and bytes before the first record are no field.
    Archive a("007" + record(7, "  12", {{1, 0, -1, "007"}}));
    SearchOutcome o = search(a, {Row().value("007")});
    EXPECT_EQ(list(o, 0), (std::vector<Answer>{{12, 1, 0, 7}}));
}

// Records of exactly the given total length, each with one field.
std::string records_filling(int32_t total, int first_doc, const std::string& needle) {
    std::string out;
    int doc = first_doc;
    while (int32_t(out.size()) < total) {
        int32_t left = total - int32_t(out.size());
        int32_t len = left < 400 ? left : 300;
        std::string value = needle + std::string(size_t(len - 26 - needle.size()), 'x');
        out += record(doc++, "  12", {{1, 0, -1, value}});
    }
    return out;
}

TEST_F(SearchTest, FullBlockAtTheEndIsCutAtItsLastRecordStartAndReadAgain) {
    std::string data = records_filling(BLOCK_BYTES, 1, "nd");
    ASSERT_EQ(data.size(), size_t(BLOCK_BYTES));
    int records = 0;
    for (char c : data) records += c == 0x01;
    Archive a(data);
    SearchOutcome o = search(a, {Row().value("nd")});
    EXPECT_EQ(o.row_count[0], records); // the last record once, not lost, not twice
    EXPECT_EQ(o.documents, records);
    EXPECT_EQ(o.bytes_scanned, BLOCK_BYTES);
    EXPECT_TRUE(notices.empty());
}

TEST_F(SearchTest, RecordsAcrossManyBlocksAreEachScannedWhole) {
    // A match at the very end of every record's value: the byte before the
    // next record start.
    std::string data;
    for (int d = 1; d <= 1000; ++d) data += record(d, "  12", {{1, 0, -1, std::string(size_t(200 + d % 97), 'x') + "ZQ"}});
    Archive a(data);
    SearchOutcome o = search(a, {Row().value("ZQ")});
    EXPECT_EQ(o.row_count[0], 1000);
    EXPECT_EQ(o.documents, 1000);
    EXPECT_EQ(o.bytes_scanned, int64_t(data.size()));
    EXPECT_GT(progress_calls, 3);
}

TEST_F(SearchTest, LongStretchIsCutAtAnOchMarkAndKeepsItsRecord) {
    std::string stretch = std::string(40000, 'x') + "N1" + '\x08' + std::string(30000, 'y') + "N1";
    std::string data = record(5, "  12", {{1, 0, -1, "N1"}}) + record(6, "  34", {{2, 1, -1, stretch}}) +
                       record(7, "  12", {{3, 0, -1, "N1"}});
    Archive a(data);
    SearchOutcome o = search(a, {Row().value("N1")});
    EXPECT_EQ(list(o, 0),
              (std::vector<Answer>{{12, 1, 0, 5}, {34, 2, 1, 6}, {34, 2, 1, 6}, {12, 3, 0, 7}}));
    EXPECT_TRUE(notices.empty());
}

TEST_F(SearchTest, FullBlockWithoutRecordStartOrMarkIsInvalidAndEndsTheReading) {
    std::string data = record(5, "  12", {{1, 0, -1, "N1"}}) +
                       record(6, "  12", {{1, 0, -1, std::string(70000, 'z') + "N1"}});
    Archive a(data);
    SearchOutcome o = search(a, {Row().value("N1")});
    EXPECT_EQ(notices, std::vector<ScanNotice>{ScanNotice::invalid_block});
    EXPECT_TRUE(o.invalid_block);
    EXPECT_EQ(list(o, 0), (std::vector<Answer>{{12, 1, 0, 5}})); // the hits so far stay
}

TEST_F(SearchTest, HitsBeyondTheLimitAreOnlyCountedPerRow) {
    // Latin letters could also stand in a record header; national letters
    // cannot, and are counted without placing each occurrence.
    for (char letter : {'q', char(0xE0)}) {
        std::string data;
        for (int d = 1; d <= 2000; ++d) data += record(d, "  12", {{1, 0, -1, std::string(20, letter)}});
        Archive a(data);
        // 2000 * 19 overlapping hits of two letters in two blocks; then 2000 of the
        // other row, which has room of its own for all of them.
        SearchOutcome o =
            search(a, {Row().value(std::string(2, letter)).then('|'), Row().value(std::string(20, letter))});
        EXPECT_TRUE(o.overflow);
        EXPECT_EQ(o.row_count[0], 2000 * 19) << int(uint8_t(letter));
        EXPECT_EQ(o.row_count[1], 2000) << int(uint8_t(letter));
        EXPECT_EQ(o.list_count(0), 5999) << int(uint8_t(letter));
        EXPECT_EQ(o.list_count(1), 2000) << int(uint8_t(letter));
        EXPECT_TRUE(o.cut[0]);
        EXPECT_FALSE(o.cut[1]);
    }
}

TEST_F(SearchTest, StoppingKeepsTheHitsSoFar) {
    std::string data;
    for (int d = 1; d <= 1000; ++d) data += record(d, "  12", {{1, 0, -1, std::string(250, 'x') + "ZQ"}});
    Archive a(data);
    stop_after = 1;
    SearchOutcome o = search(a, {Row().value("ZQ")});
    EXPECT_TRUE(o.stopped);
    EXPECT_GT(o.row_count[0], 0);
    EXPECT_LT(o.row_count[0], 1000);
    EXPECT_EQ(o.result_count, o.row_count[0]);
}

TEST_F(SearchTest, MissingDataFileEndsTheScanAsAtTheEnd) {
    Archive a("");
    std::filesystem::remove(a.dir() + "/VELOR.OVR");
    SearchOutcome o = search(a, {Row().value("x")});
    EXPECT_FALSE(o.scanned);
    EXPECT_EQ(o.total_entries, 0);
}

// An archive of about 3 MB (some 50 blocks), "ZQ" once in every record.
std::string many_blocks(int records = 10000) {
    std::string data;
    for (int d = 1; d <= records; ++d) data += record(d, "  12", {{1, 0, -1, std::string(size_t(250 + d % 97), 'x') + "ZQ"}});
    return data;
}

struct Way {
    const char* name;
    int threads;
    BlockSource source;
};
const Way WAYS[] = {
    {"one thread, mapped", 1, BlockSource::mapped},
    {"four threads, mapped", 4, BlockSource::mapped},
    {"one thread, read", 1, BlockSource::read},
    {"four threads, read", 4, BlockSource::read},
};

TEST_F(SearchTest, FileThatShrinksWhileItIsScannedIsUnreadableAndKeepsTheHitsBefore) {
    const std::string data = many_blocks();
    for (const Way& w : WAYS) {
        Archive a(data);
        SearchHooks h = hooks();
        h.threads = w.threads;
        h.source = w.source;
        // Once the file is open (and mapped): another program cuts it to a
        // third; reading past the new end of a mapping faults.
        h.scan_started = [&](int64_t) { ASSERT_EQ(::truncate(a.path().c_str(), off_t(data.size() / 3)), 0); };
        std::vector<uint8_t> bytes = rows_of({Row().value("ZQ")});
        SearchOutcome o = run_search(query_of(a, bytes, sets_), h);
        EXPECT_TRUE(o.unreadable) << w.name;
        EXPECT_TRUE(o.scanned) << w.name;
        EXPECT_GT(o.bytes_scanned, 0) << w.name;
        EXPECT_LE(o.bytes_scanned, int64_t(data.size() / 3)) << w.name;
        // Every record wholly in the blocks taken, once.
        EXPECT_GT(o.row_count[0], 1000) << w.name;
        EXPECT_LE(o.row_count[0], 10000 / 3 + 1) << w.name;
        EXPECT_EQ(o.documents, o.row_count[0]) << w.name;
    }
}

// Another program changes the data file while the search reads it: cut
// by a byte, by less than a page, by a page and just under, rewritten in
// place at the same length, or replaced by a file of the same bytes. Each
// is caught once the scan has
// read its blocks (a cut within the last page reads as zeros through the
// mapping and faults nowhere), on every source and thread count: the file
// cannot be read, and the outcome says which.
TEST_F(SearchTest, AFileChangedDuringTheSearchIsUnreadableUnlessItOnlyGrew) {
    const std::string data = many_blocks();
    struct Change {
        const char* name;
        std::function<void(const Archive&)> make;
    };
    auto cut = [&](off_t bytes) {
        return [&data, bytes](const Archive& a) {
            ASSERT_EQ(::truncate(a.path().c_str(), off_t(data.size()) - bytes), 0);
        };
    };
    const Change changes[] = {
        {"cut by 1 byte", cut(1)},
        {"cut by 100 bytes", cut(100)},
        {"cut by 4095 bytes", cut(4095)},
        {"cut by 4096 bytes", cut(4096)},
        // A byte changed, the length as it was: only the time of the last
        // write tells (set a second on, which the file system's clock may
        // not have moved by yet).
        {"rewritten in place at the same length", [&data](const Archive& a) {
             const int fd = ::open(a.path().c_str(), O_RDWR);
             ASSERT_GE(fd, 0);
             const off_t middle = off_t(data.size() / 2);
             char byte = 0;
             ASSERT_EQ(::pread(fd, &byte, 1, middle), 1);
             byte = char(byte ^ 0x55);
             ASSERT_EQ(::pwrite(fd, &byte, 1, middle), 1);
             struct stat st {};
             ASSERT_EQ(::fstat(fd, &st), 0);
             struct timespec times[2] = {st.st_atim, st.st_mtim};
             times[1].tv_sec += 1;
             ASSERT_EQ(::futimens(fd, times), 0);
             ::close(fd);
             ASSERT_EQ(std::filesystem::file_size(a.path()), data.size());
         }},
        {"replaced by the same bytes", [](const Archive& a) {
             const std::string copy = a.path() + ".new";
             std::filesystem::copy_file(a.path(), copy);
             std::filesystem::rename(copy, a.path());
         }},
    };
    std::vector<Way> ways(std::begin(WAYS), std::end(WAYS));
    ways.push_back({"every core, mapped", 0, BlockSource::mapped});
    ways.push_back({"every core, read", 0, BlockSource::read});
    for (const Change& c : changes) {
        for (const Way& w : ways) {
            Archive a(data);
            SearchHooks h = hooks();
            h.threads = w.threads;
            h.source = w.source;
            // After the first block is taken, while the rest are read.
            int calls = 0;
            h.progress = [&](int64_t) {
                if (++calls == 1) c.make(a);
                return false;
            };
            std::vector<uint8_t> bytes = rows_of({Row().value("ZQ")});
            const SearchOutcome o = run_search(query_of(a, bytes, sets_), h);
            EXPECT_TRUE(o.unreadable) << c.name << ", " << w.name;
            EXPECT_EQ(o.unreadable_path, a.path()) << c.name << ", " << w.name;
        }
    }
    // Unchanged, the same search reads the file whole.
    Archive a(data);
    std::vector<uint8_t> bytes = rows_of({Row().value("ZQ")});
    const SearchOutcome o = run_search(query_of(a, bytes, sets_), hooks());
    EXPECT_FALSE(o.unreadable);
    EXPECT_EQ(o.row_count[0], 10000);
    // Grown, as the archive's writer grows it (a record appended, its
    // address not yet written): the answer is the archive's as the search
    // found it at its start, on every way of reading.
    for (const Way& w : ways) {
        Archive g(data);
        SearchHooks h = hooks();
        h.threads = w.threads;
        h.source = w.source;
        int calls = 0;
        h.progress = [&](int64_t) {
            if (++calls == 1) {
                std::FILE* f = std::fopen(g.path().c_str(), "ab");
                std::string more = record(20001, "  12", {{1, 0, -1, "ZQ ZQ"}});
                for (char& ch : more) ch = char(uint8_t(ch) ^ DOCUMENT_XOR);
                std::fwrite(more.data(), 1, more.size(), f);
                std::fclose(f);
            }
            return false;
        };
        const SearchOutcome grown = run_search(query_of(g, bytes, sets_), h);
        EXPECT_FALSE(grown.unreadable) << w.name;
        EXPECT_EQ(grown.row_count[0], 10000) << w.name;
    }
}

// A SIGBUS that is no fault of the mapping: sent to the process while a
// mapped file is scanned.
volatile sig_atomic_t g_seen_bus = 0;
void note_bus(int) { g_seen_bus = g_seen_bus + 1; }

TEST_F(SearchTest, ASigbusThatIsNotAFaultOfTheMappingReachesTheHandlerBeforeIt) {
    Archive a(many_blocks(2000));
    struct sigaction mine {}, before {};
    mine.sa_handler = note_bus;
    sigemptyset(&mine.sa_mask);
    ASSERT_EQ(::sigaction(SIGBUS, &mine, &before), 0);
    g_seen_bus = 0;
    SearchHooks h = hooks();
    h.threads = 3;
    h.progress = [](int64_t) {
        if (g_seen_bus == 0) ::raise(SIGBUS);
        return false;
    };
    std::vector<uint8_t> bytes = rows_of({Row().value("ZQ")});
    SearchOutcome o = run_search(query_of(a, bytes, sets_), h);
    EXPECT_EQ(g_seen_bus, 1);
    EXPECT_FALSE(o.unreadable);
    EXPECT_EQ(o.row_count[0], 2000);
    // And the handler is the one it was before the scan.
    struct sigaction now {};
    ::sigaction(SIGBUS, nullptr, &now);
    EXPECT_EQ(now.sa_handler, &note_bus);
    ::sigaction(SIGBUS, &before, nullptr);
}

TEST_F(SearchTest, HooksRunOnTheCallingThreadBlockByBlockInFileOrder) {
    const std::string data = many_blocks();
    Archive a(data);
    for (const Way& w : WAYS) {
        SearchHooks h = hooks();
        h.threads = w.threads;
        h.source = w.source;
        const std::thread::id caller = std::this_thread::get_id();
        std::vector<int64_t> consumed;
        bool elsewhere = false;
        h.scan_started = [&](int64_t length) {
            elsewhere = elsewhere || std::this_thread::get_id() != caller;
            EXPECT_EQ(length, int64_t(data.size()));
        };
        h.progress = [&](int64_t c) {
            elsewhere = elsewhere || std::this_thread::get_id() != caller;
            consumed.push_back(c);
            return false;
        };
        h.scan_finished = [&] { elsewhere = elsewhere || std::this_thread::get_id() != caller; };
        std::vector<uint8_t> bytes = rows_of({Row().value("ZQ")});
        SearchOutcome o = run_search(query_of(a, bytes, sets_), h);
        EXPECT_FALSE(elsewhere) << w.name;
        EXPECT_EQ(o.threads, w.threads) << w.name;
        ASSERT_GT(consumed.size(), size_t(40)) << w.name;
        // Each block is at most a block's length past the one before.
        for (size_t i = 1; i < consumed.size(); ++i) {
            EXPECT_GT(consumed[i], consumed[i - 1]) << w.name;
            EXPECT_LE(consumed[i] - consumed[i - 1], BLOCK_BYTES) << w.name;
        }
        EXPECT_EQ(consumed.back(), int64_t(data.size())) << w.name;
        EXPECT_EQ(o.row_count[0], 10000) << w.name;
    }
}

TEST_F(SearchTest, StoppingEndsEveryThreadAtTheSameBlockAsOneThread) {
    Archive a(many_blocks());
    std::vector<uint8_t> bytes = rows_of({Row().value("ZQ").then('|'), Row().value("x").form(12)});
    struct Stopped {
        int64_t bytes;
        int64_t rows[2];
        std::vector<uint8_t> answers;
    };
    std::vector<Stopped> seen;
    for (const Way& w : WAYS) {
        SearchHooks h = hooks();
        h.threads = w.threads;
        h.source = w.source;
        int calls = 0;
        h.progress = [&](int64_t) { return ++calls == 7; };
        SearchOutcome o = run_search(query_of(a, bytes, sets_), h);
        EXPECT_TRUE(o.stopped) << w.name;
        EXPECT_EQ(calls, 7) << w.name; // nothing more is taken once asked to stop
        seen.push_back({o.bytes_scanned, {o.row_count[0], o.row_count[1]}, o.result});
    }
    for (const Stopped& s : seen) {
        EXPECT_EQ(s.bytes, seen[0].bytes);
        EXPECT_EQ(s.rows[0], seen[0].rows[0]);
        EXPECT_EQ(s.rows[1], seen[0].rows[1]);
        EXPECT_TRUE(s.answers == seen[0].answers);
    }
    EXPECT_GT(seen[0].rows[0], 0);
    EXPECT_LT(seen[0].rows[0], 10000);
}

// A read of the data file that fails, through the platform's file calls:
// every read that reaches past the given offset.
int64_t g_fail_past = 0;
long failing_past(int fd, void* buf, size_t n, int64_t offset) {
    if (offset + int64_t(n) > g_fail_past) return -1;
    return long(::pread(fd, buf, n, off_t(offset)));
}

TEST_F(SearchTest, AReadThatFailsMakesTheFileUnreadableAndKeepsTheHitsBefore) {
    const std::string data = many_blocks();
    Archive a(data);
    std::vector<uint8_t> bytes = rows_of({Row().value("ZQ")});
    for (int threads : {1, 4}) {
        g_fail_past = int64_t(data.size()) / 2;
        platform::file_ops().read_at = failing_past;
        SearchHooks h = hooks();
        h.source = BlockSource::read;
        h.threads = threads;
        SearchOutcome o = run_search(query_of(a, bytes, sets_), h);
        platform::reset_file_ops();
        EXPECT_TRUE(o.unreadable) << threads;
        EXPECT_GT(o.bytes_scanned, 0) << threads;
        EXPECT_LT(o.bytes_scanned, int64_t(data.size()) / 2) << threads;
        // Every record that lies wholly in the bytes taken, and no other.
        long records = 0;
        for (int64_t p = 0; p < o.bytes_scanned; ++p) records += data[size_t(p)] == 0x01 ? 1 : 0;
        EXPECT_EQ(o.row_count[0], records) << threads;
        EXPECT_EQ(data[size_t(o.bytes_scanned)], 0x01) << threads;
    }
}

TEST_F(SearchTest, ConnectivesCombineTheRowsInOrder) {
    Archive a(record(1, "  12", {{1, 0, -1, "red"}}) + record(2, "  12", {{1, 0, -1, "red blue"}}) +
              record(3, "  12", {{2, 0, -1, "blue"}}));
    SearchOutcome both = search(a, {Row().value("red").then('&'), Row().value("blue")});
    EXPECT_EQ(result(both), (std::vector<Answer>{{12, 1, 0, 2}}));
    EXPECT_EQ(both.row_count[0], 2);
    EXPECT_EQ(both.row_count[1], 2);
    SearchOutcome either = search(a, {Row().value("red").then('|'), Row().value("blue")});
    EXPECT_EQ(either.documents, 3);
    SearchOutcome none = search(a, {Row().value("red"), Row().value("blue")});
    EXPECT_EQ(result(none), (std::vector<Answer>{{12, 1, 0, 1}, {12, 1, 0, 2}})); // the first row only
}

TEST_F(SearchTest, ReferenceRowsTakeStoredAnswerSets) {
    Archive a(record(1, "  12", {{1, 0, -1, "red"}}) + record(2, "  12", {{1, 0, -1, "red blue"}}) +
              record(3, "  12", {{2, 0, -1, "blue"}}));
    SearchOutcome first = search(a, {Row().value("blue")});
    ASSERT_TRUE(save_answer_set(sets_, 1, first.result.data(), first.result_count));
    ASSERT_EQ(pos_count(sets_, 1), 2);

    SearchOutcome with_and = search(a, {Row().value("red").then('&'), Row().reference(1)});
    EXPECT_EQ(list(with_and, 1), (std::vector<Answer>{{12, 1, 0, 2}, {12, 2, 0, 3}}));
    EXPECT_EQ(with_and.row_count[1], 2);
    EXPECT_EQ(result(with_and), (std::vector<Answer>{{12, 1, 0, 2}}));

    SearchOutcome with_or = search(a, {Row().reference(1).then('|'), Row().value("red")});
    EXPECT_EQ(with_or.documents, 3);
    EXPECT_EQ(list(with_or, 0), (std::vector<Answer>{{12, 1, 0, 2}, {12, 2, 0, 3}}));
    EXPECT_EQ(list(with_or, 1), (std::vector<Answer>{{12, 1, 0, 1}, {12, 1, 0, 2}}));

    struct Case {
        const char* name;
        int query;
    };
    for (Case c : {Case{"a query without answers", 2}, Case{"query 0", 0}, Case{"query 71", 71}}) {
        SearchOutcome o = search(a, {Row().value("red").then('&'), Row().reference(c.query)});
        EXPECT_EQ(o.list_count(1), 0) << c.name;
        EXPECT_EQ(o.result_count, 0) << c.name;
        SearchOutcome u = search(a, {Row().value("red").then('|'), Row().reference(c.query)});
        EXPECT_EQ(u.result_count, 2) << c.name;
    }
    SearchOutcome only_ref = search(a, {Row().reference(1)});
    EXPECT_FALSE(only_ref.scanned);
    EXPECT_EQ(only_ref.result_count, 2);
}

TEST_F(SearchTest, SavedSetsAppendAndRecordTheirPlace) {
    Archive a(record(1, "  12", {{1, 0, -1, "red"}}) + record(2, "  12", {{1, 0, -1, "red"}}));
    SearchOutcome o = search(a, {Row().value("red")});
    ASSERT_TRUE(save_answer_set(sets_, 3, o.result.data(), o.result_count));
    ASSERT_TRUE(save_answer_set(sets_, 4, o.result.data(), 1));
    EXPECT_EQ(pos_offset(sets_, 3), 0u);
    EXPECT_EQ(pos_offset(sets_, 4), uint32_t(2 * ANSWER_ENTRY_BYTES));
    EXPECT_EQ(pos_count(sets_, 4), 1);
    EXPECT_FALSE(save_answer_set(sets_, 5, o.result.data(), 0));
    EXPECT_EQ(pos_count(sets_, 5), 0);
}

TEST(SearchScanner, FindsOverlappingOccurrencesInBlockOrder) {
    // As the file stores it, and plain: the marks follow the key.
    for (uint8_t key : {uint8_t(0), DOCUMENT_XOR}) {
        std::string block = record(1, "  12", {{1, 0, -1, "abababa"}});
        std::string pattern = "aba";
        for (char& c : block) c = char(uint8_t(c) ^ key);
        for (char& c : pattern) c = char(uint8_t(c) ^ key);
        const uint8_t* pat = reinterpret_cast<const uint8_t*>(pattern.data());
        const uint8_t len = 3;
        Finder f;
        prepare_finder(f, &pat, &len, 1, nullptr, best_isa());
        SearchContext ctx;
        start_scan(ctx, reinterpret_cast<const uint8_t*>(block.data()), int32_t(block.size()), 0, f, RecordPlace{},
                   PlaceRules{stored_marks(key), {}});
        std::vector<int32_t> at;
        while (scan_next_match(ctx)) at.push_back(ctx.match);
        EXPECT_EQ(at, (std::vector<int32_t>{25, 27, 29})) << int(key);
        EXPECT_EQ(std::string(ctx.doc, ctx.doc + 6), "000001") << int(key);
        EXPECT_EQ(ctx.field, 1) << int(key);
        EXPECT_EQ(ctx.left, 0) << int(key);
    }
}

} // namespace
