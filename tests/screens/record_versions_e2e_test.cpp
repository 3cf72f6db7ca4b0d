// Records the address table does not point at, as the operator meets them
// in the real station: a letter edited (its new record appended, its
// address moved, the old bytes left), a record written but not yet
// addressed, and a last record cut short though addressed. The counts,
// the statistics, the summary, the document, the export and the query
// tool all agree with what the address table's records hold, and none
// shows the old text.
#include "tests/screens/search_screen.h"
#include "tests/tools/query/program_run.h"

#include "archive/scramble.h"
#include "charset/charset.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace fs = std::filesystem;

namespace {

constexpr int EDITED = 3; // a letter that holds the word in three fields
const char* const WORD = "اسناد";
const char* const NEW_WORD = "ققققق"; // in its place in the new record

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void spit(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The archive's records as the tests read them: the address table's
// entries and the data file unscrambled.
struct Records {
    std::string data;
    std::vector<int32_t> address;
    explicit Records(const fs::path& dir) {
        data = slurp(dir / "VELOR.OVR");
        for (char& c : data) c = char(uint8_t(c) ^ DOCUMENT_XOR);
        const std::string rba = slurp(dir / "RBA.dat");
        for (size_t at = 0; at + 4 <= rba.size(); at += 4)
            address.push_back(int32_t(uint8_t(rba[at]) | uint8_t(rba[at + 1]) << 8 | uint8_t(rba[at + 2]) << 16 |
                                      uint32_t(uint8_t(rba[at + 3])) << 24));
    }
    std::string record(int doc) const {
        const size_t at = size_t(address[size_t(doc)]);
        return data.substr(at, size_t(std::stoi(data.substr(at + 7, 5))));
    }
    void write(const fs::path& dir) const {
        std::string bytes = data;
        for (char& c : bytes) c = char(uint8_t(c) ^ DOCUMENT_XOR);
        spit(dir / "VELOR.OVR", bytes);
        std::string rba;
        for (int32_t a : address)
            for (int i = 0; i < 4; ++i) rba += char(uint32_t(a) >> (8 * i));
        spit(dir / "RBA.dat", rba);
    }
};

size_t occurrences(const std::string& in, const std::string& what) {
    size_t n = 0;
    for (size_t at = in.find(what); at != std::string::npos; at = in.find(what, at + 1)) ++n;
    return n;
}

std::string renumbered(std::string record, int doc) {
    char number[8];
    std::snprintf(number, sizeof number, "%06d", doc);
    return record.replace(1, 6, number);
}

class RecordVersionsE2E : public SearchE2E {
  protected:
    void SetUp() override {
        StationTest::SetUp();
        Records r(station_);
        const std::string word = charset::national(WORD), new_word = charset::national(NEW_WORD);
        ASSERT_EQ(word.size(), new_word.size());
        // What the search must find: the word in the records the table
        // points at, but the edited letter's.
        for (int doc = 0; doc < int(r.address.size()); ++doc) {
            if (r.address[size_t(doc)] < 0 || doc == EDITED) continue;
            const std::string rec = r.record(doc);
            const size_t n = occurrences(rec, word);
            hits_ += long(n);
            if (n > 0 && rec.substr(12, 4) == "1001") letters_.insert(doc);
            if (n > 0) documents_.insert(doc);
        }
        const std::string old_record = r.record(EDITED);
        ASSERT_EQ(occurrences(old_record, word), 3u);
        // The letter edited: its new record at the end, the word gone.
        std::string edited = old_record;
        for (size_t at = edited.find(word); at != std::string::npos; at = edited.find(word, at))
            edited.replace(at, word.size(), new_word);
        r.address[EDITED] = int32_t(r.data.size());
        r.data += edited;
        // A record written and not yet addressed, of a number beyond the
        // table.
        r.data += renumbered(old_record, 400);
        // A last record cut short, its address written all the same.
        r.address.resize(402, -1);
        r.address[401] = int32_t(r.data.size());
        r.data += renumbered(old_record, 401).substr(0, old_record.size() - 10);
        r.write(station_);
        start();
        wait_for_form();
    }
    // From the statistics, the summary of their first line's form.
    void open_summary() {
        s_->send_key("Enter");
        ASSERT_TRUE(s_->wait_for_text(shown("نمایش سند"))) << s_->screen_dump();
        s_->settle();
    }
    long hits_ = 0;
    std::set<int> documents_, letters_;
};

TEST_F(RecordVersionsE2E, CountsStatisticsSummaryExportAndQueryAgreeWithTheAddressedRecords) {
    type_value(WORD);
    search_until_question();
    EXPECT_EQ(number(COUNT_ROW, COUNT_COL, COUNT_CELLS), hits_) << s_->screen_dump();
    EXPECT_EQ(number(DOCUMENTS_ROW, COUNT_COL, COUNT_CELLS), long(documents_.size()));
    show_statistics();
    EXPECT_EQ(number(STAT_DOCUMENTS_ROW, 9, 6), long(documents_.size())) << s_->screen_dump();
    // The letters' summary, written out: exactly the letters that hold the
    // word, and no notice of a record.
    ASSERT_NO_FATAL_FAILURE(open_summary());
    EXPECT_EQ(s_->screen_dump().find(shown("رکورد خوانایی ندارد")), std::string::npos) << s_->screen_dump();
    s_->send_key("F2");
    ASSERT_TRUE(s_->wait_for_text(shown("قالب پرونده را برگزینید"))) << s_->screen_dump();
    s_->send_key("Enter"); // CSV
    ASSERT_TRUE(s_->wait_for_text(shown("نام پرونده"))) << s_->screen_dump();
    s_->settle();
    s_->send_key("Enter");
    ASSERT_TRUE(s_->wait_for_text(shown((std::to_string(letters_.size()) + " سند در پرونده نوشته شد").c_str()),
                                  10000))
        << s_->screen_dump();
    // (Each document as the demo sources give it; the sources' own letter
    // 3 still holds the word, the archive's no longer.)
    const ProgramRun exported = check_export("csv", (elsewhere_ / "answers-1-1001.csv").string(), {"--form", "1001"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    const std::vector<long> want(letters_.begin(), letters_.end());
    EXPECT_EQ(document_numbers(exported.out), want);
    // The query tool, on the same archive, finds the same letters.
    const ProgramRun q = run_program({QUERY_TOOL, station_.string(), "--format", "csv", "--form", "1001", WORD});
    ASSERT_EQ(q.status, 0) << q.err;
    const fs::path csv = root_ / "query.csv";
    spit(csv, q.out);
    const ProgramRun checked = check_export("csv", csv.string(), {"--form", "1001"});
    ASSERT_EQ(checked.status, 0) << checked.err;
    EXPECT_EQ(document_numbers(checked.out), want);
}

TEST_F(RecordVersionsE2E, TheEditedLetterShowsItsNewTextOnly) {
    type_value(NEW_WORD);
    search_until_question();
    // Its three fields, and in no other record that counts.
    EXPECT_EQ(number(COUNT_ROW, COUNT_COL, COUNT_CELLS), 3) << s_->screen_dump();
    EXPECT_EQ(number(DOCUMENTS_ROW, COUNT_COL, COUNT_CELLS), 1);
    show_statistics();
    ASSERT_NO_FATAL_FAILURE(open_summary());
    // Its line's subject holds the new word, not the old.
    const std::string line = codes(7, 0, 80);
    EXPECT_NE(line.find(charset::national(NEW_WORD)), std::string::npos) << s_->screen_dump();
    EXPECT_EQ(line.find(charset::national(WORD)), std::string::npos) << s_->screen_dump();
    // The letter on its form: the new word, and nowhere the old one.
    s_->send_key("Enter");
    ASSERT_TRUE(s_->wait_for_text(shown("شماره نامه"))) << s_->screen_dump();
    s_->settle();
    EXPECT_NE(s_->screen_dump().find(shown(NEW_WORD)), std::string::npos) << s_->screen_dump();
    EXPECT_EQ(s_->screen_dump().find(shown(WORD)), std::string::npos) << s_->screen_dump();
}

} // namespace
