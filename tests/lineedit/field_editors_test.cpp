// The one-line field editors driven by scripted keys on the headless display.
#include "lineedit/field_editors.h"

#include "charset/charset.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "screen/keyboard.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "tests/screen/typed_keys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int ROW = 5, COL = 10;
constexpr uint8_t ATTR = 0x70;

enum class Editor { National, Latin, Number, NationalDigits };

struct Result {
    uint16_t key;
    std::string value;
};

class FieldEditors : public ::testing::Test {
protected:
    void SetUp() override {
        headless::install();
        std::memset(virtual_screen, 0, sizeof virtual_screen);
        clear_pending_key();
        reset_keyboard_table();
    }

    static Result run(Editor e, std::string value, std::initializer_list<uint16_t> keys,
                      int width = -1) {
        headless::push_keys(keys);
        auto* v = reinterpret_cast<uint8_t*>(value.data());
        const int len = static_cast<int>(value.size());
        if (width < 0) width = len;
        uint16_t key = 0;
        switch (e) {
        case Editor::National: key = edit_line_national(v, ROW, COL, width, ATTR, len, 'G'); break;
        case Editor::Latin: key = edit_line_latin(v, ROW, COL, width, ATTR, len, 'G'); break;
        case Editor::Number: key = edit_number(v, ROW, COL, width, ATTR, len, false, 'G'); break;
        case Editor::NationalDigits:
            key = edit_number(v, ROW, COL, width, ATTR, len, true, 'G');
            break;
        }
        EXPECT_EQ(headless::keys_left(), 0u) << "keys left unread";
        return {key, value};
    }

    // The box's cells as the display shows them, left to right.
    static std::string box(int width) {
        std::string s;
        for (int c = 0; c < width; ++c) s += static_cast<char>(headless::char_at(ROW, COL + c));
        return s;
    }
    static char typed(uint16_t key) { return static_cast<char>(map_key(key)); }
};

// ------------------------------------------------------------ national

TEST_F(FieldEditors, NumberTypedIntoNationalTextReadsLeftToRightAtTheRightEdge) {
    const Result r = run(Editor::National, "      ", {'4', '2', KEY_ESC});
    EXPECT_EQ(r.key, KEY_ESC);
    const std::string digits = {typed('4'), typed('2')};
    EXPECT_EQ(static_cast<uint8_t>(digits[0]), 0x84);
    EXPECT_EQ(box(6), "    " + digits);
    EXPECT_EQ(r.value, "    " + digits); // stored in screen order
}

TEST_F(FieldEditors, LetterTypedAfterANumberStandsLeftOfIt) {
    const Result r = run(Editor::National, "      ", {'4', '2', 'f', KEY_ESC});
    const std::string shown = box(6);
    EXPECT_EQ(shown.substr(4), std::string({typed('4'), typed('2')}));
    EXPECT_TRUE(charset::is_national_letter(static_cast<uint8_t>(shown[3]))) << int(uint8_t(shown[3]));
    EXPECT_EQ(shown.substr(0, 3), "   ");
    EXPECT_EQ(r.value, shown);
}

TEST_F(FieldEditors, BackspaceInsideANumberTakesBackItsNewestDigit) {
    // letter, 4, 2, Backspace, 3: the number reads 43.
    const Result r = run(Editor::National, "      ", {'f', '4', '2', KEY_BACKSPACE, '3', KEY_ESC});
    EXPECT_EQ(box(6).substr(3, 2), std::string({typed('4'), typed('3')}));
    EXPECT_EQ(r.value, box(6));
}

TEST_F(FieldEditors, BackspaceInsideANumberAtTheStartTakesBackItsNewestDigit) {
    // 4, 2, Backspace, 3 in an empty value: the number reads 43, and the
    // Backspace did not leave the field.
    const Result r = run(Editor::National, "      ", {'4', '2', KEY_BACKSPACE, '3', KEY_ESC});
    EXPECT_EQ(r.key, KEY_ESC);
    EXPECT_EQ(r.value, "    " + std::string({typed('4'), typed('3')}));
}

