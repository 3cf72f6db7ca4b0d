// The query form driven through the headless back end: rows, connectives,
// limits, paging, frozen queries and leaving.
#include "charset/charset.h"
#include "common/named_buffers.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "screen/keyboard.h"
#include "screen/keys.h"
#include "screens/query_form.h"
#include "screens/run_state.h"
#include "screens/search_windows.h"
#include "search/answer_file.h"
#include "station/startup.h"
#include "tests/screen/quiet_keys.h"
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
        setup_retrieval(run_);
    }
    void TearDown() override {
        release_run(run_);
        exit_cleanup();
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    // Runs the form on the keys, then leaves it (Esc, yes).
    void run(std::initializer_list<uint16_t> keys) {
        for (uint16_t k : keys)
            headless::push_key(k);
        headless::push_keys({KEY_ESC, KEY_TAB, KEY_ENTER});
        run_query_form(run_);
    }
    uint8_t* row(int i) { return run_.form.rows + i * QUERY_ROW_BYTES; }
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
            set_pos(run_.answers, i + 1, 0, 1);
        }
        run_.form.next_query = int16_t(n + 1);
        run_.form.row_count = n;
        run_.form.top_row = (n - 1) / 14 * 14;
        run_.form.current_item = (n - 1) % 14;
    }
    fs::path dir_, old_;
    RunState run_;
};

TEST_F(QueryForm, OpensWithQueryOneOnItsOnlyRow) {
    EXPECT_EQ(run_.form.row_count, 1);
    EXPECT_EQ(query_of(0), 1);
    EXPECT_EQ(value_end(0, 80), std::string(80, ' '));
    headless::push_snapshot();
    run({});
    // The query number stands at the right of the first criterion row.
    ASSERT_EQ(headless::snapshots().size(), 1u);
    std::string first_row = headless::snapshots()[0].substr(0, std::string::npos);
    EXPECT_NE(first_row.find(charset::codes_to_utf8("  \x81")), std::string::npos);
}

// Read from the right as the rows are: each heading stands alone, two
// blanks at least from the next, and a row's form code is in national
// digits as the Alt-O box shows it.
TEST_F(QueryForm, HeadingsReadOneByOneAndTheFormCodeInNationalDigits) {
    row(0)[QR_FORM] = 0x10;
    row(0)[QR_FORM + 1] = 0x02;
    headless::push_snapshot();
    run({});
    ASSERT_EQ(headless::snapshots().size(), 1u);
    // Rows 3 (the headings) and 5 (the first criterion) of the screen.
    std::vector<std::u32string> rows;
    std::string text = headless::snapshots()[0];
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        rows.push_back(charset::decode_utf8(text.substr(at, end - at)));
        at = end + 1;
    }
    ASSERT_GT(rows.size(), 5u);
    std::vector<std::u32string> read;
    const std::u32string& headings = rows[3];
    for (size_t at = headings.find_first_not_of(U' '); at != std::u32string::npos;) {
        size_t end = headings.find(U"  ", at);
        if (end == std::u32string::npos) end = headings.size();
        read.push_back(headings.substr(at, end - at));
        at = headings.find_first_not_of(U' ', end);
    }
    std::vector<std::u32string> want;
    for (const char* h : {"فرم", "فیلد", "زیر", "عملگر", "مقدار جستجو", "ربط", "پرسش"})
        want.push_back(charset::decode_utf8(charset::codes_to_utf8(charset::national(h))));
    EXPECT_EQ(read, want) << text;
    EXPECT_EQ(rows[5].substr(3, 4), charset::decode_utf8(charset::codes_to_utf8(national_digits(1002, 4))))
        << text;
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
    EXPECT_EQ(run_.form.row_count, 1);
}

