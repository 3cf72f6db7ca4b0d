// The summary screen through the headless back end, with the station's own
// window file. The document display is not part of these tests: a stand-in
// records what it was asked to show.
#include "tests/screens/summary_fixture.h"

#include "common/services.h"
#include "docview/document_display.h"
#include "screen/keys.h"
#include "screens/query_form.h"
#include "window/window.h"

#include <sstream>
#include <string>

using namespace summary_test;

namespace {

struct Shown {
    uint8_t form[2];
    int32_t doc;
    DocumentWords words;
};
std::vector<Shown> shown_documents;

} // namespace

void show_document(const uint8_t* form_code, int32_t doc_no, const DocumentWords& words) {
    shown_documents.push_back({{form_code[0], form_code[1]}, doc_no, words});
}

namespace {

class SummaryScreen : public SummaryFiles {
  protected:
    void SetUp() override {
        SummaryFiles::SetUp();
        const fs::path demo = STATION_DEMO_DIR;
        ASSERT_TRUE(fs::exists(demo / "WINDOW.DAT")) << "the build lays out the station directory";
        platform::env_set("WND_LIB", (demo / "WINDOW.DAT").string());
        old_ = fs::current_path();
        fs::current_path(demo);
        reset_window_library();
        shown_documents.clear();

        // Query 1 of one row, its value "word".
        std::memset(row_, ' ', sizeof row_);
        row_[QR_QUERY + 2] = 0x81;
        std::memcpy(row_ + QR_VALUE + QR_VALUE_LEN - 4, "word", 4);
        searched_ = SearchedQuery{QueryRows{row_, 1, 1}, sets_, DocumentWords{&terms_, &pending_}};

        add_field({1, 0, 'A', 5, 0, "NUMBER", 5, 1});
        add_field({2, 0, NATIONAL_TEXT, 6, 5, "NAME", 6, 2});
        add_title(FORM, "THE FORM");
        std::vector<Document> docs;
        std::vector<std::pair<const uint8_t*, int32_t>> entries = {{FORM, 1}};
        for (int n = 1; n <= 20; ++n) {
            char v[8];
            std::snprintf(v, sizeof v, "d%02d", n);
            docs.push_back({n, {{1, 0, v}, {2, 0, "nm"}}});
            entries.push_back({FORM, n});
            if (n % 4 == 0) entries.push_back({OTHER, n + 100});
        }
        write_documents(docs);
        answers(entries);
    }
    void TearDown() override {
        if (!old_.empty()) fs::current_path(old_);
        SummaryFiles::TearDown();
    }
    // Row of a snapshot, 80 characters.
    static std::string row_of(const std::string& screen, int row) {
        std::istringstream in(screen);
        std::string line;
        for (int r = 0; r <= row; ++r)
            std::getline(in, line);
        return codes_of(line);
    }
    static std::string first_line_doc(const std::string& screen) {
        return row_of(screen, 7).substr(75, 3);
    }

    fs::path old_;
    uint8_t row_[QUERY_ROW_BYTES];
    SearchTerms terms_;
    PendingCriterion pending_;
    SearchedQuery searched_;
};

TEST_F(SummaryScreen, PagesForwardAndBackOnlyWhereThereIsAPage) {
    headless::push_snapshot();
    headless::push_key(KEY_PGUP); // first page: nothing
    headless::push_snapshot();
    headless::push_key(KEY_PGDN);
    headless::push_snapshot();
    headless::push_key(KEY_PGDN); // 5 lines: nothing
    headless::push_snapshot();
    headless::push_key(KEY_PGUP);
    headless::push_snapshot();
    headless::push_key(KEY_ESC);
    const uint8_t key[4] = {FORM[0], FORM[1], 1, 0};
    summary_browse(searched_, key);

    const auto& s = headless::snapshots();
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(first_line_doc(s[0]), "d01");
    EXPECT_EQ(row_of(s[0], 21).substr(75, 3), "d15");
    EXPECT_EQ(s[1], s[0]) << "PgUp on the first page leaves the screen as it was";
    EXPECT_EQ(first_line_doc(s[2]), "d16");
    EXPECT_EQ(row_of(s[2], 11).substr(75, 3), "d20");
    EXPECT_EQ(row_of(s[2], 12).substr(67), "\xB0      \xB0     ") << "blank after the last";
    EXPECT_EQ(s[3], s[2]) << "PgDn on a short page leaves the screen as it was";
    EXPECT_EQ(first_line_doc(s[4]), "d01");
    EXPECT_TRUE(shown_documents.empty());
}

TEST_F(SummaryScreen, ShowsTitleCaptionAndHeadingsOfTheFirstEntrysForm) {
    headless::push_snapshot();
    headless::push_key(KEY_ESC);
    const uint8_t zero_form[4] = {0, 0, 0, 0};
    summary_browse(searched_, zero_form);
    ASSERT_EQ(headless::snapshots().size(), 1u);
    const std::string& screen = headless::snapshots()[0];
    EXPECT_EQ(row_of(screen, 1).substr(20, 40), std::string(32, ' ') + "THE FORM");
    EXPECT_NE(row_of(screen, 3).find("word"), std::string::npos) << screen;
    // Headings: "NUMBER" cut to its last five at 75-79, "NAME" right-aligned
    // in its 6 at 68-73, on the bar of row 6 with the separator between.
    EXPECT_EQ(row_of(screen, 6).substr(68, 12), "  NAME\xB0UMBER");
    EXPECT_EQ(first_line_doc(screen), "d01");
    EXPECT_EQ(row_of(screen, 7).substr(68, 6), "    nm");
}

TEST_F(SummaryScreen, EnterShowsTheDocumentOfTheChosenLine) {
    headless::push_keys({KEY_DOWN, KEY_DOWN, KEY_ENTER});
    // Page 2: from line 3 up past the top to line 15, which is empty.
    headless::push_keys({KEY_PGDN, KEY_UP, KEY_UP, KEY_UP, KEY_ENTER});
    // Up to line 5, the last of page 2.
    for (int i = 0; i < 10; ++i)
        headless::push_key(KEY_UP);
    headless::push_key(KEY_ENTER);
    headless::push_key(KEY_ESC);
    const uint8_t key[4] = {FORM[0], FORM[1], 2, 0};
    summary_browse(searched_, key);
    ASSERT_EQ(shown_documents.size(), 2u);
    EXPECT_EQ(shown_documents[0].doc, 3);
    EXPECT_EQ(shown_documents[0].form[0], FORM[0]);
    EXPECT_EQ(shown_documents[0].form[1], FORM[1]);
    EXPECT_EQ(shown_documents[1].doc, 20);
    // The document shows the query's words and leaves a pick to the run.
    EXPECT_EQ(shown_documents[0].words.terms, &terms_);
    EXPECT_EQ(shown_documents[0].words.pending, &pending_);
}

TEST_F(SummaryScreen, LeavesNothingBehind) {
    headless::push_keys({KEY_F8, KEY_PGDN, KEY_ESC});
    const size_t before = platform::free_memory();
    const int handle = free_handle();
    const uint8_t key[4] = {FORM[0], FORM[1], 1, 0};
    summary_browse(searched_, key);
    EXPECT_EQ(platform::free_memory(), before);
    EXPECT_EQ(free_handle(), handle);
}

} // namespace
