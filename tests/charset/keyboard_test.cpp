// The built-in keyboard table and the way from a national character back to
// its key.
#include "charset/charset.h"

#include <gtest/gtest.h>

namespace {

using charset::from_unicode;
using charset::keyboard_table;
using charset::shape_table;

uint8_t typed(int key) { return keyboard_table[key - 32]; }

TEST(KeyboardTable, FixedKeysTypeTheirOwnCharacters) {
    for (char k : std::string_view(" !#$%()+./=>_")) EXPECT_EQ(typed(k), k) << k;
    EXPECT_EQ(typed('*'), 'x');
    EXPECT_EQ(typed('<'), '"');
    EXPECT_EQ(typed('@'), '"');
    EXPECT_EQ(typed('^'), ':');
    for (int k = 127; k <= 159; ++k) EXPECT_EQ(typed(k), 0) << k;
}

TEST(KeyboardTable, OtherPrintableKeysTypeNationalCodes) {
    const std::string_view fixed = " !#$%()+./=><_*@^";
    for (int k = 33; k <= 126; ++k) {
        if (fixed.find(static_cast<char>(k)) != std::string_view::npos) continue;
        EXPECT_GE(typed(k), 0x80) << "key " << char(k);
    }
    for (int d = 0; d < 10; ++d) EXPECT_EQ(typed('0' + d), 0x80 + d);
}

TEST(KeyboardTable, LettersSitWhereTheStandardPersianLayoutHasThemInTheirBaseForm) {
    struct Case {
        char key;
        char32_t letter;
    };
    const Case cases[] = {
        {'q', U'ض'}, {'w', U'ص'}, {'e', U'ث'}, {'r', U'ق'}, {'t', U'ف'}, {'y', U'غ'},
        {'u', U'ع'}, {'i', U'ه'}, {'o', U'خ'}, {'p', U'ح'}, {'[', U'ج'}, {']', U'چ'},
        {'a', U'ش'}, {'s', U'س'}, {'d', U'ی'}, {'f', U'ب'}, {'g', U'ل'}, {'h', U'ا'},
        {'j', U'ت'}, {'k', U'ن'}, {'l', U'م'}, {';', U'ک'}, {'\'', U'گ'}, {'z', U'ظ'},
        {'x', U'ط'}, {'c', U'ز'}, {'v', U'ر'}, {'b', U'ذ'}, {'n', U'د'}, {'m', U'پ'},
        {',', U'و'}, {'H', U'آ'}, {'C', U'ژ'}, {'M', U'ء'}, {'&', U'،'}, {'"', U'؛'},
        {'?', U'؟'}, {'-', U'ـ'},
    };
    for (const Case& c : cases) {
        const uint8_t code = typed(c.key);
        EXPECT_EQ(charset::plain_unicode(code), c.letter) << "key " << c.key;
        EXPECT_EQ(shape_table[code].forms[0], code) << "key " << c.key << " is not a base code";
    }
}

TEST(KeyForUnicode, AnyFormOfANationalCharacterGivesItsKey) {
    struct Case {
        char32_t ch;
        int key;
    };
    const Case cases[] = {
        {U'ض', 'q'},   {0xFEBF, 'q'}, {U'ی', 'd'},   {0xFBFF, 'd'}, {U'ي', 'd'},   {U'ك', ';'},
        {U'ک', ';'},   {0xFB90, ';'}, {U'گ', '\''},  {U'ا', 'h'},   {0xFE8E, 'h'}, {U'أ', 'h'},
        {U'آ', 'H'},   {U'ژ', 'C'},   {U'ء', 'M'},   {U'ؤ', ','},   {U'پ', 'm'},   {U'ه', 'i'},
        {0xFEEC, 'i'}, {U'ة', 'i'},   {U'،', '&'},   {U'؛', '"'},   {U'؟', '?'},   {U'ـ', '-'},
        {U'۰', '0'},   {U'۷', '7'},   {U'٣', '3'},
        // not national: typed as they are, or not at all
        {U'a', -1},    {U'7', -1},    {U' ', -1},    {U'─', -1},    {U'☺', -1},    {U'€', -1},
    };
    for (const Case& c : cases) EXPECT_EQ(charset::key_for_unicode(c.ch), c.key) << std::hex << unsigned(c.ch);
}

TEST(KeyForUnicode, ReadsTheTableItIsGiven) {
    uint8_t table[128];
    std::copy(keyboard_table, keyboard_table + 128, table);
    const uint8_t sin = typed('s');
    table['s' - 32] = typed('a');
    table['A' - 32] = sin;
    EXPECT_EQ(charset::key_for_unicode(U'س', table), 'A');
    EXPECT_EQ(charset::key_for_unicode(U'س'), 's');
}

} // namespace
