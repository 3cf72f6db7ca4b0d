// The statistics screen of a search on the demo archive: the document
// count, the lines per form, field and subfield with their names from the
// dictionary, paging, and the way back.
#include "tests/screens/search_screen.h"

#include <sys/wait.h>

namespace {

// The national digit one is in 1746 places of 16 fields of all 312
// documents.
const std::vector<StatLine> FIRST_PAGE = {
    {82, 1001, 1, 0},  {217, 1001, 2, 0}, {84, 1001, 8, 0},   {6, 1001, 10, 0},  {113, 1002, 5, 0}, {103, 1002, 8, 0},
    {58, 1002, 9, 0},  {38, 1002, 10, 0}, {46, 1002, 11, 0},  {102, 2001, 3, 0}, {192, 2001, 4, 0},
};
const std::vector<StatLine> SECOND_PAGE = {
    {20, 2001, 5, 0}, {300, 2001, 6, 2}, {298, 2001, 6, 3}, {62, 2001, 7, 0}, {25, 2001, 10, 0},
};

class StatisticsE2E : public SearchE2E {
protected:
    void SetUp() override {
        SearchE2E::SetUp();
        if (HasFatalFailure()) return;
        s_->send_text("1");
        s_->settle();
        search_until_question();
        if (HasFatalFailure()) return;
        show_statistics();
    }
    void press(const char* key) {
        s_->send_key(key);
        s_->settle();
    }
};

TEST_F(StatisticsE2E, ShowTheDocumentsAndNameEachFormFieldAndSubfield) {
    EXPECT_EQ(number(STAT_DOCUMENTS_ROW, 9, 6), 312) << s_->screen_dump();
    expect_statistics_page(FIRST_PAGE);
    // The caption: the query's value centred in the 46 columns from 16.
    EXPECT_EQ(trimmed(4, 0, 80), "\x81");
    EXPECT_EQ(codes(4, 38, 1), "\x81");
    // The first line is the one selected.
    EXPECT_EQ(s_->attribute(STAT_ROW, 50) >> 4, 3) << s_->screen_dump();
    EXPECT_NE(s_->attribute(STAT_ROW + 1, 50) >> 4, 3);
}

TEST_F(StatisticsE2E, PageByElevenLines) {
    press("PgDn");
    expect_statistics_page(SECOND_PAGE);
    EXPECT_EQ(number(STAT_DOCUMENTS_ROW, 9, 6), 312);
    press("PgDn"); // the last page stays
    expect_statistics_page(SECOND_PAGE);
    press("PgUp");
    expect_statistics_page(FIRST_PAGE);
    press("PgUp"); // the first page stays
    expect_statistics_page(FIRST_PAGE);
}

TEST_F(StatisticsE2E, TheSelectionStaysOnTheLinesOfThePage) {
    press("PgDn");
    for (int i = 0; i < 8; ++i) s_->send_key("Down");
    s_->settle();
    int selected = -1;
    for (int i = 0; i < STAT_LINES; ++i)
        if (s_->attribute(STAT_ROW + i, 50) >> 4 == 3) selected = i;
    EXPECT_GE(selected, 0) << s_->screen_dump();
    EXPECT_LT(selected, int(SECOND_PAGE.size())) << s_->screen_dump();
}

TEST_F(StatisticsE2E, KeysWithoutAMeaningHereChangeNothing) {
    for (const char* key : {"F1", "F5", "F8"}) press(key);
    EXPECT_EQ(number(STAT_DOCUMENTS_ROW, 9, 6), 312) << s_->screen_dump();
    expect_statistics_page(FIRST_PAGE);
}

TEST_F(StatisticsE2E, EscAsksAndOnlyYesLeavesForTheForm) {
    const std::string question = shown("به فرم پرسش بازمی‌گردید؟");
    press("Esc");
    ASSERT_NE(s_->screen_dump().find(question), std::string::npos) << s_->screen_dump();
    press("Enter"); // the default answer: no
    EXPECT_EQ(s_->screen_dump().find(question), std::string::npos) << s_->screen_dump();
    expect_statistics_page(FIRST_PAGE);

    press("Esc");
    s_->send_key("Tab");
    press("Enter");
    EXPECT_EQ(s_->screen_dump().find(statistics_title()), std::string::npos) << s_->screen_dump();
    // The form again, its row frozen with the query's value.
    EXPECT_EQ(codes(5, 71, 1), "\x81") << s_->screen_dump();
    EXPECT_EQ(codes(5, 78, 1), "\x81");
    // Still running: it leaves through its own Esc.
    int status = leave();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

} // namespace
