// The query form as an operator uses it, in a real pseudo-terminal.
#include "charset/charset.h"
#include "tests/e2e/station_dir.h"

#include <sys/wait.h>

namespace {

// Row 5 is the first criterion row: value cells 26-71 (the value's end at
// the right), connective at 73, query number 76-78, operator 22-23,
// subfield 17-19, field 11-13, form code 3-6.
constexpr int FIRST_ROW = 5;

class QueryFormE2E : public StationTest {
protected:
    void SetUp() override {
        StationTest::SetUp();
        start();
        wait_for_form();
    }
    std::string value_end(int row, size_t n) { return codes(row, 72 - int(n), int(n)); }
};

TEST_F(QueryFormE2E, OpensOnRowOneOfQueryOneWithItsValueActive) {
    EXPECT_EQ(codes(FIRST_ROW, 76, 3), std::string("  \x81"));
    // The value field waits for the first key highlighted black on grey
    // (a space there would open the code picker).
    for (int col : {26, 50, 71}) EXPECT_EQ(s_->attribute(FIRST_ROW, col), 0x70) << col;
    EXPECT_NE(s_->attribute(FIRST_ROW + 1, 50), 0x70);
}

TEST_F(QueryFormE2E, NationalWordTypedOnTheKeyTableOrAsUtf8) {
    std::string word = charset::national("سلام");
    s_->send_text("sghl "); // where the Persian layout has these letters
    s_->settle();
    EXPECT_EQ(value_end(FIRST_ROW, word.size()), word) << s_->screen_dump();

    // The same word from an operator whose own keyboard layout is Persian.
    s_->send_key("F5");
    s_->send_key("C-j");
    s_->settle();
    s_->send_text("سلام ");
    s_->settle();
    EXPECT_EQ(value_end(FIRST_ROW + 1, word.size()), word) << s_->screen_dump();
}

TEST_F(QueryFormE2E, ConnectivesToggleWithF5AndF6) {
    s_->send_key("F5");
    s_->settle();
    EXPECT_EQ(codes(FIRST_ROW, 73, 1), "&");
    s_->send_key("F5");
    s_->settle();
    EXPECT_EQ(codes(FIRST_ROW, 73, 1), " ");
    s_->send_key("F6");
    s_->settle();
    EXPECT_EQ(codes(FIRST_ROW, 73, 1), "|");
}

TEST_F(QueryFormE2E, AltOSetsFormFieldAndOperator) {
    s_->send_key("A-o");
    s_->settle();
    // Form code fills its four cells and moves on; then field 5, no
    // subfield, operator "<".
    s_->send_text("1001");
    s_->send_text("5");
    s_->send_key("Tab");
    s_->send_key("Tab");
    s_->send_text("<");
    s_->send_key("Enter");
    s_->settle();
    EXPECT_EQ(codes(FIRST_ROW, 3, 4), "\x81\x80\x80\x81") << s_->screen_dump();
    EXPECT_EQ(codes(FIRST_ROW, 11, 3), std::string("  \x85"));
    EXPECT_EQ(codes(FIRST_ROW, 22, 2), " <");
}

TEST_F(QueryFormE2E, NewRowsNeedAConnective) {
    s_->send_key("C-j");
    ASSERT_TRUE(s_->wait_for_text("(Op)")) << s_->screen_dump();
    s_->send_key("Esc");
    s_->settle();
    EXPECT_NE(codes(FIRST_ROW + 1, 78, 1), "\x81") << "no second row without a connective";
    s_->send_key("F5");
    s_->send_key("C-j");
    s_->settle();
    EXPECT_EQ(codes(FIRST_ROW + 1, 76, 3), std::string("  \x81")) << s_->screen_dump();
    EXPECT_EQ(s_->cursor_row(), FIRST_ROW + 1);
}

TEST_F(StationTest, CtrlEnterAddsARowWhereTheTerminalReportsIt) {
    start({}, e2e::KeyFamily::MODIFY_OTHER_KEYS);
    wait_for_form();
    s_->send_key("F5");
    s_->send_key("C-Enter");
    s_->settle();
    EXPECT_EQ(codes(FIRST_ROW + 1, 76, 3), std::string("  \x81")) << s_->screen_dump();
}

TEST_F(QueryFormE2E, SpaceOnAWordIsASpaceAndOpensNoPicker) {
    s_->send_text("اسناد ");
    s_->send_key("F5");
    s_->send_key("C-j");
    s_->send_key("Up");
    s_->settle();
    std::vector<std::string> before;
    for (int r = 0; r < 25; ++r)
        before.push_back(codes(r, 0, 80));
    s_->send_key("Space");
    s_->settle();
    // No list: every row but the word's own is as it was.
    std::vector<int> changed;
    for (int r = 0; r < 25; ++r)
        if (r != FIRST_ROW && codes(r, 0, 80) != before[size_t(r)]) changed.push_back(r);
    EXPECT_TRUE(changed.empty()) << "rows changed from " << (changed.empty() ? 0 : changed[0])
                                 << "\n"
                                 << s_->screen_dump();
    // The space takes the first letter's cell, as any key typed there.
    const std::string rest = charset::national("سناد");
    EXPECT_EQ(value_end(FIRST_ROW, rest.size() + 1), rest + " ") << s_->screen_dump();
    s_->send_key("Enter");
    s_->settle();
    EXPECT_EQ(value_end(FIRST_ROW, rest.size() + 1), rest + " ") << s_->screen_dump();
    EXPECT_EQ(s_->screen_dump().find(shown("ب")), std::string::npos) << "no code was picked";
}

TEST_F(QueryFormE2E, SpaceOnASearchedRowPicksNothing) {
    // A blank row searched finds nothing, and its query is frozen all the
    // same: the picker must not change it now.
    s_->send_key("F8");
    ASSERT_TRUE(s_->wait_for_text(shown("هیچ پاسخی یافت نشد"), 10000)) << s_->screen_dump();
    s_->send_key("Esc");
    s_->settle();
    s_->send_key("Space");
    s_->settle();
    EXPECT_EQ(codes(FIRST_ROW + 1, 26, 46), std::string(46, ' ')) << "no list\n"
                                                                  << s_->screen_dump();
    s_->send_key("Enter");
    s_->settle();
    EXPECT_EQ(codes(FIRST_ROW, 26, 46), std::string(46, ' ')) << s_->screen_dump();
}

// Rows 5 to 7 hold three criteria; exactly one of them is highlighted, the
// one the keys act on, with the cursor in its value.
class OneRowHighlighted : public QueryFormE2E {
  protected:
    int highlighted_row() {
        int found = -1;
        for (int r = FIRST_ROW; r < FIRST_ROW + 14; ++r) {
            if (s_->attribute(r, 50) != 0x70) continue;
            EXPECT_EQ(found, -1) << "rows " << found << " and " << r << " highlighted\n"
                                 << s_->screen_dump();
            found = r;
        }
        return found;
    }
    void expect_current(int row, const char* when) {
        EXPECT_EQ(highlighted_row(), row) << when << "\n" << s_->screen_dump();
        EXPECT_EQ(s_->cursor_row(), row) << when;
        EXPECT_GE(s_->cursor_col(), 26) << when;
        EXPECT_LE(s_->cursor_col(), 71) << when;
    }
};

TEST_F(OneRowHighlighted, AtStartAfterNewRowsAndAfterMovingUpAndDown) {
    expect_current(FIRST_ROW, "at start-up");
    s_->send_text("اسناد ");
    s_->send_key("F5");
    s_->send_key("C-j");
    s_->settle();
    expect_current(FIRST_ROW + 1, "after Ctrl-J");
    s_->send_text("مخزن ");
    s_->send_key("F5");
    s_->send_key("C-j");
    s_->send_text("نامه ");
    s_->send_key("Up");
    s_->send_key("Up");
    s_->send_key("Down");
    s_->settle();
    expect_current(FIRST_ROW + 1, "after Up, Up, Down");
    // F6 acts on that row and no other.
    s_->send_key("F6");
    s_->settle();
    EXPECT_EQ(codes(FIRST_ROW, 73, 1), "&");
    EXPECT_EQ(codes(FIRST_ROW + 1, 73, 1), "|") << s_->screen_dump();
    EXPECT_EQ(codes(FIRST_ROW + 2, 73, 1), " ");
    expect_current(FIRST_ROW + 1, "after F6");
}

TEST_F(QueryFormE2E, EscAsksAndNoKeepsTheForm) {
    s_->send_key("Esc");
    s_->settle();
    s_->send_key("Enter"); // the default answer: no
    s_->settle();
    s_->send_key("F5");
    s_->settle();
    EXPECT_EQ(codes(FIRST_ROW, 73, 1), "&");
    int status = leave();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace

namespace {

class SearchFromTheForm : public QueryFormE2E {
protected:
    // F8 on the current query, yes to the statistics, then back to the form.
    void search_and_return() {
        s_->send_key("F8");
        ASSERT_TRUE(s_->wait_for_text(shown("شمار سندهای پاسخ پرسش"), 10000)) << s_->screen_dump();
        s_->settle();
        EXPECT_EQ(s_->screen_dump().find(shown("حافظه آزاد از جستجوی پیشین تغییر کرده است")),
                  std::string::npos);
        EXPECT_EQ(s_->screen_dump().find(shown("شمار فایل‌های باز از جستجوی پیشین تغییر کرده است")),
                  std::string::npos);
        s_->send_key("Enter"); // yes: the statistics
        ASSERT_TRUE(s_->wait_for_text(shown("آمار پاسخ پرسش"))) << s_->screen_dump();
        s_->send_key("Esc");
        s_->settle();
        s_->send_key("Tab");
        s_->send_key("Enter");
        s_->settle();
    }
};

TEST_F(SearchFromTheForm, F8FreezesTheQueryAndTheNextRowStartsQueryTwo) {
    s_->send_text("کتابخانه ");
    s_->settle();
    std::string before = codes(FIRST_ROW, 26, 46);
    search_and_return();

    // Frozen: typing and F5 leave the row as it was.
    s_->send_text("sg");
    s_->send_key("F5");
    s_->settle();
    EXPECT_EQ(codes(FIRST_ROW, 26, 46), before);
    EXPECT_EQ(codes(FIRST_ROW, 73, 1), " ");

    // A new row needs no connective now: it starts query 2.
    s_->send_key("C-j");
    s_->settle();
    EXPECT_EQ(codes(FIRST_ROW + 1, 76, 3), std::string("  \x82")) << s_->screen_dump();

    // A second search that keeps nothing brings no resource warning either.
    s_->send_text("نامه ");
    search_and_return();
    int status = leave();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
