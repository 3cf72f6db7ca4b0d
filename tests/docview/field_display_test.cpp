// The page as drawn: background and colours, values in their places, the
// status line of the active field, and layouts that do not fit the screen.
#include "lineedit/field_editors.h"
#include "screen/keys.h"
#include "tests/docview/display_fixture.h"

namespace document_test {
namespace {

using FieldDisplay = OpenedDisplay;

std::string nat(const std::string& ascii) {
    std::string s = ascii;
    for (char& c : s)
        if (c >= '0' && c <= '9') c = char(c + 0x50);
    return s;
}

TEST_F(FieldDisplay, ThePageShowsBackgroundInItsColoursAndEveryValueInTheFieldColour) {
    open(FORM, 1, 2); // drawn for an entry in the middle of the page
    EXPECT_EQ(cells(1, 0, 5), "Name:");
    EXPECT_EQ(attrs(1, 0, 5), repeat(LABEL_ATTR, 5));
    EXPECT_EQ(cells(1, 10, 10), "red fox   ");
    EXPECT_EQ(attrs(1, 10, 10), repeat(FIELD_ATTR, 10));
    EXPECT_EQ(cells(2, 0, 10), "red red   ");
    EXPECT_EQ(cells(4, 10, 8), "item0   ");
    EXPECT_EQ(cells(4, 30, 4), "   0");
    EXPECT_EQ(cells(6, 30, 4), "  22");
    EXPECT_EQ(cells(8, 10, 6), "w0    ");
    EXPECT_EQ(cells(9, 0, 10), charset::national_right("سلام", 10)) << "a national value flush right";
    EXPECT_EQ(cells(21, 0, 14), "red background");
    EXPECT_EQ(attrs(21, 0, 14), repeat(0x07, 14));
    // A colour index beyond the colour table is drawn in the field colour.
    EXPECT_EQ(attrs(22, 0, 3), repeat(FIELD_ATTR, 3));
    // Top line blank without a picked word; values of other pages absent.
    EXPECT_EQ(cells(0, 0, 80), std::string(80, ' '));
    EXPECT_EQ(attrs(0, 0, 80), repeat(0x0F, 80));
    EXPECT_EQ(headless::screen_text().find("seven"), std::string::npos);
}

TEST_F(FieldDisplay, ALayoutWithTooManyEntriesDrawsPageZeroInItsOwnColours) {
    headless::push_key(KEY_ESC); // the refusal's box
    set_terms({"Crowded"});
    open(CROWDED_FORM, 6);
    EXPECT_EQ(headless::keys_left(), 0u);
    EXPECT_EQ(cells(3, 0, 7), "Crowded");
    EXPECT_EQ(attrs(3, 0, 7), repeat(LABEL_ATTR, 7))
        << "in its colour, so not taken for field text";
}

TEST_F(FieldDisplay, StatusLineOfOccurrenceOneOfFourShowsFiftyPercentAndTheBar) {
    open(FORM, 1, 8);
    browse_key(KEY_DOWN);
    uint8_t line[80];
    status_line_cells(entry(8), line);
    const std::string s(reinterpret_cast<char*>(line), 80);
    EXPECT_EQ(s.substr(0, 4), "% " + nat("50"));
    EXPECT_EQ(s.substr(4, 12), std::string(12, char(0xB2)));
    EXPECT_EQ(s.substr(16, 13), std::string(13, char(0xB0)));
    EXPECT_EQ(s.substr(29, 6), std::string(6, ' '));
    // Most occurrences, occurrence shown, subfield, field, from the left.
    EXPECT_EQ(s.substr(35, 3), nat("  4"));
    EXPECT_EQ(s.substr(46, 3), nat("  2"));
    EXPECT_EQ(s.substr(57, 3), nat("  0"));
    EXPECT_EQ(s.substr(68, 3), nat("  4"));
    for (int at : {39, 50, 61, 72}) EXPECT_NE(line[at], ' ') << "a label at " << at;
    for (uint8_t c : line) EXPECT_FALSE(c >= '0' && c <= '9') << "ASCII digit left";
}

TEST_F(FieldDisplay, StatusLineOfAFieldThatDoesNotRepeatHasNoBar) {
    open(FORM, 1, 0);
    uint8_t line[80];
    status_line_cells(entry(9), line);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(line), 25), std::string(25, ' '));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(line) + 35, 3), nat("  1"));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(line) + 68, 3), nat("  5"));
}

TEST_F(FieldDisplay, StatusLineAfterScrollingShowsTheNewOccurrenceAndPercentage) {
    open(FORM, 1, 6);
    browse_key(KEY_DOWN); // rows now show occurrences 1-3; this one 3
    uint8_t line[80];
    status_line_cells(entry(6), line);
    const std::string s(reinterpret_cast<char*>(line), 80);
    EXPECT_EQ(s.substr(0, 4), "% " + nat("40"));
    EXPECT_EQ(s.substr(4, 25), std::string(10, char(0xB2)) + std::string(15, char(0xB0)));
    EXPECT_EQ(s.substr(35, 3), nat(" 10"));
    EXPECT_EQ(s.substr(46, 3), nat("  4"));
    EXPECT_EQ(s.substr(57, 3), nat("  1"));
}

TEST_F(FieldDisplay, PlacesOffThePageOrOnAPageTheFileLacksAreLeftOutAndTheRestDrawn) {
    headless::push_key(KEY_ESC); // the warning that names them
    open(DAMAGED_FORM, 4);
    EXPECT_EQ(headless::keys_left(), 0u);
    EXPECT_EQ(display.tables.left_out.count, 2);
    EXPECT_EQ(display.tables.left_out.field, 2);
    EXPECT_EQ(display.tables.left_out.reason, LeftOutReason::off_the_page);
    EXPECT_EQ(display.count, 1) << "only field 1's place is kept";
    EXPECT_EQ(cells(7, 0, 10), "abcdefghij");
    for (int r = 1; r < 25; ++r) {
        if (r == 7) continue;
        EXPECT_EQ(cells(r, 0, 80), std::string(80, ' ')) << "row " << r;
    }
}

// The loader keeps only places that fit their row, but the display is
// handed its layout and cuts a place at the right edge itself: a field at
// column 75 shows five cells, and the sixth, which would fall on the first
// cell of the next row, is not drawn.
TEST_F(FieldDisplay, APlaceReachingPastTheRightEdgeIsCutThere) {
    struct Case {
        const char* what;
        int entry;
        int screen_row;
        std::string shown;    // cells 75-79 of its row
        std::string next_row; // cells 0-9 of the row below, as the page drew them
    };
    const Case cases[] = {
        {"a left-to-right value", 0, 1, "red f", "red red   "},
        {"a right-to-left value", 9, 9, charset::national_right("سلام", 10).substr(5),
         std::string(10, ' ')},
    };
    for (const Case& c : cases) {
        open(FORM, 1);
        ASSERT_EQ(cells(c.screen_row + 1, 0, 10), c.next_row) << c.what;
        display.tables.layout[c.entry].set_column(75);
        show_field(c.entry, display.document, EDIT_MODE_DRAW);
        EXPECT_EQ(cells(c.screen_row, 75, 5), c.shown) << c.what;
        EXPECT_EQ(cells(c.screen_row + 1, 0, 10), c.next_row) << c.what << ": drawn past the edge";
        close_display(opened);
        is_open = false;
    }
}

} // namespace
} // namespace document_test
