// The picker's list: where it opens, paging through a table, and what it
// writes back into the form.
#include "screen/keys.h"
#include "tests/picker/picker_fixture.h"

#include <algorithm>
#include <random>

using namespace picker_test;

namespace {

constexpr uint16_t DOWN = KEY_DOWN, PGUP = KEY_PGUP, PGDN = KEY_PGDN, HOME = KEY_HOME, END = KEY_END,
                   ENTER = KEY_ENTER, ESC = KEY_ESC;

std::string two_digits(int i) { return std::string(1, char('0' + i / 10)) + char('0' + i % 10); }

// Table 903 with the items 01-25 (text "item NN"), written to the file in
// a shuffled order, between table 902 (three items) and table 904 (three).
class PickerList : public PickerTest {
protected:
    void SetUp() override {
        PickerTest::SetUp();
        std::vector<int> order;
        for (int i = 1; i <= 25; ++i) order.push_back(i);
        std::shuffle(order.begin(), order.end(), std::mt19937(7));
        add(904, "01", "next 01");
        for (int i : order) add(903, two_digits(i), "item " + two_digits(i));
        for (int i = 1; i <= 3; ++i) add(902, two_digits(i), "short " + two_digits(i));
        add(904, "02", "next 02");
        add(904, "03", "next 03");
    }
};

struct PlaceCase {
    int row, col;
    int top, left;
};

TEST_F(PickerList, OpensBelowTheFieldOrEndsAboveItAndMovesLeftPastColumn35) {
    const PlaceCase cases[] = {
        {13, 10, 14, 10}, // the eleven rows fit below
        {14, 10, 3, 10},  // they do not: the list ends on row 13
        {5, 35, 6, 35},
        {5, 36, 6, 1},
        {5, 79, 6, 40}, // kept on the screen with its shadow
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "field at " << c.row << "," << c.col);
        headless::install();
        std::memset(virtual_screen, 0, sizeof virtual_screen);
        use_field(c.row, c.col, 1, FT_NATIONAL);
        headless::push_snapshot();
        headless::push_key(ESC);
        pick();
        ASSERT_EQ(headless::snapshots().size(), 1u);
        const std::string& screen = headless::snapshots()[0];
        // Text cells 1-34 end with the text, then a blank and the code.
        EXPECT_EQ(snapshot_cells(screen, c.top, c.left + 28, 9), "item 01 1") << screen;
        EXPECT_EQ(snapshot_cells(screen, c.top + 9, c.left + 28, 9), "item 10 0") << screen;
        EXPECT_EQ(snapshot_cells(screen, c.top - 1, c.left + 28, 9), std::string(9, ' ')) << screen;
        EXPECT_EQ(snapshot_cells(screen, c.top + 11, c.left + 28, 9), std::string(9, ' ')) << screen;
    }
}

TEST_F(PickerList, ShowsTheChosenRowHighlightedAndTheSearchRowBelow) {
    use_field(5, 20, 1, FT_NATIONAL);
    keep_frames();
    headless::push_keys({DOWN, DOWN, ESC});
    pick();
    ASSERT_EQ(keeper_.frames.size(), 3u);
    // The current row in the selection colours, the others grey, the
    // search fields brown; the shadow right of and below the list.
    EXPECT_EQ(keeper_.attr(6 + 2, 21), 0x0F);
    EXPECT_EQ(keeper_.attr(6 + 2, 20 + 36), 0x0F);
    EXPECT_EQ(keeper_.attr(6 + 1, 21), 0x70);
    EXPECT_EQ(keeper_.attr(6 + 10, 21), 0x6E);
    EXPECT_EQ(keeper_.attr(6 + 10, 20 + 36), 0x6E);
    EXPECT_EQ(keeper_.attr(6 + 10, 20 + 35), 0x70);
    EXPECT_EQ(keeper_.attr(6 + 5, 20 + 38), 0x08);
    EXPECT_EQ(keeper_.attr(6 + 11, 20 + 5), 0x08);
}

struct PageCase {
    const char* what;
    int table;
    std::vector<uint16_t> keys; // Enter is added
    std::string code;           // of the row Enter chose, right-aligned
};