TEST_F(QueryForm, ConnectedRowsJoinTheSameQueryUpToTen) {
    for (int i = 0; i < 9; ++i) headless::push_keys({KEY_F5, KEY_CTRL_ENTER});
    headless::push_keys({KEY_F5, KEY_CTRL_ENTER});
    headless::push_snapshot();
    run({KEY_ESC});
    EXPECT_EQ(run_.form.row_count, 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(query_of(i), 1) << i;
    EXPECT_EQ(run_.form.current_item, 9);
    ASSERT_EQ(headless::snapshots().size(), 1u);
    EXPECT_NE(headless::snapshots()[0], headless::screen_text()) << "the eleventh row is refused with a box";
}

TEST_F(QueryForm, NewRowAboveTheLastDoesNothing) {
    run({KEY_F5, KEY_CTRL_ENTER, KEY_UP, KEY_CTRL_ENTER});
    EXPECT_EQ(run_.form.row_count, 2);
}

TEST_F(QueryForm, AfterAFrozenQueryTheNewRowStartsTheNextQuery) {
    frozen_rows(1);
    run({KEY_CTRL_ENTER});
    EXPECT_EQ(run_.form.row_count, 2);
    EXPECT_EQ(query_of(1), 2);
}

TEST_F(QueryForm, SeventiethRowIsTheLast) {
    frozen_rows(69);
    headless::push_keys({KEY_CTRL_ENTER, KEY_F5, KEY_CTRL_ENTER});
    headless::push_snapshot();
    run({KEY_ESC});
    EXPECT_EQ(run_.form.row_count, 70);
    EXPECT_EQ(query_of(69), 70);
    ASSERT_EQ(headless::snapshots().size(), 1u);
    EXPECT_NE(headless::snapshots()[0], headless::screen_text()) << "the full-form box was up";
}

TEST_F(QueryForm, NewRowOnTheLastScreenRowTurnsThePage) {
    frozen_rows(14);
    run({KEY_CTRL_ENTER});
    EXPECT_EQ(run_.form.row_count, 15);
    EXPECT_EQ(run_.form.top_row, 14);
    EXPECT_EQ(run_.form.current_item, 0);
}

TEST_F(QueryForm, OnePageDoesNotPage) {
    // Exactly one page of rows: PgDn finds no second page.
    frozen_rows(14);
    run({KEY_PGDN});
    EXPECT_EQ(run_.form.top_row, 0);
}

TEST_F(QueryForm, PagesByFourteenAndStopsAtTheEnds) {
    frozen_rows(20);
    run_.form.top_row = 0;
    run_.form.current_item = 0;
    headless::push_keys({KEY_PGDN});
    headless::push_snapshot();
    run({KEY_PGDN, KEY_PGUP, KEY_PGUP});
    EXPECT_EQ(run_.form.top_row, 0);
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

// A full value takes no character, whatever filled its last place: each
// key typed after it rings the bell, the value stays as it was, and the
// cursor stays on the row (the F6 after them acts on it). Row 1 holds a
// word that must keep it. 'h' types alef, 'n' dal, 'f' and 'm' be and pe.
struct FullCase {
    const char* what;
    std::u32string text;         // what fills the 80 places, in reading order
    std::vector<uint16_t> after; // keys typed when it is full
};

class QueryFormFull : public QueryForm, public ::testing::WithParamInterface<FullCase> {};

TEST_P(QueryFormFull, TypingPastAFullValueRingsTheBellAndStaysOnTheRow) {
    const FullCase& c = GetParam();
    ASSERT_EQ(c.text.size(), size_t(QR_VALUE_LEN));
    std::vector<uint16_t> keys = {KEY_F5, KEY_CTRL_ENTER, 'a', 'b', KEY_UP};
    for (char32_t ch : c.text)
        keys.push_back(ch < 0x80 ? uint16_t(ch) : uint16_t(charset::key_for_unicode(ch)));
    keys.insert(keys.end(), c.after.begin(), c.after.end());
    keys.push_back(KEY_F6);
    const int bells = headless::bell_count();
    for (uint16_t k : keys)
        headless::push_key(k);
    run({});
    std::string utf8;
    for (char32_t ch : c.text) charset::append_utf8(utf8, ch);
    EXPECT_EQ(value_end(0, QR_VALUE_LEN), charset::national(utf8)) << c.what;
    EXPECT_EQ(value_end(1, 2).find(' '), std::string::npos) << "row 1 keeps its two letters";
    EXPECT_EQ(headless::bell_count() - bells, int(c.after.size())) << c.what;
    EXPECT_EQ(row(0)[QR_CONNECTIVE], '|') << c.what;
    EXPECT_EQ(row(1)[QR_CONNECTIVE], 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    LastPlace, QueryFormFull,
    ::testing::Values(FullCase{"a letter", std::u32string(80, U'ا'), {'j', 'k', ' '}},
                      FullCase{"a space", std::u32string(75, U'ا') + U"دددد ", {'f', 'm'}},
                      FullCase{
                          "a space, then a space", std::u32string(79, U'ا') + U" ", {' ', 'f'}},
                      FullCase{"a digit", std::u32string(79, U'ا') + U"1", {'j', '2', ' '}}));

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

// A key that neither the value's editor nor the form acts on leaves the
// word, the cursor and the place of the next letter as they were: a word,
// every such key of a class, a letter, and the row holds the word and the
// letter. The same in the Alt-O box's form code, a number.
using quiet_keys::CursorKeeper;
using quiet_keys::KeyClass;

std::vector<uint16_t> keys_of_text(const char32_t* text) {
    std::vector<uint16_t> keys;
    for (const char32_t* p = text; *p; ++p)
        keys.push_back(*p < 0x80 ? uint16_t(*p) : uint16_t(charset::key_for_unicode(*p)));
    return keys;
}

class QueryFormQuietKeys : public QueryForm, public ::testing::WithParamInterface<KeyClass> {
  protected:
    // Runs the keys with the cursor noted at every wait; returns the
    // cursor at the wait for keys[from] and at each wait up to keys[to].
    std::vector<quiet_keys::Cursor> run_noting(const std::vector<uint16_t>& keys, size_t from,
                                               size_t to) {
        CursorKeeper keeper;
        keeper.inner = platform::installed_backend();
        platform::install_backend(&keeper);
        for (uint16_t k : keys) headless::push_key(k);
        // The keeper notes the waits that block; the count while typing
        // waits for its pause with a timeout instead.
        platform::env_set("STATION_LIVE_COUNT", "0");
        run({});
        platform::env_set("STATION_LIVE_COUNT", "");
        platform::install_backend(keeper.inner);
        EXPECT_GE(keeper.at_wait.size(), to + 1);
        if (keeper.at_wait.size() < to + 1) return {};
        return {keeper.at_wait.begin() + long(from), keeper.at_wait.begin() + long(to) + 1};
    }
};

TEST_P(QueryFormQuietKeys, LeaveTheValueTheCursorAndThePlaceOfTheNextLetter) {
    // What the form and the value's editor act on.
    static const std::set<uint16_t> acts = {
        KEY_CTRL_ENTER, KEY_ESC, KEY_PGUP,      KEY_PGDN,      KEY_F5,   KEY_F6,   KEY_F8,
        KEY_ALT_O,      KEY_TAB, KEY_SHIFT_TAB, KEY_UP,        KEY_DOWN, KEY_LEFT, KEY_RIGHT,
        KEY_HOME,       KEY_INS, KEY_DEL,       KEY_BACKSPACE, KEY_F9,   KEY_F4,   KEY_F7};
    const std::vector<uint16_t> quiet = quiet_keys::quiet(GetParam(), acts);
    if (quiet.empty()) GTEST_SKIP() << "the form acts on every key of the class";
    const std::vector<uint16_t> word = keys_of_text(U"کتاب");
    std::vector<uint16_t> keys = word;
    keys.insert(keys.end(), quiet.begin(), quiet.end());
    keys.push_back(uint16_t(charset::key_for_unicode(U'ی')));
    const auto cursors = run_noting(keys, word.size(), keys.size() - 1);
    const std::string want = charset::national("کتابی");
    EXPECT_EQ(value_end(0, QR_VALUE_LEN), std::string(QR_VALUE_LEN - want.size(), ' ') + want);
    for (size_t i = 1; i < cursors.size(); ++i)
        EXPECT_EQ(cursors[i], cursors[0]) << "after key " << quiet[i - 1];
    EXPECT_EQ(run_.form.row_count, 1);
}

TEST_P(QueryFormQuietKeys, LeaveTheCriterionBoxsNumberAsItWas) {
    // What the box and its number editor act on.
    static const std::set<uint16_t> acts = {KEY_ENTER, KEY_ESC,  KEY_TAB,  KEY_SHIFT_TAB,
                                            KEY_UP,    KEY_DOWN, KEY_LEFT, KEY_RIGHT,
                                            KEY_HOME,  KEY_INS,  KEY_DEL,  KEY_BACKSPACE};
    const std::vector<uint16_t> quiet = quiet_keys::quiet(GetParam(), acts);
    if (quiet.empty()) GTEST_SKIP() << "the box acts on every key of the class";
    std::vector<uint16_t> keys = {KEY_ALT_O, '1', '0'};
    const size_t typed = keys.size();
    keys.insert(keys.end(), quiet.begin(), quiet.end());
    keys.insert(keys.end(), {'0', KEY_ENTER});
    const auto cursors = run_noting(keys, typed, keys.size() - 2);
    // " 100" packed.
    EXPECT_EQ(row(0)[QR_FORM], 0x01);
    EXPECT_EQ(row(0)[QR_FORM + 1], 0x00);
    for (size_t i = 1; i < cursors.size(); ++i)
        EXPECT_EQ(cursors[i], cursors[0]) << "after key " << quiet[i - 1];
}

INSTANTIATE_TEST_SUITE_P(Classes, QueryFormQuietKeys, ::testing::ValuesIn(quiet_keys::classes()));

TEST_F(QueryForm, EscAsksBeforeLeaving) {
    // No (the default) keeps the form; the run then leaves with yes.
    run({KEY_ESC, KEY_ENTER, KEY_F5});
    EXPECT_TRUE(run_.form.leave);
    EXPECT_EQ(row(0)[QR_CONNECTIVE], '&') << "the form went on after the first Esc";
}

TEST_F(QueryForm, PendingValueGoesToTheNextRow) {
    std::memset(run_.pending.value, ' ', QR_VALUE_LEN);
    std::memcpy(run_.pending.value + QR_VALUE_LEN - 3, "abc", 3);
    run_.pending.value_set = true;
    run({KEY_F5, KEY_CTRL_ENTER});
    EXPECT_EQ(value_end(1, 3), "abc");
    EXPECT_FALSE(run_.pending.value_set);
}

} // namespace
