// The search and the statistics on the screen, through the headless back
// end, with the station's own window files.
#include "search/answer_file.h"
#include "tests/search/search_fixture.h"

#include "charset/charset.h"
#include "common/named_buffers.h"
#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "screen/keys.h"
#include "screens/query_form.h"
#include "screens/row_counts.h"
#include "screens/run_state.h"
#include "screens/search_answers.h"
#include "screens/search_windows.h"
#include "screens/statistics.h"
#include "station/startup.h"
#include "window/field_display.h"
#include "window/window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace search_test;

namespace {

// Names the statistics look up: DocNo by form code, DataDict labels.
bool test_names(int entry, const uint8_t* key, uint8_t* record) {
    if (entry == 0) {
        std::memcpy(record + 27, "FORM-TWELVE", 11);
        return key[1] == 0x12;
    }
    if (key[3] == 0) std::memcpy(record + 23, "FIELD-ONE      ", 15);
    else std::memcpy(record + 24, "SUBFIELD-ONE  ", 14);
    return true;
}

// The busy notice and the progress bar drop keys typed ahead, as a PC
// does; so the keys of this back end arrive only when the program waits
// for one, except those marked as typed ahead (seen by a key-waiting
// test). The screen is kept each time the program waits.
class WaitingKeys : public platform::Backend {
public:
    struct Key {
        uint16_t code;
        bool ahead = false;
        int unseen_polls = 0; // key-waiting tests that miss it first
    };
    platform::Backend* inner = nullptr;
    std::deque<Key> keys;
    std::vector<std::string> screens;