TEST_F(FieldEditors, TypedWordGetsTheJoinedFormsOfTheConvertedText) {
    // The space after the word gives its last letter the final form.
    const std::u32string word = U"سلام ";
    std::vector<uint16_t> keys;
    for (char32_t ch : word)
        keys.push_back(ch == U' ' ? uint16_t(' ') : uint16_t(charset::key_for_unicode(ch)));
    std::string value(6, ' ');
    for (uint16_t k : keys) headless::push_key(k);
    headless::push_key(KEY_ESC);
    EXPECT_EQ(
        edit_line_national(reinterpret_cast<uint8_t*>(value.data()), ROW, COL, 6, ATTR, 6, 'G'),
        KEY_ESC);
    EXPECT_EQ(value, "  " + charset::national("سلام"));
}

TEST_F(FieldEditors, LatinTypingInTheNationalEditorReadsLeftToRight) {
    const Result r = run(Editor::National, "      ", {KEY_F9, 'a', 'b', KEY_ESC});
    EXPECT_EQ(r.value, "    ab");
    EXPECT_EQ(box(6), "    ab");
}

TEST_F(FieldEditors, NationalValueIsDrawnFromTheRightInTheGivenAttribute) {
    std::string value = "ABCDEFGH"; // stored order: the end shows first
    edit_line_national(reinterpret_cast<uint8_t*>(value.data()), ROW, COL, 4, ATTR, 8, 'D');
    EXPECT_EQ(value, "ABCDEFGH");
    EXPECT_EQ(box(4), "EFGH");
    for (int c = 0; c < 4; ++c) EXPECT_EQ(headless::attr_at(ROW, COL + c), ATTR);
}

TEST_F(FieldEditors, NationalCursorMovesLeftwardsAndScrollsTheBox) {
    std::string value = "ABCDEFGH";
    headless::push_keys({KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_LEFT});
    headless::push_key(KEY_ESC);
    edit_line_national(reinterpret_cast<uint8_t*>(value.data()), ROW, COL, 4, ATTR, 8, 'G');
    // Four positions on in reading order: the box shows one more character
    // of the value's start, and the cursor sits in the box's leftmost cell.
    EXPECT_EQ(box(4), "DEFG");
    int row, col;
    platform::get_cursor_pos(row, col);
    EXPECT_EQ(row, ROW);
    EXPECT_EQ(col, COL);
}

// ------------------------------------------------ keys that end editing

struct EndCase {
    const char* name;
    Editor editor;
    const char* value;
    std::vector<uint16_t> keys;
    uint16_t key;
};

