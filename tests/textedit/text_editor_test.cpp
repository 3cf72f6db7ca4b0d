// The full-screen text editor driven by scripted keys on the headless
// display: line breaking, drawing in both directions, typing, movement,
// the paste file, the text-full message, enlarging and the hooks.
#include "textedit/text_editor.h"
#include "textedit/text_ops.h"

#include "charset/charset.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "screen/keyboard.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "tests/screen/quiet_keys.h"
#include "tests/screen/typed_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int ROW = 5, COL = 10;
constexpr uint8_t ATTR = 0x70;
const std::string M = "\x10";  // end marker
const std::string HB = "\x1F"; // hard line break
const std::string LATIN_FULL = "The text is full";

enum class V { National, Latin };

struct Result {
    uint16_t key;
    std::string value;
};

std::string padded(const std::string& s, size_t n) {
    return s + std::string(n - s.size(), ' ');
}
std::string reversed(std::string s) {
    std::reverse(s.begin(), s.end());
    return s;
}

class TextEditor : public ::testing::Test {
  protected:
    void SetUp() override {
        headless::install();
        std::memset(virtual_screen, 0, sizeof virtual_screen);
        clear_pending_key();
        reset_keyboard_table();
        set_text_editor_hooks(TextEditorHooks{});
        char tmpl[] = "/tmp/text_editor_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        temp_ = tmpl;
        platform::env_set("TEMP", temp_.string());
    }
    void TearDown() override {
        set_text_editor_hooks(TextEditorHooks{});
        std::error_code ec;
        fs::remove_all(temp_, ec);
    }

    static uint16_t call(V v, std::string& value, uint8_t mode, int rows, int width, int row = ROW,
                         int col = COL) {
        auto* p = reinterpret_cast<uint8_t*>(value.data());
        const int n = static_cast<int>(value.size());
        return v == V::National ? edit_text_national(p, row, col, rows, width, ATTR, n, mode, 7, 3)
                                : edit_text_latin(p, row, col, rows, width, ATTR, n, mode, 7, 3);
    }

    static Result run(V v, std::string value, std::initializer_list<uint16_t> keys, int rows = 3,
                      int width = 10) {
        headless::push_keys(keys);
        const uint16_t key = call(v, value, 'G', rows, width);
        EXPECT_EQ(headless::keys_left(), 0u) << "keys left unread";
        return {key, value};
    }

    // Row r of the rectangle as the display shows it, left to right.
    static std::string cells(int r, int width = 10, int col = COL, int row = ROW) {
        std::string s;
        for (int c = 0; c < width; ++c)
            s += static_cast<char>(headless::char_at(row + r, col + c));
        return s;
    }
    static char typed(uint16_t key) { return static_cast<char>(map_key(key)); }
    static bool snapshot_has(size_t i, const std::string& text) {
        const auto& s = headless::snapshots();
        return i < s.size() && s[i].find(text) != std::string::npos;
    }
    fs::path paste_file() const { return temp_ / "$paste.$$$"; }

    fs::path temp_;
};

// ------------------------------------------------------------ line breaking

struct BreakCase {
    const char* name;
    std::string text; // the working text; the end marker is appended
    int width;
    std::vector<int> starts;
};
void PrintTo(const BreakCase& c, std::ostream* os) {
    *os << c.name;
}

class LineBreaking : public ::testing::TestWithParam<BreakCase> {};

TEST_P(LineBreaking, StartsLinesAtWordBoundariesAndHardBreaks) {
    const BreakCase& c = GetParam();
    const std::string text = c.text + M;
    text_edit::LineTable t;
    text_edit::break_lines(reinterpret_cast<const uint8_t*>(text.data()),
                           static_cast<int>(text.size()), c.width, t);
    const std::vector<int> got(t.start.begin(), t.start.begin() + t.count);
    EXPECT_EQ(got, c.starts);
    EXPECT_EQ(t.start[t.count], static_cast<int>(text.size()));
}

