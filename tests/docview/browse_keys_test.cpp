// The keys of the browse loop: moving between entries and pages, and the
// occurrences of repeated fields.
#include "tests/docview/display_fixture.h"

#include "screen/keyboard.h"
#include "screen/keys.h"
#include "tests/screen/quiet_keys.h"

#include <set>

namespace document_test {
namespace {

using BrowseKeys = OpenedDisplay;

struct Move {
    const char* what;
    int from;
    uint16_t key;
    int to;
    bool redraw;
};

TEST_F(BrowseKeys, EachKeyMovesToItsEntryOnlyWithinThePage) {
    const Move moves[] = {
        {"Tab to the next entry", 0, KEY_TAB, 1, false},
        {"Enter as Tab", 0, KEY_ENTER, 1, false},
        {"Tab on the last entry of a page", 9, KEY_TAB, 9, false},
        {"Tab on the last entry of the table", 12, KEY_TAB, 12, false},
        {"Shift-Tab to the previous entry", 1, KEY_SHIFT_TAB, 0, false},
        {"Shift-Tab on the first entry of a page", 10, KEY_SHIFT_TAB, 10, false},
        {"Ctrl-Enter to the next field", 2, KEY_CTRL_ENTER, 8, false},
        {"Ctrl-Enter whose next field is on the next page", 9, KEY_CTRL_ENTER, 9, false},
        {"Ctrl-Backspace to the previous field", 5, KEY_CTRL_BACKSPACE, 1, false},
        {"Ctrl-Backspace with no field before", 0, KEY_CTRL_BACKSPACE, 0, false},
        {"Left to the next subfield of the occurrence", 2, KEY_LEFT, 3, false},
        {"Left with no later subfield", 3, KEY_LEFT, 3, false},
        {"Right to the previous subfield", 3, KEY_RIGHT, 2, false},
        {"Ctrl-Left as Left", 4, KEY_CTRL_LEFT, 5, false},
        {"Ctrl-Right as Right", 5, KEY_CTRL_RIGHT, 4, false},
        {"PgDn to the first entry of the next page", 1, KEY_PGDN, 10, true},
        {"PgDn from page 1", 11, KEY_PGDN, 12, true},
        {"PgDn on the last page", 12, KEY_PGDN, 12, false},
        {"PgUp on the first page", 5, KEY_PGUP, 5, false},
        {"PgUp to the first entry of the previous page", 12, KEY_PGUP, 10, true},
        {"PgUp from the second entry of page 1", 11, KEY_PGUP, 0, true},
        {"Down on a field that does not repeat", 9, KEY_DOWN, 9, false},
        {"Up on a field that does not repeat", 9, KEY_UP, 9, false},
        {"Down to the row of the next occurrence", 2, KEY_DOWN, 4, false},
        {"Down keeps the subfield", 3, KEY_DOWN, 5, false},
        {"Up to the row of the previous occurrence", 4, KEY_UP, 2, false},
        {"Up on occurrence 0", 2, KEY_UP, 2, false},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.what);
        open(FORM, 1, m.from);
        display.redraw = false;
        browse_key(m.key);
        EXPECT_EQ(display.current, m.to);
        EXPECT_EQ(display.redraw, m.redraw);
        close_display(opened);
        is_open = false;
    }
    EXPECT_EQ(headless::bell_count(), 0);
}

TEST_F(BrowseKeys, AKeyTheDisplayDoesNotUseRingsTheBellAndChangesNothing) {
    open(FORM, 1, 4);
    const std::string before = headless::screen_text();
    for (uint16_t key : {KEY_F1, KEY_HOME, uint16_t('x')}) browse_key(key);
    EXPECT_EQ(headless::bell_count(), 3);
    EXPECT_EQ(display.current, 4);
    EXPECT_EQ(headless::screen_text(), before);
}

TEST_F(BrowseKeys, DownOnTheLowestRowScrollsEverySubfieldOfTheField) {
    open(FORM, 1, 6); // 3/1, third row, occurrence 2
    browse_key(KEY_DOWN);
    EXPECT_EQ(display.current, 6);
    for (int i = 2; i <= 7; ++i) EXPECT_EQ(entry(i).occurrence(), (i - 2) / 2 + 1) << "entry " << i;
    EXPECT_EQ(entry(6).offset(), 100 + 3 * 20);
    EXPECT_EQ(entry(7).offset(), 108 + 3 * 20);
    EXPECT_EQ(cells(4, 10, 8), "item1   ");
    EXPECT_EQ(cells(6, 10, 8), "item3   ");
    EXPECT_EQ(cells(4, 30, 4), "  11");
    EXPECT_EQ(cells(6, 30, 4), "  33");
    EXPECT_EQ(attrs(6, 10, 8), repeat(FIELD_ATTR, 8));
    EXPECT_EQ(entry(8).occurrence(), 0) << "another field stays";

    // Up to the last occurrence, where Down does nothing more.
    for (int k = 0; k < 6; ++k) browse_key(KEY_DOWN);
    EXPECT_EQ(entry(6).occurrence(), 9);
    EXPECT_EQ(cells(4, 10, 8), "item7   ");
    EXPECT_EQ(cells(6, 10, 8), "item9   ");
    browse_key(KEY_DOWN);
    EXPECT_EQ(entry(6).occurrence(), 9);
    EXPECT_EQ(entry(2).occurrence(), 7);
    EXPECT_EQ(cells(6, 10, 8), "item9   ");

    // Up moves to the row above while it shows the field.
    browse_key(KEY_UP);
    EXPECT_EQ(display.current, 4);
    browse_key(KEY_UP);
    EXPECT_EQ(display.current, 2);
    browse_key(KEY_UP); // the top row scrolls back
    EXPECT_EQ(display.current, 2);
    EXPECT_EQ(entry(2).occurrence(), 6);
    EXPECT_EQ(cells(4, 10, 8), "item6   ");
    EXPECT_EQ(cells(6, 30, 4), "  88");
}

TEST_F(BrowseKeys, ASingleRowOfARepeatedFieldScrollsThroughAllItsOccurrences) {
    open(FORM, 1, 8); // field 4: one row, four occurrences
    const char* shown[] = {"w1    ", "w2    ", "w3    ", "w3    "};
    for (const char* s : shown) {
        browse_key(KEY_DOWN);
        EXPECT_EQ(cells(8, 10, 6), s);
    }
    EXPECT_EQ(entry(8).occurrence(), 3);
    EXPECT_EQ(entry(8).offset(), 430);
}

// A key that neither the field's editor nor the display acts on leaves the
// value, the cursor and the place of the next character as they were: a
// word, every such key of a class, a character, and the field holds the
// word and the character. National and Latin lines are typed over from
// their start; the text editor inserts.
struct QuietField {
    const char* what;
    const uint8_t* form;
    int32_t doc;
    int entry;
    const char32_t* word;
    char32_t next;
    int offset, length;
    std::string holds; // the value afterwards, as stored
    bool text;         // a multi-line text field
};

void PrintTo(const QuietField& f, std::ostream* os) { *os << f.what; }

class DocumentQuietKeys
    : public OpenedDisplay,
      public ::testing::WithParamInterface<std::tuple<QuietField, quiet_keys::KeyClass>> {};

uint16_t key_of(char32_t ch) {
    return ch < 0x80 ? uint16_t(ch) : uint16_t(charset::key_for_unicode(ch));
}

TEST_P(DocumentQuietKeys, LeaveTheValueTheCursorAndThePlaceOfTheNextCharacter) {
    const auto& [f, keys_class] = GetParam();
    // What the browse loop and the line editors act on.
    std::set<uint16_t> acts = {
        KEY_TAB,       KEY_ENTER,     KEY_SHIFT_TAB, KEY_CTRL_ENTER, KEY_CTRL_BACKSPACE,
        KEY_LEFT,      KEY_CTRL_LEFT, KEY_RIGHT,     KEY_CTRL_RIGHT, KEY_DOWN,
        KEY_UP,        KEY_PGDN,      KEY_PGUP,      KEY_F8,         KEY_ALT_F8,
        KEY_ESC,       KEY_CTRL_END,  KEY_HOME,      KEY_INS,        KEY_DEL,
        KEY_BACKSPACE, KEY_F9,        KEY_F4};
    // And the text editor besides: enlarging, the marks and their hooks,
    // the paste file, End.
    if (f.text)
        acts.insert({KEY_F5, KEY_SHIFT_F8, KEY_CTRL_F8, KEY_ALT_F5, KEY_ALT_F7, KEY_ALT_F3,
                     KEY_ALT_F4, KEY_END});
    const std::vector<uint16_t> quiet = quiet_keys::quiet(keys_class, acts);
    if (quiet.empty()) GTEST_SKIP() << "the display acts on every key of the class";
    open(f.form, f.doc, f.entry);
    std::vector<uint16_t> keys;
    for (const char32_t* p = f.word; *p; ++p) keys.push_back(key_of(*p));
    const size_t typed = keys.size();
    keys.insert(keys.end(), quiet.begin(), quiet.end());
    keys.push_back(key_of(f.next));
    for (uint16_t k : keys) headless::push_key(k);
    headless::push_key(KEY_ESC);
    quiet_keys::CursorKeeper keeper;
    keeper.inner = platform::installed_backend();
    platform::install_backend(&keeper);
    const LayoutEntry& e = entry(f.entry);
    browse_fields(display.tables.layout, display.count, opened.path, display.document, e.field(),
                  e.subfield(), e.occurrence());
    platform::install_backend(keeper.inner);
    EXPECT_EQ(headless::keys_left(), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(display.document) + f.offset, f.length), f.holds);
    ASSERT_GE(keeper.at_wait.size(), keys.size());
    for (size_t i = typed + 1; i < keys.size(); ++i)
        EXPECT_EQ(keeper.at_wait[i], keeper.at_wait[typed]) << "after key " << keys[i - 1];
}

INSTANTIATE_TEST_SUITE_P(
    Fields, DocumentQuietKeys,
    ::testing::Combine(
        ::testing::Values(QuietField{"a national line", FORM, 1, 9, U"کتاب", U'ی', 450, 10,
                                     charset::national_right("کتابی", 10), false},
                          QuietField{"a Latin line", FORM, 1, 0, U"ab", U'c', 0, 10, "abc fox   ",
                                     false},
                          QuietField{"a Latin text", TEXT_FORM, 5, 1, U"xy", U'z', 100, 100,
                                     "xyzab cd red" + std::string(88, ' '), true}),
        ::testing::ValuesIn(quiet_keys::classes())));

} // namespace
} // namespace document_test
