// The search terms highlighted in the values on screen, and the word picked
// under the cursor for the next criterion.
#include "screen/keys.h"
#include "tests/docview/display_fixture.h"

namespace document_test {
namespace {

using Words = OpenedDisplay;

TEST_F(Words, ATermIsHighlightedWhereverItStandsInAValueButNotInTheBackground) {
    set_terms({"red"});
    open(FORM, 1);
    EXPECT_EQ(attrs(1, 10, 3), repeat(CURSOR_ATTR, 3));
    EXPECT_EQ(attrs(1, 13, 7), repeat(FIELD_ATTR, 7));
    // Twice in one value.
    EXPECT_EQ(attrs(2, 0, 7), repeat(CURSOR_ATTR, 3) + char(FIELD_ATTR) + repeat(CURSOR_ATTR, 3));
    EXPECT_EQ(attrs(21, 0, 3), repeat(0x07, 3)) << "background text is not searched";
    EXPECT_EQ(display.highlight_count, 9);
}

TEST_F(Words, TermsAreSearchedInOrderUpToTheFirstEmptyOne) {
    set_terms({"fox", "item1", "", "seven"});
    open(FORM, 1);
    EXPECT_EQ(attrs(1, 14, 3), repeat(CURSOR_ATTR, 3));
    EXPECT_EQ(attrs(5, 10, 5), repeat(CURSOR_ATTR, 5));
    EXPECT_EQ(display.highlight_count, 8);
    // Alt-F8 highlights again, after the values changed.
    display.current = 4; // 3/1, the row of occurrence 1
    browse_key(KEY_DOWN); // to the row below
    browse_key(KEY_DOWN); // the rows scroll to occurrences 1-3
    browse_key(KEY_DOWN); // and to 2-4: item1 has left the screen
    EXPECT_EQ(display.highlight_count, 8) << "scrolling does not highlight";
    browse_key(KEY_ALT_F8);
    EXPECT_EQ(display.highlight_count, 3);
}

TEST_F(Words, MatchesOverlapAndTheListStopsAtTwoThousandCells) {
    // Two spaces match at nearly every offset, each match two cells.
    set_terms({"  ", "red"});
    open(FORM, 1);
    EXPECT_EQ(display.highlight_count, MAX_HIGHLIGHTS);
    EXPECT_EQ(headless::attr_at(1, 0), CURSOR_ATTR);
    EXPECT_EQ(attrs(23, 0, 80), repeat(0x07, 80)) << "past the cap nothing more is marked";
    EXPECT_EQ(attrs(2, 0, 3), repeat(FIELD_ATTR, 3)) << "a later term finds the list full";
}

TEST_F(Words, F8OnASpaceClearsThePickedWord) {
    open(FORM, 1);
    std::memcpy(pending.value + 77, "old", 3);
    pending.value_set = true;
    platform::set_cursor_pos(20, 50);
    pick_word();
    EXPECT_FALSE(pending.value_set);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pending.value), 80), std::string(80, ' '));
    EXPECT_EQ(cells(0, 0, 80), std::string(80, ' '));
    EXPECT_EQ(attrs(0, 0, 80), repeat(0x0F, 80));
    EXPECT_EQ(headless::bell_count(), 1);
}

TEST_F(Words, F8PicksTheWordUnderTheCursorAndShowsItOnTheTopLine) {
    struct Case {
        const char* what;
        int col;
        int word_col;
    } cases[] = {{"first character of a word at column 0", 0, 0}, {"inside the second word", 5, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        headless::install();
        open(FORM, 1);
        platform::set_cursor_pos(2, c.col);
        headless::push_key('x'); // the key that closes the notice
        pick_word();
        EXPECT_EQ(headless::keys_left(), 0u);
        EXPECT_TRUE(pending.value_set);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(pending.value), 80),
                  std::string(77, ' ') + "red");
        EXPECT_EQ(attrs(2, c.word_col, 3), repeat(PICKED_ATTR, 3));
        EXPECT_EQ(attrs(2, 3, 1), std::string(1, char(FIELD_ATTR)));
        EXPECT_EQ(attrs(0, 0, 22), repeat(TOP_LABEL_ATTR, 22));
        EXPECT_EQ(cells(0, 22, 40), std::string(37, ' ') + "red");
        EXPECT_EQ(attrs(0, 22, 40), repeat(TOP_WORD_ATTR, 40));
        EXPECT_EQ(attrs(0, 62, 18), repeat(TOP_LABEL_ATTR, 18));
        EXPECT_NE(cells(0, 62, 18), std::string(18, ' ')) << "the label";
        close_display(opened);
        is_open = false;
        // The word outlives the display, and the next page shows it.
        EXPECT_TRUE(pending.value_set);
    }
    open(FORM, 3);
    EXPECT_EQ(cells(0, 59, 3), "red");
}

} // namespace
} // namespace document_test