INSTANTIATE_TEST_SUITE_P(
    TextEditor, LineBreaking,
    ::testing::Values(BreakCase{"EmptyTextIsOneLine", "", 5, {0}},
                      BreakCase{"AfterTheLastSpaceThatFits", "abc def", 4, {0, 4}},
                      BreakCase{"SearchesBackForASpace", "ab cdef", 5, {0, 3}},
                      BreakCase{"LongWordIsCutAtTheWidth", "abcdefgh", 3, {0, 3, 6}},
                      BreakCase{"LineWhoseLastCellIsASpaceEndsThere", "ab cd ef", 3, {0, 3, 6}},
                      BreakCase{"HardBreakEndsTheLine", "ab" + HB + "cd", 10, {0, 3}},
                      BreakCase{
                          "HardBreakAfterAFullLineStartsTheNext", "abc" + HB + "d", 3, {0, 3, 4}},
                      BreakCase{"HardBreaksInARow", HB + HB, 10, {0, 1, 2}},
                      BreakCase{"TextAndMarkerFillingTheWidthWrapTheLastWord", "ab cd", 6, {0, 3}},
                      BreakCase{"ExactWordAndMarkerStartALine", "abcde", 5, {0, 5}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextEditorLines, EveryHardBreakOfALongTextStartsALineOfItsOwn) {
    // 1500 breaks: 1501 lines, the last one holding the marker.
    const std::string text = std::string(1500, '\x1F') + M;
    text_edit::LineTable t;
    text_edit::break_lines(reinterpret_cast<const uint8_t*>(text.data()),
                           static_cast<int>(text.size()), 10, t);
    ASSERT_EQ(t.count, 1501);
    EXPECT_EQ(t.start[1000], 1000);
    EXPECT_EQ(t.start[t.count - 1], 1500);
    EXPECT_EQ(t.start[t.count], static_cast<int>(text.size()));
}

// ------------------------------------------------------------------ drawing

struct DrawCase {
    const char* name;
    std::string text; // in reading order
    int width;
    std::vector<std::string> rows; // Latin rows, left to right, 3 of them
};
void PrintTo(const DrawCase& c, std::ostream* os) {
    *os << c.name;
}

class Drawing : public TextEditor, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(Drawing, LatinFromTheLeftNationalFromTheRightValueUnchanged) {
    const DrawCase& c = GetParam();
    const size_t length = 30;
    std::string latin = padded(c.text, length);
    EXPECT_EQ(call(V::Latin, latin, 'D', 3, c.width), 0);
    EXPECT_EQ(latin, padded(c.text, length));
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(cells(r, c.width), padded(c.rows[r], c.width)) << "Latin row " << r;

    // The national value is stored in the reverse of reading order; each
    // line is the mirror of the Latin one.
    std::string national = padded(reversed(c.text), length);
    EXPECT_EQ(call(V::National, national, 'D', 3, c.width), 0);
    EXPECT_EQ(national, padded(reversed(c.text), length));
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(cells(r, c.width), reversed(padded(c.rows[r], c.width))) << "national row " << r;
    for (int c2 = 0; c2 < c.width; ++c2)
        EXPECT_EQ(headless::attr_at(ROW, COL + c2), ATTR);
}

INSTANTIATE_TEST_SUITE_P(
    TextEditor, Drawing,
    ::testing::Values(
        DrawCase{"EmptyValueShowsBlankRows", "", 6, {"", "", ""}},
        DrawCase{"ShortText", "ab", 6, {"ab" + M, "", ""}},
        DrawCase{"LongWordCut", "abcdefghijkl", 5, {"abcde", "fghij", "kl" + M}},
        DrawCase{"LineEndingOnASpace", "abcd efgh", 5, {"abcd ", "efgh" + M, ""}},
        DrawCase{"HardBreakStaysVisible", "ab" + HB + "cd", 6, {"ab" + HB, "cd" + M, ""}},
        DrawCase{"MarkerAloneOnItsLineIsBlank", "abcde", 5, {"abcde", "", ""}},
        DrawCase{
            "HardBreakAfterAFullLineShowsOnTheNextRow", "abc" + HB + "d", 3, {"abc", HB, "d" + M}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextEditor, StoredNationalTextWithTrailingBlanksInReadingOrderKeepsThem) {
    // Leading blanks of the stored form are the text's last characters.
    std::string value = padded("  ba", 10);
    EXPECT_EQ(run(V::National, value, {KEY_ESC}).value, value);
    EXPECT_EQ(cells(0), padded("", 5) + M + "  ba");
}

// ------------------------------------------------------------------- typing

TEST_F(TextEditor, FirstCharacterTypedIntoAnEmptyValueGoesBeforeTheMarker) {
    const Result latin = run(V::Latin, std::string(10, ' '), {'a', KEY_ESC});
    EXPECT_EQ(latin.key, KEY_ESC);
    EXPECT_EQ(latin.value, padded("a", 10));
    EXPECT_EQ(cells(0), padded("a" + M, 10));

    const Result national = run(V::National, std::string(10, ' '), {'!', KEY_ESC});
    EXPECT_EQ(national.value, padded("!", 10));
    EXPECT_EQ(cells(0), padded("", 8) + M + "!");
}

TEST_F(TextEditor, OverwriteReplacesButAddsNothingOnTheMarker) {
    // Ins turns insert mode (on at start) off.
    EXPECT_EQ(run(V::Latin, padded("ab", 10), {KEY_INS, 'x', KEY_ESC}).value, padded("xb", 10));
    EXPECT_EQ(run(V::Latin, padded("ab", 10), {KEY_INS, KEY_END, 'x', 'y', KEY_ESC}).value,
              padded("ab", 10));
    EXPECT_EQ(run(V::National, padded("ba", 10), {KEY_INS, KEY_END, '!', KEY_ESC}).value,
              padded("ba", 10));
    EXPECT_EQ(cells(0), padded("", 7) + M + "ba");
}

TEST_F(TextEditor, HardBreakTypedWithF4StartsANewLineAndStaysVisible) {
    const Result r = run(V::Latin, std::string(20, ' '), {'a', 'b', KEY_F4, 'c', 'd', KEY_ESC});
    EXPECT_EQ(r.value, padded("ab" + HB + "cd", 20));
    EXPECT_EQ(cells(0), padded("ab" + HB, 10));
    EXPECT_EQ(cells(1), padded("cd" + M, 10));
    int row, col;
    bool visible;
    headless::shown_cursor(row, col, visible);
    EXPECT_EQ(row, ROW + 1);
    EXPECT_EQ(col, COL + 2);
}

TEST_F(TextEditor, NumberInNationalTextReadsLeftToRightAndALetterFollowsIt) {
    const std::string digits = {typed('1'), typed('2'), typed('3')};
    ASSERT_EQ(static_cast<uint8_t>(digits[0]), 0x81);

    Result r = run(V::National, std::string(20, ' '), {'1', '2', '3', KEY_ESC});
    EXPECT_EQ(cells(0), padded("", 6) + M + digits);
    EXPECT_EQ(r.value, padded(digits, 20)); // stored in screen order

    // The letter comes after the number in reading order: left of it.
    r = run(V::National, std::string(20, ' '), {'1', '2', '3', 'f', KEY_ESC});
    const std::string row = cells(0);
    EXPECT_EQ(row.substr(7), digits);
    EXPECT_TRUE(charset::is_national_letter(static_cast<uint8_t>(row[6]))) << int(uint8_t(row[6]));
    EXPECT_EQ(row.substr(0, 6), padded("", 5) + M);
    EXPECT_EQ(r.value, padded(row.substr(6), 20));
}

TEST_F(TextEditor, BackspaceInsideANumberTakesBackItsNewestDigitAndKeepsItOpen) {
    const Result r =
        run(V::National, std::string(20, ' '), {'1', '2', '3', KEY_BACKSPACE, 'f', KEY_ESC});
    const std::string row = cells(0);
    EXPECT_EQ(row.substr(8), std::string({typed('1'), typed('2')}));
    EXPECT_TRUE(charset::is_national_letter(static_cast<uint8_t>(row[7])));
    EXPECT_EQ(r.value, padded(row.substr(7), 20));
}

// A key the text editor does not act on ends its call; called again with
// the place it left, as the document display does after a key it does
// nothing with, the editing goes on as if the key had not come: a word,
// every such key of a class, a character, and the text holds the word and
// the character, the cursor where it was.
class TextEditorQuietKeys
    : public TextEditor,
      public ::testing::WithParamInterface<std::tuple<V, quiet_keys::KeyClass>> {};

TEST_P(TextEditorQuietKeys, LeaveTheTextTheCursorAndThePlaceOfTheNextCharacter) {
    const auto& [v, keys_class] = GetParam();
    // What the editor acts on, and Esc, which ends the caller here.
    static const std::set<uint16_t> acts = {
        KEY_BACKSPACE, KEY_DEL,    KEY_INS,    KEY_F9,     KEY_F4,     KEY_LEFT,   KEY_RIGHT,
        KEY_HOME,      KEY_END,    KEY_UP,     KEY_DOWN,   KEY_F5,     KEY_F8,     KEY_SHIFT_F8,
        KEY_CTRL_F8,   KEY_ALT_F8, KEY_ALT_F5, KEY_ALT_F7, KEY_ALT_F3, KEY_ALT_F4, KEY_ESC};
    const std::vector<uint16_t> quiet = quiet_keys::quiet(keys_class, acts);
    if (quiet.empty()) GTEST_SKIP() << "the editor acts on every key of the class";
    const bool national = v == V::National;
    std::vector<uint16_t> keys = national ? keys_of(U"کتاب") : std::vector<uint16_t>{'a', 'b'};
    const size_t typed = keys.size();
    keys.insert(keys.end(), quiet.begin(), quiet.end());
    keys.push_back(national ? keys_of(U"ی")[0] : uint16_t('c'));
    for (uint16_t k : keys) headless::push_key(k);
    headless::push_key(KEY_ESC);
    quiet_keys::CursorKeeper keeper;
    keeper.inner = platform::installed_backend();
    platform::install_backend(&keeper);
    std::string value(60, ' ');
    EditPlace place;
    auto* p = reinterpret_cast<uint8_t*>(value.data());
    for (int calls = 0; calls <= int(keys.size()); ++calls) {
        const uint16_t key =
            national ? edit_text_national(p, ROW, COL, 3, 20, ATTR, 60, 'G', 7, 3, &place)
                     : edit_text_latin(p, ROW, COL, 3, 20, ATTR, 60, 'G', 7, 3, &place);
        if (key == KEY_ESC) break;
    }
    platform::install_backend(keeper.inner);
    EXPECT_EQ(headless::keys_left(), 0u);
    EXPECT_EQ(value, padded(national ? charset::national("کتابی") : std::string("abc"), 60));
    ASSERT_GE(keeper.at_wait.size(), keys.size());
    for (size_t i = typed + 1; i < keys.size(); ++i)
        EXPECT_EQ(keeper.at_wait[i], keeper.at_wait[typed]) << "after key " << keys[i - 1];
}

INSTANTIATE_TEST_SUITE_P(Classes, TextEditorQuietKeys,
                         ::testing::Combine(::testing::Values(V::National, V::Latin),
                                            ::testing::ValuesIn(quiet_keys::classes())));

TEST_F(TextEditor, TypedNationalWordGetsItsJoinedForms) {
    // The space after the word gives its last letter the final form.
    std::vector<uint16_t> keys;
    for (char32_t ch : std::u32string(U"سلام "))
        keys.push_back(ch == U' ' ? uint16_t(' ') : uint16_t(charset::key_for_unicode(ch)));
    for (uint16_t k : keys)
        headless::push_key(k);
    headless::push_key(KEY_ESC);
    std::string value(20, ' ');
    EXPECT_EQ(call(V::National, value, 'G', 3, 10), KEY_ESC);
    EXPECT_EQ(value, " " + charset::national("سلام") + std::string(15, ' '));
}

// The other script with F9, and the variants' directions.
struct VariantCase {
    const char* name;
    V variant;
    std::string value; // stored
    std::vector<uint16_t> keys;
    std::string expect; // stored
};
void PrintTo(const VariantCase& c, std::ostream* os) {
    *os << c.name;
}

class VariantKeys : public TextEditor, public ::testing::WithParamInterface<VariantCase> {};

TEST_P(VariantKeys, EditTheStoredValue) {
    const VariantCase& c = GetParam();
    for (uint16_t k : c.keys)
        headless::push_key(k);
    headless::push_key(KEY_ESC);
    std::string value = padded(c.value, 30);
    EXPECT_EQ(call(c.variant == V::National ? V::National : V::Latin, value, 'G', 3, 10), KEY_ESC);
    EXPECT_EQ(value, padded(c.expect, 30));
    EXPECT_EQ(headless::keys_left(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    TextEditor, VariantKeys,
    ::testing::Values(
        VariantCase{"LatinRightMovesOn", V::Latin, "abc", {KEY_RIGHT, KEY_RIGHT, 'x'}, "abxc"},
        VariantCase{
            "LatinLeftMovesBack", V::Latin, "abc", {KEY_RIGHT, KEY_RIGHT, KEY_LEFT, 'x'}, "axbc"},
        VariantCase{"LatinLeftAtTheStartStays", V::Latin, "abc", {KEY_LEFT, 'x'}, "xabc"},
        VariantCase{"NationalLeftMovesOnInReadingOrder",
                    V::National,
                    "cba",
                    {KEY_LEFT, KEY_LEFT, '!'},
                    "c!ba"},
        VariantCase{"NationalRightMovesBack",
                    V::National,
                    "cba",
                    {KEY_LEFT, KEY_LEFT, KEY_RIGHT, '!'},
                    "cb!a"},
        VariantCase{
            "LatinBackspaceDeletesBefore", V::Latin, "abc", {KEY_RIGHT, KEY_BACKSPACE}, "bc"},
        VariantCase{"LatinBackspaceAtTheStartDoesNothing", V::Latin, "abc", {KEY_BACKSPACE}, "abc"},
        VariantCase{
            "NationalBackspaceDeletesBefore", V::National, "cba", {KEY_LEFT, KEY_BACKSPACE}, "cb"},
        VariantCase{"DelTakesTheCharacterAtTheCursor", V::Latin, "abc", {KEY_DEL}, "bc"},
        VariantCase{
            "DelOnTheMarkerDoesNothing", V::Latin, "abc", {KEY_END, KEY_DEL, KEY_DEL}, "abc"},
        VariantCase{"HomeAndEndOfTheLine", V::Latin, "abc", {KEY_END, 'x', KEY_HOME, 'y'}, "yabcx"},
        VariantCase{
            "LatinTypingInNationalTextReadsLeftToRight", V::National, "", {KEY_F9, 'a', 'b'}, "ab"},
        VariantCase{"LatinBackspaceInLatinTypingTakesTheNewest",
                    V::National,
                    "",
                    {KEY_F9, 'a', 'b', KEY_BACKSPACE},
                    "a"},
        VariantCase{"LatinDigitsAreNotARunInTheLatinEditor", V::Latin, "", {'1', '2', 'x'}, "12x"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextEditor, NationalTypingInTheLatinEditorPutsEachLetterBeforeTheCursor) {
    const Result r = run(V::Latin, padded("ab", 30), {KEY_RIGHT, KEY_F9, 'f', 'g', KEY_ESC});
    // The cursor stayed after 'a': the newer letter stands left of the older.
    EXPECT_EQ(r.value.substr(0, 1), "a");
    EXPECT_EQ(r.value.substr(3), padded("b", 27));
    EXPECT_EQ(charset::plain_unicode(uint8_t(r.value[1])), charset::plain_unicode(map_key('g')));
    EXPECT_EQ(charset::plain_unicode(uint8_t(r.value[2])), charset::plain_unicode(map_key('f')));
}

// A key between a number and the next letter that changes nothing (or only
// a mode it sets back) leaves the letter where it would have gone without
// it: after the number.
struct QuietKeyCase {
    const char* name;
    std::vector<uint16_t> keys;
};
void PrintTo(const QuietKeyCase& c, std::ostream* os) {
    *os << c.name;
}

class QuietKeysAfterANumber : public TextEditor,
                              public ::testing::WithParamInterface<QuietKeyCase> {};

TEST_P(QuietKeysAfterANumber, LeaveTheNextLetterAfterIt) {
    std::vector<uint16_t> keys = {'s', '1', '2'};
    keys.insert(keys.end(), GetParam().keys.begin(), GetParam().keys.end());
    keys.insert(keys.end(), {'f', KEY_ESC});
    for (uint16_t k : keys)
        headless::push_key(k);
    std::string value(20, ' ');
    EXPECT_EQ(call(V::National, value, 'G', 3, 10), KEY_ESC);
    EXPECT_EQ(headless::keys_left(), 0u);

    const Result want = run(V::National, std::string(20, ' '), {'s', '1', '2', 'f', KEY_ESC});
    EXPECT_EQ(value, want.value);
    EXPECT_EQ(value.substr(1, 2), std::string({typed('1'), typed('2')}));
}

INSTANTIATE_TEST_SUITE_P(TextEditor, QuietKeysAfterANumber,
                         ::testing::Values(QuietKeyCase{"F9Twice", {KEY_F9, KEY_F9}},
                                           QuietKeyCase{"InsTwice", {KEY_INS, KEY_INS}},
                                           QuietKeyCase{"ShiftF8", {KEY_SHIFT_F8}},
                                           QuietKeyCase{"F8WithoutAWordHook", {KEY_F8}},
                                           QuietKeyCase{"HalfSpace", {KEY_HALF_SPACE}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextEditor, AfterTheOtherScriptTheNextCharacterFollowsIt) {
    // National text: F9, ab, F9, a letter, which comes after "ab" in
    // reading order (left of it on the screen).
    const Result n =
        run(V::National, std::string(20, ' '), {KEY_F9, 'a', 'b', KEY_F9, 'f', KEY_ESC});
    EXPECT_EQ(charset::plain_unicode(static_cast<uint8_t>(n.value[0])), U'ب');
    EXPECT_EQ(n.value.substr(1), padded("ab", 19));

    // Latin text: F9, two national letters, F9, x after them.
    const Result l = run(V::Latin, std::string(20, ' '), {KEY_F9, 'f', 'g', KEY_F9, 'x', KEY_ESC});
    EXPECT_EQ(charset::plain_unicode(static_cast<uint8_t>(l.value[0])), U'ل');
    EXPECT_EQ(charset::plain_unicode(static_cast<uint8_t>(l.value[1])), U'ب');
    EXPECT_EQ(l.value.substr(2), padded("x", 18));
}

// ---------------------------------------------------------------- half-space

std::string utf8(const std::u32string& text) {
    std::string s;
    for (char32_t ch : text)
        charset::append_utf8(s, ch);
    return s;
}

TEST_F(TextEditor, HalfSpaceKeepsTheWordsApartAsTheArchiveStoresThem) {
    for (const char32_t* w : {U"می\u200Cشود", U"نامه\u200Cها", U"می\u200Cعهد"}) {
        const std::u32string word = w;
        const std::string stored = charset::national(utf8(word));
        SCOPED_TRACE(utf8(word));

        // National text; the blank after the word ends it.
        for (uint16_t k : keys_of(word + U" "))
            headless::push_key(k);
        headless::push_key(KEY_ESC);
        std::string national(20, ' ');
        EXPECT_EQ(call(V::National, national, 'G', 3, 10), KEY_ESC);
        EXPECT_EQ(national, padded(" " + stored, 20));

        // National typing in Latin text.
        headless::push_key(KEY_F9);
        for (uint16_t k : keys_of(word + U" "))
            headless::push_key(k);
        headless::push_keys({KEY_F9, 'x', KEY_ESC});
        std::string latin(20, ' ');
        EXPECT_EQ(call(V::Latin, latin, 'G', 3, 10), KEY_ESC);
        EXPECT_EQ(latin, padded(" " + stored + "x", 20));
        EXPECT_EQ(headless::keys_left(), 0u);
    }
}

TEST_F(TextEditor, HalfSpaceWithoutALetterToCutDoesNothing) {
    struct Case {
        V variant;
        std::vector<uint16_t> with, without;
    };
    const uint16_t ba = static_cast<uint16_t>(charset::key_for_unicode(U'ب'));
    const uint16_t alef = static_cast<uint16_t>(charset::key_for_unicode(U'ا'));
    const Case cases[] = {
        {V::National, {KEY_HALF_SPACE, ba}, {ba}},
        {V::National, {ba, alef, KEY_HALF_SPACE, ba}, {ba, alef, ba}},
        {V::National, {ba, ' ', KEY_HALF_SPACE, ba}, {ba, ' ', ba}},
        // In Latin typing it is a space.
        {V::National, {KEY_F9, 'a', KEY_HALF_SPACE, 'b'}, {KEY_F9, 'a', ' ', 'b'}},
        {V::Latin, {'a', KEY_HALF_SPACE, 'b'}, {'a', ' ', 'b'}},
        {V::Latin, {KEY_F9, ba, alef, KEY_HALF_SPACE, ba}, {KEY_F9, ba, alef, ba}},
    };
    for (const Case& c : cases) {
        for (uint16_t k : c.with)
            headless::push_key(k);
        headless::push_key(KEY_ESC);
        std::string got(20, ' ');
        EXPECT_EQ(call(c.variant, got, 'G', 3, 10), KEY_ESC);
        for (uint16_t k : c.without)
            headless::push_key(k);
        headless::push_key(KEY_ESC);
        std::string want(20, ' ');
        call(c.variant, want, 'G', 3, 10);
        EXPECT_EQ(got, want);
    }
    EXPECT_EQ(headless::bell_count(), 0);
}

// ----------------------------------------------------------------- movement

struct MoveCase {
    const char* name;
    std::vector<uint16_t> keys;
    std::string expect;
};
void PrintTo(const MoveCase& c, std::ostream* os) {
    *os << c.name;
}

class Movement : public TextEditor, public ::testing::WithParamInterface<MoveCase> {};

// Lines of "abcdefgh ij" at width 5: "abcde", "fgh ", "ij" and the marker.
TEST_P(Movement, UpAndDownKeepTheOffsetWithinTheLine) {
    const MoveCase& c = GetParam();
    for (uint16_t k : c.keys)
        headless::push_key(k);
    headless::push_keys({'x', KEY_ESC});
    std::string value = padded("abcdefgh ij", 40);
    call(V::Latin, value, 'G', 3, 5);
    EXPECT_EQ(value, padded(c.expect, 40));
}

INSTANTIATE_TEST_SUITE_P(
    TextEditor, Movement,
    ::testing::Values(
        MoveCase{"UpOnTheFirstLineDoesNothing", {KEY_RIGHT, KEY_UP}, "axbcdefgh ij"},
        MoveCase{"DownKeepsTheOffset", {KEY_RIGHT, KEY_DOWN}, "abcdefxgh ij"},
        MoveCase{"DownFromTheLastLineDoesNothing", {KEY_DOWN, KEY_DOWN, KEY_DOWN}, "abcdefgh xij"},
        MoveCase{"DownOntoAShorterLineStopsOnItsLastByte", {KEY_END, KEY_DOWN}, "abcdefghx ij"},
        MoveCase{"UpKeepsTheOffset", {KEY_DOWN, KEY_DOWN, KEY_RIGHT, KEY_UP}, "abcdefxgh ij"},
        MoveCase{"EndOfTheLastLineIsTheMarker", {KEY_DOWN, KEY_DOWN, KEY_END}, "abcdefgh ijx"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextEditor, CursorBelowTheRowsScrollsTheTopLine) {
    // Lines "aa ", "bb ", "cc ", "dd" in two rows of width 3.
    std::string value = padded("aa bb cc dd", 40);
    headless::push_keys({KEY_DOWN, KEY_DOWN});
    headless::push_snapshot();
    headless::push_keys({KEY_UP, KEY_UP, KEY_ESC});
    call(V::Latin, value, 'G', 2, 3);
    EXPECT_TRUE(snapshot_has(0, "bb\n" + std::string(COL, ' ') + "cc\n"))
        << headless::snapshots()[0];
    EXPECT_EQ(cells(0, 3), "aa ");
    EXPECT_EQ(cells(1, 3), "bb ");
}

TEST_F(TextEditor, ManyHardBreaksPastTheLineTableAreSafe) {
    std::string value = std::string(2500, '\x1F') + std::string(20, ' ');
    headless::push_keys({KEY_DOWN, KEY_DOWN, KEY_END, 'x', KEY_ESC});
    EXPECT_EQ(call(V::Latin, value, 'G', 3, 10), KEY_ESC);
    EXPECT_EQ(value.substr(0, 2), HB + HB);
}

TEST_F(TextEditor, TextBeyondAThousandLinesCanBeReachedAndShown) {
    // 1200 hard breaks, then a word on line 1200.
    std::string value = std::string(1200, '\x1F') + "xyz" + std::string(20, ' ');
    for (int i = 0; i < 1200; ++i)
        headless::push_key(KEY_DOWN);
    headless::push_keys({KEY_HOME, 'Q', KEY_ESC});
    EXPECT_EQ(call(V::Latin, value, 'G', 3, 10), KEY_ESC);
    EXPECT_EQ(value, std::string(1200, '\x1F') + "Qxyz" + std::string(19, ' '));
    EXPECT_EQ(cells(2), padded("Qxyz" + M, 10)); // the cursor line, at the bottom
    int row, col;
    bool visible;
    headless::shown_cursor(row, col, visible);
    EXPECT_EQ(row, ROW + 2);
    EXPECT_EQ(col, COL + 1);
}

TEST_F(TextEditor, CursorOnAHardBreakAfterAFullLineStandsOnIt) {
    // Lines "abc", the break, "d": Down from 'a' reaches the break.
    std::string value = padded("abc" + HB + "d", 20);
    headless::push_keys({KEY_DOWN});
    headless::push_snapshot();
    headless::push_keys({'x', KEY_ESC});
    call(V::Latin, value, 'G', 3, 3);
    EXPECT_EQ(value, padded("abcx" + HB + "d", 20));
    EXPECT_TRUE(snapshot_has(0, "abc\n" + std::string(COL, ' ') + charset::codes_to_utf8(HB)))
        << headless::snapshots()[0];
}

// --------------------------------------------------------------- paste file

TEST_F(TextEditor, CopyInOneFieldAndPasteInALongerOne) {
    std::string from = padded("hello world", 30);
    headless::push_keys({KEY_ALT_F3});
    headless::push_pause(); // the busy notice drops keys typed ahead
    headless::push_keys({KEY_ESC});
    call(V::Latin, from, 'G', 3, 10);
    EXPECT_EQ(from, padded("hello world", 30));
    std::ifstream in(paste_file(), std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(file, padded("hello world" + M, 30));

    // The text arrives with its own marker; the rest of the field is spaces,
    // so End goes to the text's end.
    std::string to = padded("old", 40);
    headless::push_keys({KEY_ALT_F4});
    headless::push_pause();
    headless::push_keys({KEY_DOWN, KEY_END, '!', KEY_ESC});
    call(V::Latin, to, 'G', 3, 10);
    EXPECT_EQ(to, padded("hello world!", 40));
}

TEST_F(TextEditor, NationalCopyWritesReadingOrderAndPastesBack) {
    std::string from = padded("cba", 20);
    headless::push_keys({KEY_ALT_F3});
    headless::push_pause();
    headless::push_keys({KEY_ESC});
    call(V::National, from, 'G', 3, 10);
    std::ifstream in(paste_file(), std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(file, padded("abc" + M, 20));

    std::string to = std::string(30, ' ');
    headless::push_keys({KEY_ALT_F4});
    headless::push_pause();
    headless::push_keys({KEY_ESC});
    call(V::National, to, 'G', 3, 10);
    EXPECT_EQ(to, padded("cba", 30));
}

TEST_F(TextEditor, PasteIntoAShorterFieldCutsTheTextAndEndsIt) {
    {
        std::ofstream out(paste_file(), std::ios::binary);
        out << padded("abcdefghijklmnopqrstuvwxyz" + M, 40);
    }
    std::string to(12, ' ');
    headless::push_keys({KEY_ALT_F4});
    headless::push_pause();
    headless::push_snapshot(); // the text-full box
    headless::push_keys({KEY_ESC});
    call(V::Latin, to, 'G', 3, 10);
    EXPECT_EQ(to, padded("abcdefghijk", 12));
    EXPECT_TRUE(snapshot_has(0, LATIN_FULL));
}

TEST_F(TextEditor, AFullValueIsCopiedWholeAndPastesBackWhole) {
    for (V v : {V::Latin, V::National}) {
        const std::string full = "abcdefghijklmnopqrst"; // all 20 bytes
        std::string from = full;
        headless::push_keys({KEY_ALT_F3});
        headless::push_pause();
        headless::push_keys({KEY_ESC}); // the text-full box
        call(v, from, 'G', 3, 10);
        EXPECT_EQ(from, full);
        std::ifstream in(paste_file(), std::ios::binary);
        const std::string file((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        EXPECT_EQ(file, v == V::Latin ? full : reversed(full)); // reading order

        // Into a field of the same length, and into a longer one.
        std::string same(20, ' ');
        headless::push_keys({KEY_ALT_F4});
        headless::push_pause();
        headless::push_keys({KEY_ESC});
        call(v, same, 'G', 3, 10);
        EXPECT_EQ(same, full);
        std::string longer(40, ' ');
        headless::push_keys({KEY_ALT_F4});
        headless::push_pause();
        headless::push_keys({KEY_ESC});
        call(v, longer, 'G', 3, 10);
        EXPECT_EQ(longer, padded(full, 40));
        EXPECT_EQ(headless::keys_left(), 0u);
    }
}

TEST_F(TextEditor, PasteWithoutAPasteFileLeavesTheValue) {
    std::string to = padded("keep", 20);
    headless::push_keys({KEY_ALT_F4});
    headless::push_pause();
    headless::push_keys({'!', KEY_ESC});
    call(V::Latin, to, 'G', 3, 10);
    EXPECT_EQ(to, padded("!keep", 20));
}

// --------------------------------------------------------------- text full

TEST_F(TextEditor, TextFullMessageWhenTextAndMarkerTakeFiftyOfSixtyBytes) {
    for (int i = 0; i < 48; ++i)
        headless::push_key('a');
    headless::push_snapshot(); // before the 49th: no box yet
    headless::push_key('b');
    headless::push_snapshot(); // the box
    headless::push_key(KEY_ESC);
    std::string value(60, ' ');
    EXPECT_EQ(call(V::Latin, value, 'G', 10, 10), 'b');
    EXPECT_EQ(value, padded(std::string(48, 'a') + "b", 60));
    EXPECT_FALSE(snapshot_has(0, LATIN_FULL));
    EXPECT_TRUE(snapshot_has(1, LATIN_FULL));
    EXPECT_EQ(headless::keys_left(), 0u);
}

TEST_F(TextEditor, NationalTextFullMessageIsItsOwn) {
    for (int i = 0; i < 49; ++i)
        headless::push_key('!');
    headless::push_snapshot();
    headless::push_key(KEY_ESC);
    std::string value(60, ' ');
    EXPECT_EQ(call(V::National, value, 'G', 10, 10), '!');
    EXPECT_EQ(value, padded(std::string(49, '!'), 60));
    EXPECT_TRUE(snapshot_has(0, charset::codes_to_utf8(charset::national("متن پر شده است"))));
    EXPECT_FALSE(snapshot_has(0, LATIN_FULL));
}

TEST_F(TextEditor, ValueAlreadyFullEndsAfterItsFirstKey) {
    struct Case {
        std::string value;
        uint16_t key;
        std::string expect;
    };
    const std::string twenty = "abcdefghijklmnopqrst";
    for (const Case& c : {Case{padded("abcdefghijk", 20), KEY_RIGHT, padded("abcdefghijk", 20)},
                          Case{twenty, KEY_ESC, twenty}, // all 20 bytes: the last one comes back
                          Case{twenty, KEY_DEL, twenty.substr(1) + " "}}) {
        headless::push_key(c.key);
        headless::push_snapshot();
        headless::push_key(KEY_ESC);
        std::string value = c.value;
        EXPECT_EQ(call(V::Latin, value, 'G', 3, 10), c.key);
        EXPECT_EQ(value, c.expect);
        EXPECT_TRUE(snapshot_has(headless::snapshots().size() - 1, LATIN_FULL));
        EXPECT_EQ(headless::keys_left(), 0u);
    }
}

TEST_F(TextEditor, FullValueShowsAndKeepsItsLastByte) {
    const std::string stored = "ABCDEFGHIJKLMNOPQRST"; // reading order T..A
    std::string value = stored;
    call(V::National, value, 'D', 3, 10);
    EXPECT_EQ(value, stored);
    EXPECT_EQ(cells(0), "KLMNOPQRST");
    EXPECT_EQ(cells(1), "ABCDEFGHIJ");

    // Its last byte alone on the last line is drawn too.
    value = "abcdefghijk";
    call(V::Latin, value, 'D', 3, 5);
    EXPECT_EQ(value, "abcdefghijk");
    EXPECT_EQ(cells(2, 5), "k    ");
}

TEST_F(TextEditor, ShortValueKeepsItsTextWithinTheValue) {
    const Result r =
        run(V::Latin, std::string(6, ' '), {'a', 'b', 'c', 'd', 'e', 'f', 'g', KEY_ESC});
    EXPECT_EQ(r.key, KEY_ESC); // no text-full box took the keys
    EXPECT_EQ(r.value, "abcde ");
    const Result n = run(V::National, std::string(4, ' '), {'1', '2', '3', '4', '5', KEY_ESC});
    EXPECT_EQ(n.value, std::string({typed('1'), typed('2'), typed('3'), ' '}));
}

// ---------------------------------------------------------------- enlarging

TEST_F(TextEditor, F5EnlargesToTheWholeScreenAndF5InsideReturns) {
    std::string value = padded("abc", 40);
    headless::push_keys({KEY_F5});
    headless::push_snapshot();
    headless::push_keys({'x', KEY_F5});
    headless::push_snapshot();
    headless::push_keys({'!', KEY_ESC});
    EXPECT_EQ(call(V::Latin, value, 'G', 3, 10), KEY_ESC);
    // Back in the small editor the cursor is at the start again.
    EXPECT_EQ(value, padded("!xabc", 40));
    ASSERT_EQ(headless::snapshots().size(), 2u);
    const std::string big = headless::snapshots()[0];
    const std::string marker_utf8 = charset::codes_to_utf8(M);
    EXPECT_EQ(big.substr(0, big.find('\n')), ""); // row 0 blank
    EXPECT_NE(big.find("\n abc" + marker_utf8 + "\n"), std::string::npos) << big;
    EXPECT_TRUE(snapshot_has(1, "xabc" + marker_utf8));
    EXPECT_EQ(cells(0), padded("!xabc" + M, 10));
    // The enlarged window is gone: its blue cells are restored.
    EXPECT_NE(headless::attr_at(1, 1), 0x1F);
    EXPECT_EQ(headless::char_at(1, 1), 0);
}

TEST_F(TextEditor, EnlargedNationalEditorDrawsFromTheRightAndEndsWithItsKey) {
    std::string value = padded("cba", 40);
    headless::push_keys({KEY_F5, KEY_LEFT, '!'});
    headless::push_snapshot();
    headless::push_keys({KEY_ESC, KEY_ESC});
    EXPECT_EQ(call(V::National, value, 'G', 3, 10), KEY_ESC);
    EXPECT_EQ(value, padded("cb!a", 40));
    EXPECT_TRUE(snapshot_has(0, charset::codes_to_utf8(M + "cb!a") + "\n"));
}

TEST_F(TextEditor, TextFullInsideTheEnlargedEditorIsReportedOnceAndEndsBoth) {
    std::string value = padded(std::string(47, 'a'), 60);
    headless::push_keys({KEY_F5, 'b', 'c'});
    headless::push_snapshot();
    headless::push_key(KEY_ESC); // the one box
    EXPECT_EQ(call(V::Latin, value, 'G', 3, 10), 'c');
    EXPECT_EQ(value, padded("bc" + std::string(47, 'a'), 60));
    EXPECT_TRUE(snapshot_has(0, LATIN_FULL));
    EXPECT_EQ(headless::keys_left(), 0u);
}

// -------------------------------------------------------------------- hooks

struct HookLog {
    std::vector<std::string> calls;
    int list_which = -1, list_variant = -1;
    int32_t pass_a = 0;
    int16_t pass_b = 0;
    int word_cursor = -1;
};
HookLog hook_log;

int word_marks_cursor(int cursor, int, int32_t* marks, int count) {
    hook_log.calls.push_back("word");
    hook_log.word_cursor = cursor;
    marks[count] = cursor;
    return count + 1;
}
int mark_a(int, int, int32_t*) {
    hook_log.calls.push_back("a");
    return 0;
}
int mark_b(int, int, int32_t*) {
    hook_log.calls.push_back("b");
    return 0;
}
void list(const int32_t*, int, int32_t pass_a, int16_t pass_b, int which, int variant) {
    hook_log.calls.push_back("list");
    hook_log.pass_a = pass_a;
    hook_log.pass_b = pass_b;
    hook_log.list_which = which;
    hook_log.list_variant = variant;
}

TEST_F(TextEditor, HooksAreCalledWithTheEditorsState) {
    hook_log = {};
    set_text_editor_hooks({word_marks_cursor, mark_a, mark_b, list});
    std::string value = padded("ab cd", 20);
    headless::push_keys(
        {KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_F8, KEY_CTRL_F8, KEY_ALT_F8, KEY_ALT_F7, KEY_ESC});
    call(V::Latin, value, 'G', 3, 10);
    EXPECT_EQ(hook_log.calls, (std::vector<std::string>{"word", "a", "b", "list"}));
    EXPECT_EQ(hook_log.word_cursor, 3);
    EXPECT_EQ(hook_log.pass_a, 7);
    EXPECT_EQ(hook_log.pass_b, 3);
    EXPECT_EQ(hook_log.list_which, 1);
    EXPECT_EQ(hook_log.list_variant, 1);

    hook_log = {};
    headless::push_keys({KEY_ALT_F5, KEY_ESC});
    call(V::National, value, 'G', 3, 10);
    EXPECT_EQ(hook_log.list_which, 0);
    EXPECT_EQ(hook_log.list_variant, 0);
}

int marked_attr_seen = 0;
int record_attrs(int, int, int32_t*) {
    marked_attr_seen = 0;
    for (int c = 0; c < 10; ++c)
        if (headless::attr_at(ROW, COL + c) == 0x4F) marked_attr_seen |= 1 << c;
    return 0;
}

TEST_F(TextEditor, MarkedWordCellsAndDeletingAMarkedCharacterAsksTheWordHook) {
    hook_log = {};
    marked_attr_seen = 0;
    set_text_editor_hooks({word_marks_cursor, record_attrs, nullptr, nullptr});
    std::string value = padded("ab cd ef", 20);
    // Mark at 4 ('d'): "cd" (cells 3 and 4) marked; Ctrl-F8 records the
    // attributes and clears the marks.
    headless::push_keys({KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_F8, KEY_CTRL_F8, KEY_ESC});
    call(V::Latin, value, 'G', 3, 10);
    EXPECT_EQ(marked_attr_seen, (1 << 3) | (1 << 4));

    // Shift-F8 empties the list: nothing is drawn marked any more.
    value = padded("ab cd ef", 20);
    headless::push_keys(
        {KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_F8, KEY_SHIFT_F8, KEY_CTRL_F8, KEY_ESC});
    call(V::Latin, value, 'G', 3, 10);
    EXPECT_EQ(marked_attr_seen, 0);

    hook_log = {};
    value = padded("ab cd ef", 20);
    headless::push_keys({KEY_F8, KEY_DEL, KEY_ESC}); // mark 0, then delete it
    call(V::Latin, value, 'G', 3, 10);
    EXPECT_EQ(hook_log.calls, (std::vector<std::string>{"word", "word"}));
    EXPECT_EQ(value, padded("b cd ef", 20));
}

TEST_F(TextEditor, WithoutHooksTheirKeysDoNothing) {
    const Result r =
        run(V::Latin, padded("ab", 20),
            {KEY_F8, KEY_SHIFT_F8, KEY_CTRL_F8, KEY_ALT_F8, KEY_ALT_F5, KEY_ALT_F7, 'x', KEY_ESC});
    EXPECT_EQ(r.value, padded("xab", 20));
}

// ----------------------------------------------------------- ending editing

TEST_F(TextEditor, KeysItDoesNotHandleEndEditingAndAreReturned) {
    for (uint16_t key :
         {uint16_t(KEY_ENTER), uint16_t(KEY_TAB), uint16_t(KEY_ESC), uint16_t(KEY_CTRL_BACKSPACE),
          KEY_PGDN, KEY_SHIFT_TAB, KEY_CTRL_END, KEY_F1}) {
        const Result r = run(V::National, padded("ab", 20), {'!', key});
        EXPECT_EQ(r.key, key);
        EXPECT_EQ(r.value, padded("ab!", 20)) << key;
    }
    int start, end;
    platform::get_cursor_shape(start, end);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 7);
}

TEST_F(TextEditor, ValueWithoutBytesOnlyPassesTheKeyOn) {
    std::string empty;
    EXPECT_EQ(edit_text_latin(nullptr, ROW, COL, 3, 10, ATTR, 0, 'D', 0, 0), 0);
    headless::push_key(KEY_TAB);
    EXPECT_EQ(edit_text_national(reinterpret_cast<uint8_t*>(empty.data()), ROW, COL, 3, 10, ATTR, 0,
                                 'G', 0, 0),
              KEY_TAB);
}

int shape_seen = -1;
int record_shape(int, int, int32_t*, int count) {
    int end;
    platform::get_cursor_shape(shape_seen, end);
    return count;
}

TEST_F(TextEditor, InsertStartsOnWithABlockCursorAndInsTogglesIt) {
    set_text_editor_hooks({record_shape, nullptr, nullptr, nullptr});
    std::string value(20, ' ');
    headless::push_keys({KEY_F8});
    headless::push_snapshot();
    headless::push_keys({KEY_INS, KEY_F8, KEY_ESC});
    shape_seen = -1;
    call(V::Latin, value, 'G', 3, 10);
    EXPECT_EQ(shape_seen, 6); // after Ins: underline
    shape_seen = -1;
    headless::push_keys({KEY_F8, KEY_ESC});
    call(V::Latin, value, 'G', 3, 10);
    EXPECT_EQ(shape_seen, 0); // at start: block
}

} // namespace