    void open() override { inner->open(); }
    void close() override { inner->close(); }
    void show(const platform::Frame& f) override { inner->show(f); }
    void suspend() override { inner->suspend(); }
    void resume() override { inner->resume(); }
    void bell() override { inner->bell(); }
    bool next_key(platform::KeyStroke& key, int timeout_ms) override {
        if (!keys.empty() && timeout_ms >= 0 && keys.front().ahead && keys.front().unseen_polls > 0) {
            --keys.front().unseen_polls;
            return false;
        }
        if (keys.empty() || (timeout_ms >= 0 && !keys.front().ahead)) {
            if (timeout_ms < 0) throw headless::ScriptExhausted();
            return false;
        }
        if (timeout_ms < 0) screens.push_back(headless::screen_text());
        uint16_t code = keys.front().code;
        keys.pop_front();
        key.ch = code < 256 ? uint8_t(code) : 0;
        key.scan = code < 256 ? 0 : uint8_t(code - 256);
        return true;
    }
};

class SearchScreen : public ::testing::Test {
protected:
    void SetUp() override {
        headless::install();
        reset_window_library();
        std::string pattern = (fs::path(scratch_root()) / "search-screen-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = fs::canonical(pattern);
        const fs::path demo = STATION_DEMO_DIR;
        ASSERT_TRUE(fs::exists(demo / "WINDOW.DAT")) << "the build lays out the station directory";
        fs::copy(demo / "wnd", dir_ / "wnd", fs::copy_options::recursive);
        fs::copy_file(demo / "WINDOW.DAT", dir_ / "WINDOW.DAT");
        Archive a(record(1, "  12", {{1, 0, -1, "red"}}) + record(2, "  12", {{1, 0, -1, "red blue"}}) +
                  record(3, "  12", {{1, 1, -1, "blue"}}));
        fs::copy_file(fs::path(a.dir()) / "VELOR.OVR", dir_ / "VELOR.OVR");
        fs::copy_file(fs::path(a.dir()) / "RBA.dat", dir_ / "RBA.dat");
        old_ = fs::current_path();
        fs::current_path(dir_);
        platform::env_set("ZOV", dir_.string());
        setup_retrieval(run_);
        run_.answers.file = std::tmpfile();
        keys_.inner = platform::installed_backend();
        platform::install_backend(&keys_);
    }
    void TearDown() override {
        if (keys_.inner != nullptr) platform::install_backend(keys_.inner);
        if (run_.form.rows != nullptr) {
            release_run(run_);
            exit_cleanup();
        }
        if (!old_.empty()) fs::current_path(old_);
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    // The query's rows on the form from row 0, the cursor on its first.
    void query(const std::vector<Row>& rows) {
        for (size_t i = 0; i < rows.size(); ++i)
            std::memcpy(run_.form.rows + i * QUERY_ROW_BYTES, rows[i].b, QUERY_ROW_BYTES);
        run_.form.row_count = int(rows.size());
    }
    // The cells of the count at a row of the row-count window.
    std::string count_at(int window_row) {
        std::string s;
        for (int c = 0; c < COUNT_CELLS; ++c)
            s += char(headless::char_at(run_.windows.row_counts->row + window_row,
                                        run_.windows.row_counts->col + COUNT_COL + c));
        return s;
    }
    // A count as the window shows it: national digits, right-aligned.
    static std::string shown(const std::string& digits) {
        std::string d = nat_digits(digits);
        return std::string(COUNT_CELLS - d.size(), ' ') + d;
    }
    static std::string shown(long n) { return shown(std::to_string(n)); }
    static std::string nat_digits(const std::string& text) {
        std::string d = text;
        for (char& c : d)
            if (c >= '0' && c <= '9') c = char(0x80 + (c - '0'));
        return d;
    }
    void push(std::initializer_list<uint16_t> codes) {
        for (uint16_t c : codes) keys_.keys.push_back({c});
    }
    WaitingKeys keys_;
    fs::path dir_, old_;
    RunState run_;
};

TEST_F(SearchScreen, StoresTheCombinedSetAndShowsRowAndDocumentCounts) {
    query({Row().value("red").then('&'), Row().value("blue")});
    push({KEY_ENTER}); // show the statistics: yes
    EXPECT_EQ(search_answers(query_under_cursor(run_.form), run_.answers, run_.windows.row_counts), 0);
    EXPECT_EQ(count_at(10), shown(2));
    EXPECT_EQ(count_at(11), shown(2));
    EXPECT_EQ(count_at(19), shown(1));
    // Document 2 meets both rows in the same field: one entry.
    EXPECT_EQ(pos_count(run_.answers, 1), 1);
}

// Counts as a search of a large archive makes them: every digit shows,
// beside the rows' own cells, up to the largest a 32-bit count can be.
TEST_F(SearchScreen, RowCountsShowWholeUpToTheLargest32BitCount) {
    std::vector<Row> rows;
    const int32_t counts[] = {73068654, INT32_MAX, 0, 9999999, 10000000, 1};
    SearchOutcome o;
    o.rows = 6;
    for (int i = 0; i < o.rows; ++i) {
        rows.push_back(Row().value(std::string(77, 'v') + "red").op(" <").then('&'));
        o.row_count[i] = counts[i];
    }
    query(rows);
    RowsOnShow on_show;
    on_show.fill(run_.form.rows, 0, o.rows);
    show_field_values(run_.windows.row_counts, on_show.bytes, sizeof on_show.bytes);
    show_row_counts(run_.windows.row_counts, on_show, run_.form.rows, o);
    print_count(run_.windows.row_counts, DOCUMENTS_ROW, 2147483);
    for (int i = 0; i < o.rows; ++i) {
        EXPECT_EQ(count_at(FIRST_COUNT_ROW + i), shown(counts[i])) << i;
        // The row's operator and value keep their cells on either side.
        std::string line;
        for (int c = 0; c < SCREEN_COLS; ++c)
            line += char(headless::char_at(FIRST_COUNT_ROW + i, c));
        EXPECT_EQ(line.substr(17, 2), " <") << i << "\n" << line;
        EXPECT_EQ(line.substr(30, 43), " " + std::string(39, 'v') + "red") << i << "\n" << line;
    }
    EXPECT_EQ(count_at(DOCUMENTS_ROW), shown(2147483));
}

struct CountCase {
    int64_t value;
    std::string shown; // ASCII digits for the national ones
};

class CountCells : public ::testing::TestWithParam<CountCase> {};

TEST_P(CountCells, HoldTheWholeCount) {
    uint8_t cells[COUNT_CELLS + 1];
    cells[COUNT_CELLS] = 'X';
    format_count(cells, GetParam().value);
    std::string want = GetParam().shown;
    for (char& c : want)
        if (c >= '0' && c <= '9') c = char(0x80 + (c - '0'));
    want = std::string(COUNT_CELLS - want.size(), ' ') + want;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(cells), COUNT_CELLS), want) << GetParam().value;
    EXPECT_EQ(cells[COUNT_CELLS], 'X');
}

INSTANTIATE_TEST_SUITE_P(
    SearchScreen, CountCells,
    ::testing::Values(CountCase{0, "0"}, CountCase{7, "7"}, CountCase{9999999, "9999999"},
                      CountCase{10000000, "10000000"}, CountCase{73068654, "73068654"},
                      CountCase{INT32_MAX, "2147483647"}, CountCase{int64_t{1} << 31, "2147483648"},
                      CountCase{9999999999, "9999999999"}, CountCase{10000000000, "10000000K"},
                      CountCase{INT64_MAX, "9223372T"}));

TEST_F(SearchScreen, QueryWithoutAnswersStoresNothing) {
    query({Row().value("green")});
    push({KEY_ESC}); // the error box
    EXPECT_NE(search_answers(query_under_cursor(run_.form), run_.answers, run_.windows.row_counts), 0);
    EXPECT_EQ(pos_count(run_.answers, 1), 0);
    EXPECT_EQ(count_at(10), shown(0));
}

TEST_F(SearchScreen, EmptyCombinationStoresNothing) {
    query({Row().value("red").then('&'), Row().value("blue").form(34)});
    push({KEY_ESC});
    EXPECT_NE(search_answers(query_under_cursor(run_.form), run_.answers, run_.windows.row_counts), 0);
    EXPECT_EQ(pos_count(run_.answers, 1), 0);
}

// A row with more hits than it keeps: the box names it, before the
// combination is stored or found empty; a row that keeps all its hits is
// not named.
TEST_F(SearchScreen, TheBoxNamesTheRowsCutAtTheirLimitAlsoWhenTheCombinationIsEmpty) {
    std::string records;
    for (int d = 1; d <= 6100; ++d)
        records += record(d, "  12", {{1, 0, -1, d % 10 ? "red" : "red blue"}});
    Archive big(records);
    fs::copy_file(fs::path(big.dir()) / "VELOR.OVR", dir_ / "VELOR.OVR", fs::copy_options::overwrite_existing);
    fs::copy_file(fs::path(big.dir()) / "RBA.dat", dir_ / "RBA.dat", fs::copy_options::overwrite_existing);
    auto text = [](const char* utf8) { return charset::codes_to_utf8(charset::national(utf8)); };
    const std::string row_one = text("پاسخهای بیش از حد مجاز سطر 1 کنار گذاشته شد");
    const std::string rows_one_three = text("پاسخهای بیش از حد مجاز سطرهای 1، 3 کنار گذاشته شد");
    struct Case {
        const char* what;
        std::vector<Row> rows;
        std::string box;
        bool stored;
        std::vector<long> counts; // each row's, whole
    };
    const Case cases[] = {
        {"the combination empty", {Row().value("red").then('&'), Row().value("blue").form(34)}, row_one, false,
         {6100, 0}},
        {"the combination stored",
         {Row().value("red").then('|'), Row().value("blue").then('|'), Row().value("red").form(12)},
         rows_one_three, true, {6100, 610, 6100}},
    };
    int query_number = 1;
    for (const Case& c : cases) {
        std::vector<Row> rows = c.rows;
        for (Row& r : rows) std::memcpy(r.b + QR_QUERY, nat(query_number).c_str(), 1);
        query(rows);
        keys_.screens.clear();
        push({KEY_ESC}); // the box of the rows cut
        push({c.stored ? KEY_ENTER : KEY_ESC});
        EXPECT_EQ(search_answers(query_under_cursor(run_.form), run_.answers, run_.windows.row_counts) == 0,
                  c.stored)
            << c.what;
        ASSERT_GE(keys_.screens.size(), 1u) << c.what;
        EXPECT_NE(keys_.screens[0].find(c.box), std::string::npos) << c.what << "\n" << keys_.screens[0];
        EXPECT_EQ(pos_count(run_.answers, query_number) > 0, c.stored) << c.what;
        for (size_t i = 0; i < c.counts.size(); ++i) EXPECT_EQ(count_at(10 + int(i)), shown(c.counts[i])) << c.what;
        ++query_number;
    }
}

TEST_F(SearchScreen, StatisticsListGroupsWithNamesAndLeavesOnConfirmedEsc) {
    query({Row().value("red").then('|'), Row().value("blue")});
    push({KEY_ENTER});
    ASSERT_EQ(search_answers(query_under_cursor(run_.form), run_.answers, run_.windows.row_counts), 0);
    keys_.screens.clear();
    push({KEY_ESC, KEY_TAB, KEY_ENTER});
    prepare_statistics(run_, query_under_cursor(run_.form), test_names);
    ASSERT_FALSE(keys_.screens.empty());
    const std::string& screen = keys_.screens[0];
    EXPECT_NE(screen.find("FORM-TWELVE"), std::string::npos) << screen;
    EXPECT_NE(screen.find("FIELD-ONE"), std::string::npos) << screen;
    EXPECT_NE(screen.find("SUBFIELD-ONE"), std::string::npos) << screen;
    EXPECT_STREQ(run_.terms.lines[0], "red");
    EXPECT_STREQ(run_.terms.lines[1], "blue");
    EXPECT_EQ(run_.terms.lines[2][0], 0);
}

TEST_F(SearchScreen, EscDuringTheScanAsksAndCancelsOnYes) {
    query({Row().value("red")});
    // Typed while the scan runs: after the busy notice and the progress bar
    // have dropped what was typed before.
    keys_.keys.push_back({KEY_ESC, true, 2});
    push({KEY_TAB, KEY_ENTER}); // cancel: yes
    push({KEY_ENTER});          // statistics: yes
    EXPECT_EQ(search_answers(query_under_cursor(run_.form), run_.answers, run_.windows.row_counts), 0);
    EXPECT_TRUE(keys_.keys.empty());
    bool asked = false;
    for (const std::string& screen : keys_.screens) asked = asked || screen.find("Esc") != std::string::npos;
    EXPECT_TRUE(asked);
}

// Statistics of exactly one page of groups and of one more: 11 lines a
// page, PgDn to the twelfth and never to an empty page. Each group is
// one field of form 12, every line naming its field.
TEST_F(SearchScreen, StatisticsPagesOfElevenLines) {
    struct Case {
        int groups;
        size_t first_page, after_pgdn; // lines shown
    };
    for (const Case c : {Case{11, 11, 11}, Case{12, 11, 1}}) {
        SCOPED_TRACE(c.groups);
        std::vector<Item> items;
        for (int f = 1; f <= c.groups; ++f) items.push_back({f, 0, -1, "kw"});
        Archive a(record(1, "  12", items));
        fs::copy_file(fs::path(a.dir()) / "VELOR.OVR", dir_ / "VELOR.OVR",
                      fs::copy_options::overwrite_existing);
        query({Row().value("kw")});
        push({KEY_ENTER});
        ASSERT_EQ(
            search_answers(query_under_cursor(run_.form), run_.answers, run_.windows.row_counts),
            0);
        keys_.screens.clear();
        push({KEY_PGDN, KEY_ESC, KEY_TAB, KEY_ENTER});
        prepare_statistics(run_, query_under_cursor(run_.form), test_names);
        ASSERT_GE(keys_.screens.size(), 2u);
        auto lines = [](const std::string& screen) {
            size_t n = 0;
            for (size_t at = screen.find("FIELD-ONE"); at != std::string::npos;
                 at = screen.find("FIELD-ONE", at + 1))
                ++n;
            return n;
        };
        EXPECT_EQ(lines(keys_.screens[0]), c.first_page) << keys_.screens[0];
        EXPECT_EQ(lines(keys_.screens[1]), c.after_pgdn) << keys_.screens[1];
    }
}

// A value of all 80 characters: its search term keeps 79 of them and its
// terminator, and the next term stands on its own.
TEST_F(SearchScreen, ASearchTermOfAFullValueKeepsItsTerminator) {
    query({Row().value(std::string(80, 'k')).then('|'), Row().value("red")});
    SearchTerms terms;
    fill_search_terms(query_under_cursor(run_.form), terms);
    EXPECT_EQ(std::string(terms.lines[0]), std::string(79, 'k'));
    EXPECT_STREQ(terms.lines[1], "red");
}

TEST(Statistics, GroupsEntriesByFormFieldAndSubfieldUpTo110Rows) {
    std::vector<uint8_t> answers(size_t(MAX_ANSWERS) * ANSWER_ENTRY_BYTES);
    // 111 groups: field f of form 12 for f = 1..111, in reverse order, each
    // once, and field 5 three times more.
    int n = 0;
    for (int f = 111; f >= 1; --f) {
        uint8_t* e = answers.data() + n++ * ANSWER_ENTRY_BYTES;
        e[1] = 0x12;
        e[2] = uint8_t(f);
        set_answer_doc(e, f);
    }
    for (int k = 0; k < 3; ++k) {
        uint8_t* e = answers.data() + n++ * ANSWER_ENTRY_BYTES;
        e[1] = 0x12;
        e[2] = 5;
    }
    std::vector<uint8_t> stat(MAX_STAT_ROWS * STAT_ROW_BYTES);
    ASSERT_EQ(group_statistics(answers.data(), n, stat.data()), MAX_STAT_ROWS);
    EXPECT_EQ(stat[0 * STAT_ROW_BYTES + 8], 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&stat[4 * STAT_ROW_BYTES]), 6), "     " + nat(4));
    EXPECT_EQ(stat[109 * STAT_ROW_BYTES + 8], 110); // the 111th group is not listed
}

} // namespace
