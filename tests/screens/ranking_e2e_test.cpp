// The value ranking as an operator reaches it in the real station: a search
// of the books' year of publication, F3 on its statistics line, every page
// of the years against a count made here from data/demo/documents.txt, and
// Enter on a year: the next row of the query form searches that year in
// that field, and finds its documents. On 38,000 generated books, Enter on
// five publishers, each a text that other publishers hold as well: each
// new row finds the books whose publisher is that value, as many as the
// sources hold.
#include "tests/screens/search_screen.h"
#include "tests/tools/query/book_archive.h"

#include "charset/charset.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>

namespace {

constexpr int FIRST_LINE = 7;
constexpr int PAGE_LINES = 15;

// The years of the books (form 1002, field 5) of the sources that hold the
// text, and their documents, most first, equal counts by the stored bytes.
std::vector<std::pair<std::string, long>> years_from_sources(const std::string& holding) {
    std::ifstream in(std::string(DEMO_SOURCES) + "/documents.txt");
    const std::regex document(R"(^document (\d+) form (\d+))");
    const std::regex year(R"(^\s+5 "([^"]*)\")");
    std::map<std::string, long> count;
    std::string line, form;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, document))
            form = m[2];
        else if (form == "1002" && std::regex_search(line, m, year) &&
                 m[1].str().find(holding) != std::string::npos)
            ++count[charset::national(m[1].str())];
    }
    std::vector<std::pair<std::string, long>> out(count.begin(), count.end());
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}

class RankingE2E : public SearchE2E {
  protected:
    // The year criterion: "13" in field 5 of the books, its statistics,
    // and F3 on their one line.
    void open_ranking() {
        set_criterion("1002", "5", "", "");
        s_->send_text("13");
        s_->settle();
        search_until_question();
        show_statistics();
        s_->send_key("F3");
        ASSERT_TRUE(s_->wait_for_text(shown("رتبه مقدارهای فیلد"))) << s_->screen_dump();
        s_->settle();
    }
};

TEST_F(RankingE2E, TheYearsOfTheBooksFoundAreRankedAsTheSourcesCountThem) {
    const auto expected = years_from_sources("۱۳");
    long documents = 0;
    for (const auto& [year, n] : expected)
        documents += n;
    ASSERT_GT(expected.size(), size_t(2 * PAGE_LINES));
    ASSERT_NO_FATAL_FAILURE(open_ranking());
    // The names of the line and the counts above the list.
    const std::string screen = s_->screen_dump();
    EXPECT_NE(screen.find(shown("سال نشر")), std::string::npos) << screen;
    EXPECT_NE(screen.find(shown(("سندهای فرم: " + std::to_string(documents)).c_str())),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find(shown(("مقدارهای گوناگون: " + std::to_string(expected.size())).c_str())),
              std::string::npos)
        << screen;

    for (size_t first = 0; first < expected.size(); first += PAGE_LINES) {
        if (first > 0) {
            s_->send_key("PgDn");
            s_->settle();
        }
        for (int i = 0; i < PAGE_LINES; ++i) {
            const int row = FIRST_LINE + i;
            if (first + size_t(i) >= expected.size()) {
                EXPECT_EQ(trimmed(row, 2, 76), "") << row << "\n" << s_->screen_dump();
                continue;
            }
            const auto& [year, n] = expected[first + size_t(i)];
            EXPECT_EQ(trimmed(row, 24, 54), year) << first + i << "\n" << s_->screen_dump();
            EXPECT_EQ(number(row, 13, 8), n) << first + i;
        }
    }
    // PgDn on the last page stays; PgUp goes back to the first.
    const std::string last = s_->screen_dump();
    s_->send_key("PgDn");
    s_->settle();
    EXPECT_EQ(s_->screen_dump(), last);
    for (size_t p = 0; p + PAGE_LINES < expected.size(); p += PAGE_LINES)
        s_->send_key("PgUp");
    s_->settle();
    EXPECT_EQ(trimmed(FIRST_LINE, 24, 54), expected[0].first) << s_->screen_dump();
    // Its share of the documents: 5 of 99 is 5.1 percent.
    ASSERT_EQ(expected[0].second, 5);
    ASSERT_EQ(documents, 99);
    EXPECT_EQ(trimmed(FIRST_LINE, 2, 9), "\x85/\x81%");

    s_->send_key("Esc");
    ASSERT_NO_FATAL_FAILURE(wait_for_statistics());
}

