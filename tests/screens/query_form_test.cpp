// The query form driven through the headless back end: rows, connectives,
// limits, paging, frozen queries and leaving.
#include "charset/charset.h"
#include "common/named_buffers.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "screens/query_form.h"
#include "screens/run_tables.h"
#include "screens/search_windows.h"
#include "search/answer_file.h"
#include "station/startup.h"
#include "screen/keyboard.h"
#include "window/window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string national_digits(int n, int width) {
    std::string s = std::to_string(n);
    for (char& c : s) c = char(0x80 + (c - '0'));
    return std::string(width - s.size(), ' ') + s;
}

class QueryForm : public ::testing::Test {
protected:
    void SetUp() override {
        headless::install();
        reset_window_library();
        // Not the library's temporary directory: it follows TEMP, which the
        // station points at the directory an earlier test has removed.
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = (fs::path(tmp && *tmp ? tmp : "/tmp") / "query-form-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = fs::canonical(pattern);
        const fs::path demo = STATION_DEMO_DIR;
        ASSERT_TRUE(fs::exists(demo / "WINDOW.DAT")) << "the build lays out the station directory";
        fs::copy(demo / "wnd", dir_ / "wnd", fs::copy_options::recursive);
        fs::copy_file(demo / "WINDOW.DAT", dir_ / "WINDOW.DAT");
        std::ofstream(dir_ / "VELOR.OVR").flush();
        old_ = fs::current_path();
        fs::current_path(dir_);
        platform::env_set("ZOV", dir_.string());
        setup_retrieval();
    }
    void TearDown() override {
        for (Window** w : {&query_form.window, &row_count_window, &stats_list_window, &stats_detail_window}) {
            free_window(*w);
            *w = nullptr;
        }
        exit_cleanup();
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    // Runs the form on the keys, then leaves it (Esc, yes).
    void run(std::initializer_list<uint16_t> keys) {
        for (uint16_t k : keys)
            headless::push_key(k);
        headless::push_keys({KEY_ESC, KEY_TAB, KEY_ENTER});
        run_query_form();
    }
    uint8_t* row(int i) { return WrkAry + i * QUERY_ROW_BYTES; }
    std::string value_end(int i, int n) {
        return std::string(reinterpret_cast<char*>(row(i) + QR_VALUE + QR_VALUE_LEN - n), n);
    }
    int query_of(int i) {
        std::string q(reinterpret_cast<char*>(row(i) + QR_QUERY), 3);
        int n = 0;
        for (char c : q)
            if (uint8_t(c) >= 0x80) n = n * 10 + (uint8_t(c) - 0x80);
        return n;
    }
    // Rows 0 to n-1 as n searched one-row queries, the cursor on the last.
    void frozen_rows(int n) {
        for (int i = 0; i < n; ++i) {
            std::memcpy(row(i) + QR_QUERY, national_digits(i + 1, 3).data(), 3);
            set_pos(i + 1, 0, 1);
        }
        next_query_number = int16_t(n + 1);
        query_form.row_count = n;
        query_form.top_row = (n - 1) / 14 * 14;
        query_form.current_item = (n - 1) % 14;
    }
    fs::path dir_, old_;
};

TEST_F(QueryForm, OpensWithQueryOneOnItsOnlyRow) {
    EXPECT_EQ(query_form.row_count, 1);
    EXPECT_EQ(query_of(0), 1);
    EXPECT_EQ(value_end(0, 80), std::string(80, ' '));
    headless::push_snapshot();
    run({});
    // The query number stands at the right of the first criterion row.
    ASSERT_EQ(headless::snapshots().size(), 1u);
    std::string first_row = headless::snapshots()[0].substr(0, std::string::npos);
    EXPECT_NE(first_row.find(charset::codes_to_utf8("  \x81")), std::string::npos);
}

TEST_F(QueryForm, TypedNationalWordIsStoredRightAlignedInScreenOrder) {
    // s g h l on the national layout, then a space that gives the last
    // letter its final form: the word for "peace".
    run({'s', 'g', 'h', 'l', ' '});
    std::string word = charset::national("سلام");
    EXPECT_EQ(value_end(0, int(word.size())), word);
    EXPECT_EQ(value_end(0, 80).substr(0, 80 - word.size()), std::string(80 - word.size(), ' '));
}

TEST_F(QueryForm, F5AndF6SetAndClearTheConnective) {
    headless::push_keys({KEY_F5});
    headless::push_snapshot();
    headless::push_keys({KEY_F5});
    headless::push_snapshot();
    run({KEY_F6});
    ASSERT_EQ(headless::snapshots().size(), 2u);
    EXPECT_EQ(headless::snapshots()[0].find('&') != std::string::npos, true);
    EXPECT_EQ(headless::snapshots()[1].find('&'), std::string::npos);
    EXPECT_EQ(row(0)[QR_CONNECTIVE], '|');
}

TEST_F(QueryForm, NewRowNeedsAConnective) {
    headless::push_keys({KEY_CTRL_ENTER});
    headless::push_snapshot();
    run({KEY_ESC});
    ASSERT_EQ(headless::snapshots().size(), 1u);
    EXPECT_NE(headless::snapshots()[0].find("(Op)"), std::string::npos) << headless::snapshots()[0];
    EXPECT_EQ(query_form.row_count, 1);
}

TEST_F(QueryForm, ConnectedRowsJoinTheSameQueryUpToTen) {
    for (int i = 0; i < 9; ++i) headless::push_keys({KEY_F5, KEY_CTRL_ENTER});
    headless::push_keys({KEY_F5, KEY_CTRL_ENTER});
    headless::push_snapshot();
    run({KEY_ESC});
    EXPECT_EQ(query_form.row_count, 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(query_of(i), 1) << i;
    EXPECT_EQ(query_form.current_item, 9);
    ASSERT_EQ(headless::snapshots().size(), 1u);
    EXPECT_NE(headless::snapshots()[0], headless::screen_text()) << "the eleventh row is refused with a box";
}

TEST_F(QueryForm, NewRowAboveTheLastDoesNothing) {
    run({KEY_F5, KEY_CTRL_ENTER, KEY_UP, KEY_CTRL_ENTER});
    EXPECT_EQ(query_form.row_count, 2);
}

TEST_F(QueryForm, AfterAFrozenQueryTheNewRowStartsTheNextQuery) {
    frozen_rows(1);
    run({KEY_CTRL_ENTER});
    EXPECT_EQ(query_form.row_count, 2);
    EXPECT_EQ(query_of(1), 2);
}

TEST_F(QueryForm, SeventiethRowIsTheLast) {
    frozen_rows(69);
    headless::push_keys({KEY_CTRL_ENTER, KEY_F5, KEY_CTRL_ENTER});
    headless::push_snapshot();
    run({KEY_ESC});
    EXPECT_EQ(query_form.row_count, 70);
    EXPECT_EQ(query_of(69), 70);
    ASSERT_EQ(headless::snapshots().size(), 1u);
    EXPECT_NE(headless::snapshots()[0], headless::screen_text()) << "the full-form box was up";
}

TEST_F(QueryForm, NewRowOnTheLastScreenRowTurnsThePage) {
    frozen_rows(14);
    run({KEY_CTRL_ENTER});
    EXPECT_EQ(query_form.row_count, 15);
    EXPECT_EQ(query_form.top_row, 14);
    EXPECT_EQ(query_form.current_item, 0);
}

TEST_F(QueryForm, OnePageDoesNotPage) {
    // Exactly one page of rows: PgDn finds no second page.
    frozen_rows(14);
    run({KEY_PGDN});
    EXPECT_EQ(query_form.top_row, 0);
}

TEST_F(QueryForm, PagesByFourteenAndStopsAtTheEnds) {
    frozen_rows(20);
    query_form.top_row = 0;
    query_form.current_item = 0;
    headless::push_keys({KEY_PGDN});
    headless::push_snapshot();
    run({KEY_PGDN, KEY_PGUP, KEY_PGUP});
    EXPECT_EQ(query_form.top_row, 0);
    ASSERT_EQ(headless::snapshots().size(), 1u);
    // The second page starts with query 15.
    EXPECT_NE(headless::snapshots()[0].find(charset::codes_to_utf8(national_digits(15, 3))), std::string::npos);
}

TEST_F(QueryForm, FrozenRowsAcceptNoTypingAndNoConnective) {
    frozen_rows(1);
    run({'s', KEY_F5});
    EXPECT_EQ(value_end(0, 80), std::string(80, ' '));
    EXPECT_EQ(row(0)[QR_CONNECTIVE], 0);
}

TEST_F(QueryForm, TypingPastAFullValueRingsTheBellAndStaysOnTheRow) {
    // Row 1 holds a word; back on row 0, 80 letters fill the value and
    // the letters after them must go nowhere.
    std::vector<uint16_t> keys = {KEY_F5, KEY_CTRL_ENTER, 'a', 'b', KEY_UP};
    keys.insert(keys.end(), QR_VALUE_LEN, 'h');
    keys.insert(keys.end(), {'j', 'k', ' '});
    keys.push_back(KEY_F6); // acts on the row the cursor stayed on
    const int bells = headless::bell_count();
    for (uint16_t k : keys)
        headless::push_key(k);
    run({});
    const std::string row1 = value_end(1, 2);
    EXPECT_EQ(row1.find_first_of(' '), std::string::npos) << "row 1 still has its two letters";
    int letters = 0;
    for (char c : value_end(0, QR_VALUE_LEN))
        letters += c != ' ';
    EXPECT_EQ(letters, QR_VALUE_LEN);
    EXPECT_EQ(headless::bell_count() - bells, 3);
    EXPECT_EQ(row(0)[QR_CONNECTIVE], '|');
    EXPECT_EQ(row(1)[QR_CONNECTIVE], 0);
}

// After the bell of a full value, Backspace takes back its last letter and
// the typing goes on at that place. 'h' types alef, which joins nothing
// after it, so the filled value is one code throughout; 'j' types another
// letter.
struct AfterFullCase {
    const char* what;
    std::vector<uint16_t> keys; // after the 80 letters that fill the value
    int blank_at_end;           // places at the end of reading order left blank
    int other_before;           // places before them holding the other letter
    int bells;
};

class QueryFormAfterFull : public QueryForm, public ::testing::WithParamInterface<AfterFullCase> {};

TEST_P(QueryFormAfterFull, BackspaceTakesBackTheLastLetterAndTypingGoesOnThere) {
    const AfterFullCase& c = GetParam();
    const int bells = headless::bell_count();
    for (int i = 0; i < QR_VALUE_LEN; ++i)
        headless::push_key('h');
    for (uint16_t k : c.keys)
        headless::push_key(k);
    run({});
    // Stored in screen order: the last place read is the value's first byte.
    const uint8_t* v = row(0) + QR_VALUE;
    const uint8_t alef = v[QR_VALUE_LEN - 1];
    ASSERT_NE(alef, ' ');
    for (int place = 0; place < QR_VALUE_LEN; ++place) {
        const int from_end = QR_VALUE_LEN - 1 - place;
        const uint8_t b = v[from_end];
        if (from_end < c.blank_at_end)
            EXPECT_EQ(b, ' ') << c.what << ": place " << place;
        else if (from_end < c.blank_at_end + c.other_before)
            EXPECT_TRUE(b != ' ' && b != alef) << c.what << ": place " << place;
        else
            EXPECT_EQ(b, alef) << c.what << ": place " << place;
    }
    EXPECT_EQ(headless::bell_count() - bells, c.bells) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, QueryFormAfterFull,
    ::testing::Values(AfterFullCase{"Backspace", {KEY_BACKSPACE}, 1, 0, 0},
                      AfterFullCase{"Backspace, a letter", {KEY_BACKSPACE, 'j'}, 0, 1, 0},
                      AfterFullCase{"two of each", {KEY_BACKSPACE, KEY_BACKSPACE, 'j', 'j'}, 0, 2, 0},
                      AfterFullCase{"one back, then backspace in the editor",
                                    {KEY_BACKSPACE, KEY_BACKSPACE, 'j'}, 1, 1, 0},
                      AfterFullCase{"full again: the next letter rings", {KEY_BACKSPACE, 'j', 'k'}, 0, 1, 1}));

TEST_F(QueryForm, TabStillMovesOnFromAFullValueNotJustFilled) {
    std::memset(row(0) + QR_VALUE, 'x', QR_VALUE_LEN);
    run({KEY_F5, KEY_CTRL_ENTER, KEY_UP, KEY_TAB, KEY_F6});
    EXPECT_EQ(row(0)[QR_CONNECTIVE], '&');
    EXPECT_EQ(row(1)[QR_CONNECTIVE], '|');
}

TEST_F(QueryForm, EscAsksBeforeLeaving) {
    // No (the default) keeps the form; the run then leaves with yes.
    run({KEY_ESC, KEY_ENTER, KEY_F5});
    EXPECT_TRUE(query_form.leave);
    EXPECT_EQ(row(0)[QR_CONNECTIVE], '&') << "the form went on after the first Esc";
}

TEST_F(QueryForm, PendingValueGoesToTheNextRow) {
    std::memset(pending_value, ' ', QR_VALUE_LEN);
    std::memcpy(pending_value + QR_VALUE_LEN - 3, "abc", 3);
    pending_value_set = true;
    run({KEY_F5, KEY_CTRL_ENTER});
    EXPECT_EQ(value_end(1, 3), "abc");
    EXPECT_FALSE(pending_value_set);
}

} // namespace