TEST_F(PickerList, PagesWithHomeEndPgUpAndPgDn) {
    const std::vector<uint16_t> nine_down(9, DOWN);
    auto then = [](std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const PageCase cases[] = {
        {"the first page starts at the table's first item", 903, {}, "01"},
        {"Down moves to the next row", 903, {DOWN}, "02"},
        {"the first page is full", 903, nine_down, "10"},
        {"PgDn on a full page: the old row 9 is row 0", 903, {PGDN}, "10"},
        {"PgDn again", 903, {PGDN, PGDN}, "19"},
        {"the last page holds what is left", 903, then({PGDN, PGDN}, {DOWN, DOWN, DOWN, DOWN, DOWN, DOWN}), "25"},
        {"PgDn on a page of seven rows does nothing", 903, {PGDN, PGDN, PGDN, PGDN}, "19"},
        {"PgUp on the first page refills from the first item", 903, {PGUP}, "01"},
        {"... and the page stays full", 903, then({PGUP}, nine_down), "10"},
        {"PgUp after PgDn", 903, {PGDN, PGUP}, "01"},
        {"End shows the last ten items", 903, {END}, "16"},
        {"... ending with the last item on row 9", 903, then({END}, nine_down), "25"},
        {"PgUp after End: the old row 0 is row 9", 903, {END, PGUP}, "07"},
        {"Home after End", 903, {END, HOME}, "01"},
        {"a short table", 902, {DOWN, DOWN}, "03"},
        {"PgDn on a short table does nothing", 902, {PGDN}, "01"},
        {"End on a short table shows it from its first item", 902, {END}, "01"},
        {"PgUp then PgDn on a short table keeps it", 902, {PGUP, PGDN}, "01"},
        {"the row after a short table's last item is empty", 902, {END, DOWN, DOWN, DOWN}, ""},
        {"a table without items", 905, {HOME, END, PGUP, PGDN}, ""},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.what);
        headless::install();
        push(c.keys);
        headless::push_key(ENTER);
        const PickResult& r = pick(c.table, 5, 0, 1);
        EXPECT_EQ(r.end_key, ENTER);
        EXPECT_EQ(code_of(r), right(c.code, 5));
        if (c.code.empty()) {
            EXPECT_EQ(text_of(r), std::string(40, ' '));
        } else if (c.table == 903) {
            EXPECT_EQ(text_of(r), right("item " + c.code, 40));
        }
        EXPECT_EQ(headless::keys_left(), 0u);
    }
}

TEST_F(PickerList, EscReturns27AndWritesNothing) {
    print_at(5, 0, 0x1F, std::string(80, '.').c_str(), 80);
    headless::push_keys({DOWN, PGDN, ESC});
    const PickResult& r = pick(903, 1, 0, 1);
    EXPECT_EQ(r.end_key, ESC);
    for (int c = 0; c < 80; ++c) ASSERT_EQ(headless::char_at(5, c), '.') << c;
    // The list is gone: the screen under it is back.
    for (int row = 6; row <= 17; ++row) EXPECT_EQ(headless::row_text(row), std::string(80, ' ')) << row;
}

struct WriteCase {
    const char* what;
    uint8_t type;
    int w, t, mode;
    int col;            // where the written run starts
    std::string written; // what lands there
};

TEST_F(PickerList, WritesTheChoiceWhereTheFieldShowsItsValue) {
    // The field: row 5, columns 26-71.
    const WriteCase cases[] = {
        {"code of a right-aligned field: its last cells", FT_NATIONAL, 1, 0, 1, 71, "2"},
        {"two code characters", FT_NATIONAL, 2, 0, 1, 70, "02"},
        {"a Latin text field: from its first cell", 0, 2, 0, 1, 26, "02"},
        {"a number field is right-aligned too", FT_NUMERIC, 2, 0, 1, 70, "02"},
        {"text only", FT_NATIONAL, 1, 7, 2, 65, "item 02"},
        {"text only, Latin field", 0, 1, 7, 2, 26, "item 02"},
        {"both: the text left of the code", FT_NATIONAL, 2, 7, 3, 63, "item 0202"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        headless::install();
        std::memset(virtual_screen, 0, sizeof virtual_screen);
        print_at(5, 0, 0x1F, std::string(80, '.').c_str(), 80);
        use_field(5, 26, 46, c.type);
        headless::push_keys({DOWN, ENTER});
        const PickResult& r = pick(903, c.w, c.t, c.mode);
        EXPECT_EQ(r.end_key, ENTER);
        std::string row;
        for (int col = 0; col < 80; ++col) row += char(headless::char_at(5, col));
        std::string expected(80, '.');
        expected.replace(size_t(c.col), c.written.size(), c.written);
        EXPECT_EQ(row, expected);
        EXPECT_EQ(headless::attr_at(5, c.col), 0x1F) << "the field keeps its colours";
    }
}

TEST_F(PickerList, EnterOnAnEmptyRowWritesBlanks) {
    print_at(5, 0, 0x1F, std::string(80, '.').c_str(), 80);
    headless::push_keys({DOWN, DOWN, DOWN, ENTER});
    const PickResult& r = pick(902, 1, 0, 1);
    EXPECT_EQ(r.end_key, ENTER);
    EXPECT_EQ(code_of(r), "     ");
    EXPECT_EQ(headless::char_at(5, 71), ' ');
    EXPECT_EQ(headless::char_at(5, 70), '.');
}

} // namespace