class EndingKeys : public FieldEditors, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndingKeys, EndEditingWithThatKey) {
    const EndCase& c = GetParam();
    for (uint16_t k : c.keys) headless::push_key(k);
    std::string value = c.value;
    auto* v = reinterpret_cast<uint8_t*>(value.data());
    const int n = static_cast<int>(value.size());
    uint16_t key = 0;
    switch (c.editor) {
    case Editor::National: key = edit_line_national(v, ROW, COL, n, ATTR, n, 'G'); break;
    case Editor::Latin: key = edit_line_latin(v, ROW, COL, n, ATTR, n, 'G'); break;
    default: key = edit_number(v, ROW, COL, n, ATTR, n, c.editor == Editor::NationalDigits, 'G');
    }
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(headless::keys_left(), 0u);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    FieldEditors, EndingKeys,
    ::testing::Values(
        EndCase{"NationalBackspaceAtFirst", Editor::National, "abc", {KEY_BACKSPACE}, KEY_BACKSPACE},
        EndCase{"LatinBackspaceAtFirst", Editor::Latin, "abc", {KEY_BACKSPACE}, KEY_BACKSPACE},
        EndCase{"NumberBackspaceAtFirst", Editor::Number, "123", {KEY_BACKSPACE}, KEY_BACKSPACE},
        EndCase{"NationalLeftAtLast", Editor::National, "abc", {KEY_LEFT, KEY_LEFT, KEY_LEFT}, KEY_LEFT},
        EndCase{"NationalRightAtFirst", Editor::National, "abc", {KEY_RIGHT}, KEY_RIGHT},
        EndCase{"LatinLeftAtFirst", Editor::Latin, "abc", {KEY_LEFT}, KEY_LEFT},
        EndCase{"LatinRightAtLast", Editor::Latin, "abc", {KEY_RIGHT, KEY_RIGHT, KEY_RIGHT}, KEY_RIGHT},
        EndCase{"LatinTypingAtLast", Editor::Latin, "abc", {KEY_RIGHT, KEY_RIGHT, 'x'}, 'x'},
        EndCase{"NumberF9", Editor::Number, "123", {KEY_F9}, KEY_F9},
        EndCase{"NumberF4", Editor::Number, "123", {KEY_F4}, KEY_F4},
        EndCase{"NumberCode31", Editor::Number, "123", {HARD_BREAK}, HARD_BREAK},
        EndCase{"NumberHighCharacter", Editor::Number, "123", {200}, 200},
        EndCase{"NationalPgDn", Editor::National, "abc", {KEY_PGDN}, KEY_PGDN},
        EndCase{"LatinCtrlBackspace", Editor::Latin, "abc", {KEY_CTRL_BACKSPACE}, KEY_CTRL_BACKSPACE},
        EndCase{"LatinEnter", Editor::Latin, "abc", {KEY_ENTER}, KEY_ENTER}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// -------------------------------------------------------- insert and F4

TEST_F(FieldEditors, InsertIntoAFullValuePushesItsLastByteOut) {
    EXPECT_EQ(run(Editor::Latin, "ABCDEF", {KEY_INS, 'x', KEY_ESC}).value, "xABCDE");
    EXPECT_EQ(run(Editor::Number, "123456", {KEY_INS, '9', KEY_ESC}).value, "912345");
    // National, with Latin typing: the last byte in reading order (the
    // first stored one) goes.
    EXPECT_EQ(run(Editor::National, "ABCDEF", {KEY_F9, 'x', KEY_ESC}).value, "BCDEFx");
}

TEST_F(FieldEditors, InsertShowsABlockCursorAndEndingAnUnderline) {
    std::string value = "abc";
    headless::push_keys({KEY_INS});
    headless::push_key(KEY_ESC);
    edit_line_latin(reinterpret_cast<uint8_t*>(value.data()), ROW, COL, 3, ATTR, 3, 'G');
    int start, end;
    platform::get_cursor_shape(start, end);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 7);
}

TEST_F(FieldEditors, F4TypesCode31AsACharacter) {
    EXPECT_EQ(run(Editor::Latin, "   ", {KEY_F4, KEY_ESC}).value, std::string("\x1f  "));
    EXPECT_EQ(run(Editor::National, "   ", {KEY_F4, KEY_ESC}).value, std::string("  \x1f"));
}

TEST_F(FieldEditors, LatinBackspaceDeletesBeforeTheCursor) {
    EXPECT_EQ(run(Editor::Latin, "abcd", {KEY_RIGHT, KEY_RIGHT, KEY_BACKSPACE, KEY_ESC}).value,
              "acd ");
    EXPECT_EQ(run(Editor::Latin, "abcd", {KEY_RIGHT, KEY_DEL, KEY_ESC}).value, "acd ");
}

TEST_F(FieldEditors, LatinValueScrollsToKeepTheCursorInTheBox) {
    const Result r = run(Editor::Latin, "          ", {'a', 'b', 'c', 'd', 'e', KEY_ESC}, 4);
    EXPECT_EQ(r.value, "abcde     ");
    EXPECT_EQ(box(4), "cde "); // the cursor stands after the e
    int row, col;
    platform::get_cursor_pos(row, col);
    EXPECT_EQ(col, COL + 3);
}

// -------------------------------------------------------------- numeric

TEST_F(FieldEditors, NumberWithNationalDigitsStoresDigitPlus80AndSlash) {
    EXPECT_EQ(run(Editor::NationalDigits, "    ", {'7', '.', KEY_ESC}).value, "  \x87/");
    EXPECT_EQ(run(Editor::Number, "    ", {'7', '.', KEY_ESC}).value, "  7.");
    EXPECT_EQ(run(Editor::Number, "    ", {'-', '3', KEY_ESC}).value, "  -3");
}

TEST_F(FieldEditors, NumberRefusesOtherCharactersWithTheBell) {
    const Result r = run(Editor::Number, "    ", {'a', '1', 'Z', KEY_ESC});
    EXPECT_EQ(r.value, "   1");
    EXPECT_EQ(headless::bell_count(), 2);
}

struct JustifyCase {
    std::string before, after;
};

class NumberJustification : public FieldEditors,
                            public ::testing::WithParamInterface<JustifyCase> {};

TEST_P(NumberJustification, FirstWordMovesToTheEnd) {
    EXPECT_EQ(run(Editor::Number, GetParam().before, {KEY_ESC}).value, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(FieldEditors, NumberJustification,
                         ::testing::Values(JustifyCase{"12 34  ", "     12"},
                                           JustifyCase{"1234567", "1234567"},
                                           JustifyCase{"       ", "       "},
                                           JustifyCase{"  5    ", "      5"},
                                           JustifyCase{"     42", "     42"}));

TEST_F(FieldEditors, DrawOnlyReturnsZeroAndReadsNoKey) {
    std::string value = "12";
    EXPECT_EQ(edit_number(reinterpret_cast<uint8_t*>(value.data()), ROW, COL, 2, ATTR, 2, false, 'D'),
              0);
    EXPECT_EQ(edit_line_latin(reinterpret_cast<uint8_t*>(value.data()), ROW, COL, 2, ATTR, 2, 'D'),
              0);
    EXPECT_EQ(box(2), "12");
}

TEST_F(FieldEditors, BoxWiderThanTheValueReadsOnlyTheValue) {
    // Value of 2 bytes in a box of 6: nothing past the value is drawn.
    std::string value = "ab";
    EXPECT_EQ(run(Editor::Latin, value, {'x', KEY_ESC}, 6).value, "xb");
    EXPECT_EQ(box(2), "xb");
}

// ------------------------------------------------- the run and its end

Result run_keys(Editor e, const std::string& value, std::vector<uint16_t> keys) {
    keys.push_back(KEY_ESC);
    for (uint16_t k : keys)
        headless::push_key(k);
    std::string v = value;
    auto* p = reinterpret_cast<uint8_t*>(v.data());
    const int n = static_cast<int>(v.size());
    const uint16_t key = e == Editor::National ? edit_line_national(p, ROW, COL, n, ATTR, n, 'G')
                                               : edit_line_latin(p, ROW, COL, n, ATTR, n, 'G');
    EXPECT_EQ(headless::keys_left(), 0u) << "keys left unread";
    return {key, v};
}

// A key between a number and the next letter that changes nothing (or only
// the mode) leaves the letter where it would have gone without it: after
// the number, which keeps every digit.
struct QuietKeyCase {
    const char* name;
    std::vector<uint16_t> keys;
    std::vector<uint16_t> same_as;
};
void PrintTo(const QuietKeyCase& c, std::ostream* os) {
    *os << c.name;
}

class QuietKeysAfterANumber : public FieldEditors,
                              public ::testing::WithParamInterface<QuietKeyCase> {};

TEST_P(QuietKeysAfterANumber, LeaveTheNextLetterAfterIt) {
    const QuietKeyCase& c = GetParam();
    const std::string blank(8, ' ');
    const Result want = run_keys(Editor::National, blank, c.same_as);
    const Result got = run_keys(Editor::National, blank, c.keys);
    EXPECT_EQ(got.value, want.value);
}

INSTANTIATE_TEST_SUITE_P(
    FieldEditors, QuietKeysAfterANumber,
    ::testing::Values(
        QuietKeyCase{"End", {'s', '1', '2', KEY_END, 'f'}, {'s', '1', '2', 'f'}},
        QuietKeyCase{"Ins", {'s', '1', '2', KEY_INS, 'f'}, {'s', '1', '2', 'f'}},
        QuietKeyCase{"F9Twice", {'s', '1', '2', KEY_F9, KEY_F9, 'f'}, {'s', '1', '2', 'f'}},
        // Del takes the digit under the cursor, the newest; the rest stays.
        QuietKeyCase{"DelInsideTheNumber", {'s', '1', '2', KEY_DEL, 'f'}, {'s', '1', 'f'}},
        // No letter before the cursor: the half-space does nothing, and
        // the number goes on.
        QuietKeyCase{
            "HalfSpace", {'s', '1', '2', KEY_HALF_SPACE, '3', 'f'}, {'s', '1', '2', '3', 'f'}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FieldEditors, EndAfterANumberKeepsItsDigits) {
    // s, 1, 2, End, f: on the screen the letter, the number and the first
    // letter read right to left, every digit there.
    const Result r = run_keys(Editor::National, std::string(8, ' '), {'s', '1', '2', KEY_END, 'f'});
    EXPECT_EQ(r.value.substr(0, 4), "    ");
    EXPECT_TRUE(charset::is_national_letter(static_cast<uint8_t>(r.value[4])));
    EXPECT_EQ(r.value.substr(5, 2), std::string({typed('1'), typed('2')}));
    EXPECT_EQ(charset::plain_unicode(static_cast<uint8_t>(r.value[7])), U'س');
}

TEST_F(FieldEditors, AfterLatinTypingTheNextLetterFollowsTheLatinWord) {
    // National editor: F9, ab, F9, a letter: the letter stands left of the
    // word, which keeps both its characters.
    const Result n =
        run_keys(Editor::National, std::string(8, ' '), {KEY_F9, 'a', 'b', KEY_F9, 'f'});
    EXPECT_EQ(n.value.substr(0, 5), "     ");
    EXPECT_EQ(charset::plain_unicode(static_cast<uint8_t>(n.value[5])), U'ب');
    EXPECT_EQ(n.value.substr(6), "ab");

    // Latin editor: F9, two national letters, F9, x: x follows the national
    // word, whose newer letter stands left of the older.
    const Result l = run_keys(Editor::Latin, std::string(8, ' '), {KEY_F9, 'f', 'g', KEY_F9, 'x'});
    EXPECT_EQ(charset::plain_unicode(static_cast<uint8_t>(l.value[0])), U'ل');
    EXPECT_EQ(charset::plain_unicode(static_cast<uint8_t>(l.value[1])), U'ب');
    EXPECT_EQ(l.value.substr(2), "x     ");
}

TEST_F(FieldEditors, LatinTypingKeepsItsOrderAcrossDigitsAndSigns) {
    // Everything typed in Latin typing is one left-to-right stretch.
    const Result r = run_keys(Editor::National, std::string(8, ' '), {KEY_F9, 'a', '1', '-', 'b'});
    EXPECT_EQ(r.value, "    a1-b");
}

// ------------------------------------------------------------ half-space

// A word typed with the half-space comes out as the archive builder stores
// it: the letter before the half-space in its form that joins nothing
// after, the letter after it starting a new word.
class HalfSpace : public FieldEditors, public ::testing::WithParamInterface<const char32_t*> {};

std::string utf8(const std::u32string& text) {
    std::string s;
    for (char32_t ch : text)
        charset::append_utf8(s, ch);
    return s;
}
std::u32string without_half_spaces(std::u32string text) {
    std::erase(text, U'\u200C');
    return text;
}

TEST_P(HalfSpace, NationalEditorKeepsTheWordsApart) {
    const std::u32string word = GetParam();
    const std::string stored = charset::national(utf8(word));
    ASSERT_NE(stored, charset::national(utf8(without_half_spaces(word)))) << "the cut must show";
    // A blank after the word gives its last letter the final form.
    const Result r = run_keys(Editor::National, std::string(12, ' '), keys_of(word + U" "));
    EXPECT_EQ(r.value, std::string(12 - stored.size(), ' ') + stored);
    EXPECT_EQ(box(12), r.value);
}

TEST_P(HalfSpace, LatinEditorKeepsTheWordsApartInNationalTyping) {
    const std::u32string word = GetParam();
    const std::string stored = charset::national(utf8(word));
    std::vector<uint16_t> keys = keys_of(word + U" ");
    keys.insert(keys.begin(), KEY_F9);
    keys.push_back(KEY_F9);
    keys.push_back('x');
    const Result r = run_keys(Editor::Latin, std::string(12, ' '), keys);
    EXPECT_EQ(r.value, " " + stored + "x" + std::string(10 - stored.size(), ' '));
}

INSTANTIATE_TEST_SUITE_P(FieldEditors, HalfSpace,
                         ::testing::Values(U"می\u200Cشود", U"نامه\u200Cها", U"کتاب\u200Cها",
                                           U"می\u200Cعهد"));

// Where the letter before cannot take a form that joins nothing after it,
// or there is none, the half-space does nothing.
struct NoCutCase {
    const char* name;
    const char32_t *with, *without;
};
void PrintTo(const NoCutCase& c, std::ostream* os) {
    *os << c.name;
}

class HalfSpaceWithoutACut : public FieldEditors,
                             public ::testing::WithParamInterface<NoCutCase> {};

TEST_P(HalfSpaceWithoutACut, DoesNothing) {
    const NoCutCase& c = GetParam();
    for (Editor e : {Editor::National, Editor::Latin}) {
        std::vector<uint16_t> with = keys_of(c.with), without = keys_of(c.without);
        if (e == Editor::Latin) {
            with.insert(with.begin(), KEY_F9);
            without.insert(without.begin(), KEY_F9);
        }
        const Result want = run_keys(e, std::string(8, ' '), without);
        const Result got = run_keys(e, std::string(8, ' '), with);
        EXPECT_EQ(got.key, KEY_ESC);
        EXPECT_EQ(got.value, want.value) << (e == Editor::National ? "national" : "Latin");
    }
    EXPECT_EQ(headless::bell_count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    FieldEditors, HalfSpaceWithoutACut,
    ::testing::Values(NoCutCase{"AtTheStart", U"\u200Cبا", U"با"},
                      NoCutCase{"AfterALetterThatNeverJoinsOn", U"با\u200Cب", U"باب"},
                      NoCutCase{"AfterALetterWithOneCodeForAllForms", U"ط\u200Cب", U"طب"},
                      NoCutCase{"AfterABlank", U"ب \u200Cب", U"ب ب"},
                      NoCutCase{"Twice", U"ب\u200C\u200Cب", U"ب\u200Cب"}),
    [](const auto& info) { return std::string(info.param.name); });

// Terminals report Shift-Space whatever the layout: in Latin typing it is a
// space, in a number field nothing.
TEST_F(FieldEditors, HalfSpaceInLatinTextIsASpaceAndInANumberFieldNothing) {
    EXPECT_EQ(run_keys(Editor::Latin, "      ", {'a', KEY_HALF_SPACE, 'b'}).value, "a b   ");
    EXPECT_EQ(run_keys(Editor::National, "      ", {KEY_F9, 'a', KEY_HALF_SPACE, 'b'}).value,
              run_keys(Editor::National, "      ", {KEY_F9, 'a', ' ', 'b'}).value);
    const Result n = run(Editor::Number, "    ", {'1', KEY_HALF_SPACE, '2', KEY_ESC});
    EXPECT_EQ(n.key, KEY_ESC);
    EXPECT_EQ(n.value, "  12");
    EXPECT_EQ(headless::bell_count(), 0);
}

} // namespace
