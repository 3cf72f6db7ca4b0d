// Paging back and forth over lists of exactly one, two and more pages, and
// one line past: the query form's pages of 14 rows, the statistics' of 11
// lines, the summary's and the value ranking's of 15. PgDn on the last page
// never turns to an empty one, PgUp on the first never before the list.
// And the ranking's count without a record that breaks off.
#include "tests/screens/summary_fixture.h"

#include "platform/backend.h"
#include "screen/keyboard.h"
#include "screen/keys.h"
#include "screens/list_paging.h"
#include "screens/query_form.h"
#include "screens/value_ranking.h"
#include "window/window.h"

#include <cstring>
#include <functional>
#include <sstream>
#include <string>

using namespace summary_test;

namespace {

TEST(ListPages, PgDnAndPgUpStopAtTheEndsOfListsOfWholePages) {
    struct Case {
        int per_page, rows;
        std::vector<uint16_t> keys;
        std::vector<int> tops; // after each key
    };
    const uint16_t D = KEY_PGDN, U = KEY_PGUP;
    const Case cases[] = {
        // The query form: 14 rows a page.
        {14, 1, {D, U}, {0, 0}},
        {14, 13, {D}, {0}},
        {14, 14, {D, D, U}, {0, 0, 0}},
        {14, 15, {D, D, U, U}, {14, 14, 0, 0}},
        {14, 28, {D, D, D, U, U}, {14, 14, 14, 0, 0}},
        {14, 29, {D, D, D, U, U, U}, {14, 28, 28, 14, 0, 0}},
        {14, 70, {D, D, D, D, D, D}, {14, 28, 42, 56, 56, 56}},
        // The statistics: 11 lines a page.
        {11, 11, {D, U}, {0, 0}},
        {11, 12, {D, D, U}, {11, 11, 0}},
        {11, 22, {D, D, U}, {11, 11, 0}},
        {11, 110, {D, D, D, D, D, D, D, D, D, D, D}, {11, 22, 33, 44, 55, 66, 77, 88, 99, 99, 99}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows of " + std::to_string(c.per_page));
        ListPaging s;
        s.rows_per_page = c.per_page;
        s.row_count = c.rows;
        for (size_t k = 0; k < c.keys.size(); ++k) {
            page_keys(s, c.keys[k], "");
            EXPECT_EQ(s.top_row, c.tops[k]) << "after key " << k;
        }
        EXPECT_FALSE(s.leave);
    }
}

// A form whose field 1 holds "d01", "d02" ... in documents 1, 2 ...,
// every one in query 1's answer set.
class PageBounds : public SummaryFiles {
  protected:
    void SetUp() override {
        SummaryFiles::SetUp();
        const fs::path demo = STATION_DEMO_DIR;
        platform::env_set("WND_LIB", (demo / "WINDOW.DAT").string());
        old_ = fs::current_path();
        fs::current_path(demo);
        reset_window_library();
        // Query 1 of one row, its value "word".
        std::memset(row_, ' ', sizeof row_);
        row_[QR_QUERY + 2] = 0x81;
        std::memcpy(row_ + QR_VALUE + QR_VALUE_LEN - 4, "word", 4);
        searched_ = SearchedQuery{QueryRows{row_, 1, 1}, sets_, DocumentWords{&terms_, &pending_}};
        add_field({1, 0, 'A', 5, 0, "NUMBER", 5, 1});
        add_title(FORM, "THE FORM");
    }
    void TearDown() override {
        if (!old_.empty()) fs::current_path(old_);
        SummaryFiles::TearDown();
    }
    void documents(int n) {
        std::vector<Document> docs;
        std::vector<std::pair<const uint8_t*, int32_t>> entries;
        for (int d = 1; d <= n; ++d) {
            const std::string v = std::string(d < 10 ? "d0" : "d") + std::to_string(d);
            docs.push_back({d, {{1, 0, v}}});
            entries.push_back({FORM, d});
        }
        write_documents(docs);
        answers(entries);
    }
    static std::string row_of(const std::string& screen, int row) {
        std::istringstream in(screen);
        std::string line;
        for (int r = 0; r <= row; ++r) std::getline(in, line);
        return codes_of(line);
    }
    // The first value on a page, wherever the line puts it; "" for none.
    static std::string first_value(const std::string& screen) {
        const std::string row = row_of(screen, 7);
        const size_t at = row.find('d');
        return at == std::string::npos ? "" : row.substr(at, 3);
    }
    // Snapshots after each of the keys, then Esc.
    static std::vector<std::string> pages(const std::vector<uint16_t>& keys, const std::function<void()>& screen) {
        headless::push_snapshot();
        for (uint16_t k : keys) {
            headless::push_key(k);
            headless::push_snapshot();
        }
        headless::push_key(KEY_ESC);
        screen();
        std::vector<std::string> firsts;
        for (const std::string& s : headless::snapshots()) firsts.push_back(first_value(s));
        return firsts;
    }
    fs::path old_;
    uint8_t row_[QUERY_ROW_BYTES];
    SearchTerms terms_;
    PendingCriterion pending_;
    SearchedQuery searched_;
};

// Keys that arrive only when the program waits for one: the progress bar
// of a long count drops keys typed ahead, as a PC does.
class KeysWhenWaited : public platform::Backend {
  public:
    platform::Backend* inner = nullptr;
    void open() override { inner->open(); }
    void close() override { inner->close(); }
    void show(const platform::Frame& f) override { inner->show(f); }
    void suspend() override {}
    void resume() override {}
    void bell() override { inner->bell(); }
    bool next_key(platform::KeyStroke& key, int timeout_ms) override {
        return timeout_ms < 0 && inner->next_key(key, timeout_ms);
    }
};

struct PageCase {
    int documents;
    std::vector<uint16_t> keys;
    std::vector<std::string> firsts; // the first value on the page before the keys and after each
};
const uint16_t D = KEY_PGDN, U = KEY_PGUP;
// Both screens show 15 lines a page.
const PageCase FIFTEEN_A_PAGE[] = {
    {14, {D, U}, {"d01", "d01", "d01"}},
    {15, {D, U}, {"d01", "d01", "d01"}},
    {16, {D, D, U, U}, {"d01", "d16", "d16", "d01", "d01"}},
    {30, {D, D, U}, {"d01", "d16", "d16", "d01"}},
    {31, {D, D, D, U, U}, {"d01", "d16", "d31", "d31", "d16", "d01"}},
};

TEST_F(PageBounds, TheSummaryPagesByFifteenAndNeverToAnEmptyPage) {
    for (const PageCase& c : FIFTEEN_A_PAGE) {
        SCOPED_TRACE(std::to_string(c.documents) + " documents");
        headless::install();
        documents(c.documents);
        EXPECT_EQ(pages(c.keys,
                        [this] {
                            const uint8_t key[4] = {FORM[0], FORM[1], 1, 0};
                            summary_browse(searched_, key);
                        }),
                  c.firsts);
    }
}

TEST_F(PageBounds, TheValueRankingPagesByFifteenAndNeverToAnEmptyPage) {
    for (const PageCase& c : FIFTEEN_A_PAGE) {
        SCOPED_TRACE(std::to_string(c.documents) + " values");
        headless::install();
        documents(c.documents);
        KeysWhenWaited keys;
        keys.inner = platform::installed_backend();
        platform::install_backend(&keys);
        EXPECT_EQ(pages(c.keys,
                        [this] {
                            const uint8_t key[4] = {FORM[0], FORM[1], 1, 0};
                            show_value_ranking(searched_, key);
                        }),
                  c.firsts);
        platform::install_backend(keys.inner);
    }
}

// A record whose items break off counts for nothing in the ranking: its
// document is named above the list, and no part of its value is ranked.
TEST_F(PageBounds, TheValueRankingLeavesOutABrokenRecordAndNamesIt) {
    headless::install();
    write_documents({{1, {{1, 0, "d01"}}},
                     {2, {{1, 0, std::string("d0\x05" "2")}}}, // no value holds 05h
                     {3, {{1, 0, "d03"}}}});
    answers({{FORM, 1}, {FORM, 2}, {FORM, 3}});
    KeysWhenWaited keys;
    keys.inner = platform::installed_backend();
    platform::install_backend(&keys);
    headless::push_snapshot();
    headless::push_key(KEY_ESC);
    const uint8_t key[4] = {FORM[0], FORM[1], 1, 0};
    show_value_ranking(searched_, key);
    platform::install_backend(keys.inner);
    ASSERT_EQ(headless::snapshots().size(), 1u);
    const std::string& screen = headless::snapshots()[0];
    // Two documents counted, each value one of them (50.0%), then nothing.
    EXPECT_NE(screen.find("(۲ ﺩﻧﺳ) ۱ :ﻩﺩﻧﺎﻣ ﺭﺎﻧﮐ"), std::string::npos) << screen;
    EXPECT_NE(screen.find("۲ :ﻡﺭﻓ ﯼﺎﻫﺩﻧﺳ"), std::string::npos) << screen;
    auto line = [&screen](int row) {
        std::istringstream in(screen);
        std::string l;
        for (int r = 0; r <= row; ++r) std::getline(in, l);
        return l;
    };
    EXPECT_EQ(line(7), "      ۵۰/۰%         ۱   d01");
    EXPECT_EQ(line(8), "      ۵۰/۰%         ۱   d03");
    EXPECT_EQ(line(9), "");
}

} // namespace
