// A query of the history put onto the query form: where its rows go, what
// they replace, their number and the cursor.
#include "screens/query_history.h"

#include "common/services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Builds a query form in memory that put_on_form can work on without a screen or a station. The
// state s borrows its rows from bytes, so a Form is used where it was made; a copy's s.rows would
// still point into the first one's buffer. Rows start as zeros with a blank value, and there is
// one row more than MAX_QUERY_ROWS.
struct Form {
    std::vector<uint8_t> bytes = std::vector<uint8_t>((MAX_QUERY_ROWS + 1) * QUERY_ROW_BYTES, 0);
    QueryFormState s;
    Form() {
        s.rows = bytes.data();
        for (int r = 0; r <= MAX_QUERY_ROWS; ++r) std::memset(row(r) + QR_VALUE, ' ', QR_VALUE_LEN);
    }
    uint8_t* row(int i) { return bytes.data() + i * QUERY_ROW_BYTES; }
    // rows of query q, each value the letter given, appended.
    void add(int q, const std::string& letters) {
        // Fills from row used onward, so successive calls stack queries in order. next_query is
        // left alone; each test sets it to say whether the last query is still being composed.
        for (char c : letters) {
            uint8_t* r = row(used);
            format_number(r + QR_QUERY, q, 3, '1');
            r[QR_VALUE + QR_VALUE_LEN - 1] = uint8_t(c);
            ++used;
        }
        s.row_count = used;
    }
    int number(int i) { return parse_number(row(i) + QR_QUERY, 3, '1'); }
    char value(int i) { return char(row(i)[QR_VALUE + QR_VALUE_LEN - 1]); }
    int used = 0;
};

HistoryEntry entry_of(const std::string& letters) {
    HistoryEntry e;
    for (char c : letters) {
        HistoryRow r;
        std::memset(r.row, 0, QUERY_ROW_BYTES);
        std::memset(r.row + QR_VALUE, ' ', QR_VALUE_LEN);
        r.row[QR_VALUE + QR_VALUE_LEN - 1] = uint8_t(c);
        r.row[QR_CONNECTIVE] = '&';
        // 9 is a number no case expects on the form, so a row that kept it would fail the number
        // check.
        format_number(r.row + QR_QUERY, 9, 3, '1'); // its number in its own run
        e.rows.push_back(r);
    }
    return e;
}

} // namespace

TEST(PutOnForm, TheRowsBecomeTheQueryBeingComposed) {
    // clang-format off
    const struct {
        const char* name;
        std::vector<std::pair<int, std::string>> form; // queries on the form
        int next_query;
        std::string entry;
        std::string values;  // the form's values afterwards, row by row
        std::string numbers; // their query numbers
    } cases[] = {
        {"a fresh form: its blank row replaced", {{1, " "}},            1, "ab",  "ab",    "11"},
        {"after a searched query: appended",     {{1, "xy"}},           2, "ab",  "xyab",  "1122"},
        {"a query being typed: replaced",        {{1, "x"}, {2, "pqr"}}, 2, "a",   "xa",    "12"},
    };
    // clang-format on
    for (const auto& c : cases) {
        Form f;
        for (const auto& [q, letters] : c.form) f.add(q, letters);
        f.s.next_query = int16_t(c.next_query);
        ASSERT_TRUE(put_on_form(f.s, entry_of(c.entry))) << c.name;
        ASSERT_EQ(f.s.row_count, int(c.values.size())) << c.name;
        for (size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_EQ(f.value(int(i)), c.values[i]) << c.name << ", row " << i;
            EXPECT_EQ(f.number(int(i)), c.numbers[i] - '0') << c.name << ", row " << i;
        }
        // Rows a longer query left below are fresh rows again.
        for (int i = f.s.row_count; i < 6; ++i) {
            // Six rows reach past the longest form here, the four of the third case, whose old q
            // and r must be gone.
            EXPECT_EQ(f.value(i), ' ') << c.name << ", row " << i;
            EXPECT_EQ(f.row(i)[QR_QUERY], 0) << c.name << ", row " << i;
        }
        EXPECT_EQ(f.s.top_row + f.s.current_item, f.s.row_count - 1) << "on its last row";
    }
}

TEST(PutOnForm, TheCursorGoesToThePageOfTheLastRowAndAFullFormTakesNothing) {
    Form f;
    f.add(1, std::string(20, 'x'));
    f.s.next_query = 2;
    ASSERT_TRUE(put_on_form(f.s, entry_of("abc")));
    // 20 rows and 3 more make 23, so the last is row 22: on pages of 14, top row 14 and item 8.
    EXPECT_EQ(f.s.top_row, 14);
    EXPECT_EQ(f.s.current_item, 8);

    Form full;
    full.add(1, std::string(MAX_QUERY_ROWS - 1, 'x'));
    full.s.next_query = 2;
    // Two rows with one place left: the entry is refused whole, and the free row stays blank. The
    // single row after it fits exactly.
    EXPECT_FALSE(put_on_form(full.s, entry_of("ab")));
    EXPECT_EQ(full.s.row_count, MAX_QUERY_ROWS - 1);
    EXPECT_EQ(full.value(MAX_QUERY_ROWS - 1), ' ');
    EXPECT_TRUE(put_on_form(full.s, entry_of("a")));
    EXPECT_EQ(full.s.row_count, MAX_QUERY_ROWS);
}