TEST_F(RankingE2E, EnterOnAYearMakesTheNextRowSearchThatYearInThatField) {
    const auto expected = years_from_sources("۱۳");
    ASSERT_NO_FATAL_FAILURE(open_ranking());
    s_->send_key("Enter"); // the first year
    s_->settle();
    EXPECT_NE(s_->row_text(23).find(charset::shown_utf8(expected[0].first + " " +
                                                        charset::national("شرط سطر بعدی:"))),
              std::string::npos)
        << s_->screen_dump();

    s_->send_key("Esc"); // the statistics
    ASSERT_NO_FATAL_FAILURE(wait_for_statistics());
    s_->send_key("Esc");
    s_->settle();
    s_->send_key("Tab"); // yes: the query form
    s_->send_key("Enter");
    s_->settle();
    s_->send_key("C-j");
    s_->settle();
    // The new row: query 2, the year, form 1002, field 5.
    EXPECT_EQ(codes(6, 78, 1), "\x82") << s_->screen_dump();
    EXPECT_EQ(trimmed(6, 26, 46), expected[0].first);
    EXPECT_EQ(trimmed(6, 3, 4), "\x81\x80\x80\x82"); // the form code, in national digits
    EXPECT_EQ(trimmed(6, 11, 3), "\x85");
    EXPECT_EQ(trimmed(6, 17, 3), "");

    search_until_question();
    EXPECT_EQ(number(DOCUMENTS_ROW, COUNT_COL, COUNT_CELLS), expected[0].second)
        << s_->screen_dump();
    show_statistics();
    expect_statistics_page({{expected[0].second, 1002, 5, 0}});
}

// The station on the 38,000 books, built into its directory.
class BookRankingE2E : public SearchE2E {
  protected:
    void SetUp() override {
        StationTest::SetUp();
        const ProgramRun built = book_archive::build(root_, station_);
        ASSERT_EQ(built.status, 0) << built.err;
        held_ = book_archive::read_held(root_ / "sources");
        start();
        wait_for_form();
    }
    // F3 on the one statistics line; the ranking is up.
    void open_ranking() {
        s_->send_key("F3");
        ASSERT_TRUE(s_->wait_for_text(shown("رتبه مقدارهای فیلد"), 20000)) << s_->screen_dump();
        s_->settle();
    }
    // Esc from the statistics, and yes: the query form.
    void leave_statistics() {
        s_->send_key("Esc");
        s_->settle();
        s_->send_key("Tab");
        s_->send_key("Enter");
        s_->settle();
    }
    void press(const char* key, int times) {
        for (int i = 0; i < times; ++i) s_->send_key(key);
        s_->settle();
    }
    book_archive::Held held_;
};

TEST_F(BookRankingE2E, EnterOnFivePublishersFindsTheBooksWhoseWholePublisherIsEach) {
    // The publishers the sources hold, as the station stores them.
    std::map<std::string, long> stored;
    long holding = 0; // the books whose publisher holds نشر
    for (const auto& [v, n] : held_.publishers) {
        stored[charset::national(v)] = n;
        if (v.find("نشر") != std::string::npos) holding += n;
    }
    ASSERT_EQ(holding, 5000);

    // Query 1: the books whose publisher holds نشر; its ranking counts
    // their publishers.
    set_criterion("1002", "7", "", "");
    s_->send_text("نشر");
    s_->settle();
    search_until_question();
    EXPECT_EQ(number(COUNT_ROW, COUNT_COL, COUNT_CELLS), holding) << s_->screen_dump();
    show_statistics();
    int rows = 1;
    for (int line : {0, 1, 2, 3, 5}) {
        SCOPED_TRACE(line);
        if (rows > 1) {
            // Back on query 1, its statistics again.
            press("Up", rows - 1);
            s_->send_key("F8");
            wait_for_statistics();
        }
        ASSERT_NO_FATAL_FAILURE(open_ranking());
        press("Down", line);
        const std::string value = trimmed(7 + line, 24, 54);
        const long ranked = number(7 + line, 13, 8);
        ASSERT_EQ(stored.count(value), 1u) << s_->screen_dump();
        const long exact = stored[value];
        // Every publisher here holds نشر: the ranking counts whole the
        // books of the archive that have it.
        EXPECT_EQ(ranked, exact) << s_->screen_dump();
        s_->send_key("Enter");
        s_->settle();
        s_->send_key("Esc");
        wait_for_statistics();
        leave_statistics();
        press("Down", rows - 1);
        s_->send_key("C-j");
        s_->settle();
        ++rows;
        // The new row: the value, in the publisher's field, as a whole.
        const int row = 4 + rows; // the rows start at screen row 5
        EXPECT_EQ(trimmed(row, 26, 46), value) << s_->screen_dump();
        EXPECT_EQ(codes(row, 22, 2), " =") << s_->screen_dump();
        search_until_question();
        EXPECT_EQ(number(COUNT_ROW, COUNT_COL, COUNT_CELLS), exact) << s_->screen_dump();
        EXPECT_EQ(number(DOCUMENTS_ROW, COUNT_COL, COUNT_CELLS), exact) << s_->screen_dump();
        // No: the form, the cursor on the new row.
        s_->send_key("Tab");
        s_->send_key("Enter");
        s_->settle();
    }
    // نشر itself: 300 books, of the 5,000 whose publisher holds it.
    EXPECT_EQ(stored[charset::national("نشر")], 300);
}

} // namespace
