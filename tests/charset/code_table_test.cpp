// The code table: Unicode equivalents both ways, the fixed regions of the
// set and the consistency of the shaping table.
#include "charset/charset.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using charset::from_unicode;
using charset::shape_table;
using charset::to_unicode;

bool is_presentation_form(char32_t ch) {
    return (ch >= 0xFB50 && ch <= 0xFDFF) || (ch >= 0xFE70 && ch <= 0xFEFF);
}

TEST(CodeTable, EveryCodeHasItsOwnUnicodeEquivalentAndComesBackFromIt) {
    std::set<char32_t> seen;
    for (int c = 0; c < 256; ++c) {
        const char32_t u = to_unicode(static_cast<uint8_t>(c));
        ASSERT_NE(u, 0u) << "code " << c;
        if (c != 0x3F) {
            EXPECT_NE(u, U'?') << "code " << c << " has no equivalent";
        }
        if (c == 0) {
            // 0x00 is shown blank; the blank itself is 0x20.
            EXPECT_EQ(u, U' ');
            EXPECT_EQ(from_unicode(u), 0x20);
            continue;
        }
        EXPECT_TRUE(seen.insert(u).second) << "code " << c << " shares U+" << std::hex << unsigned(u);
        EXPECT_EQ(from_unicode(u), c) << "code " << c;
    }
}

TEST(CodeTable, FixedRegionsHoldAsciiPcGlyphsDigitsAndBoxDrawing) {
    struct Case {
        uint8_t code;
        char32_t expected;
    };
    const Case cases[] = {
        {0x01, U'☺'}, {0x0F, U'☼'}, {0x1F, U'▼'}, {0x20, U' '},  {'A', U'A'},  {0x7E, U'~'},
        {0x7F, U'⌂'}, {0x80, U'۰'}, {0x85, U'۵'}, {0x89, U'۹'},  {0xB0, U'░'}, {0xB3, U'│'},
        {0xBA, U'║'}, {0xBF, U'┐'}, {0xC4, U'─'}, {0xC9, U'╔'},  {0xCD, U'═'}, {0xD9, U'┘'},
        {0xDA, U'┌'}, {0xDB, U'█'}, {0xDC, U'▄'}, {0xDF, U'▀'},
    };
    for (const Case& c : cases) EXPECT_EQ(to_unicode(c.code), c.expected) << int(c.code);
}

TEST(CodeTable, NationalLettersShowPresentationFormsAndPunctuationItsOwnSigns) {
    for (int c = 0x8A; c < 0x100; ++c) {
        if (c >= 0xB0 && c <= 0xDF) continue;
        const auto code = static_cast<uint8_t>(c);
        ASSERT_TRUE(charset::is_national_letter(code)) << c;
        const char32_t u = to_unicode(code);
        const char32_t plain = charset::plain_unicode(code);
        if (plain == U'ـ' || plain == U'،' || plain == U'؛' || plain == U'؟')
            EXPECT_EQ(u, plain);
        else
            EXPECT_TRUE(is_presentation_form(u)) << "code " << c;
    }
    EXPECT_FALSE(charset::is_national_letter(0x85));
    EXPECT_FALSE(charset::is_national_letter(0xC4));
    EXPECT_FALSE(charset::is_national_letter('a'));
}

TEST(CodeTable, PlainLettersAllFormsAndVariantsFindTheirCodes) {
    struct Case {
        char32_t ch;
        char32_t letter;
    };
    const Case cases[] = {
        {0xFE90, U'ب'}, {0xFE92, U'ب'}, {0xFECA, U'ع'}, {0xFBFF, U'ی'}, {U'ي', U'ی'},
        {U'ك', U'ک'},   {U'ة', U'ه'},   {U'أ', U'ا'},   {0xFE82, U'آ'}, {U'ؤ', U'و'},
    };
    for (const Case& c : cases) {
        const int code = from_unicode(c.ch);
        ASSERT_GE(code, 0) << std::hex << unsigned(c.ch);
        EXPECT_EQ(charset::plain_unicode(static_cast<uint8_t>(code)), c.letter) << std::hex << unsigned(c.ch);
    }
    EXPECT_EQ(from_unicode(U'٣'), 0x83);
    EXPECT_EQ(from_unicode(U'€'), -1);
    EXPECT_EQ(from_unicode(0), -1);
    EXPECT_EQ(from_unicode(0x110000), -1);
}

TEST(ShapeTable, FormCodesOfALetterShareFlagsAndFormsAndStandForTheirForms) {
    for (int c = 0; c < 256; ++c) {
        const charset::ShapeEntry& e = shape_table[c];
        EXPECT_EQ(e.zero, 0);
        if (!charset::is_national_letter(static_cast<uint8_t>(c))) {
            EXPECT_EQ(e.flags, 0) << c;
            for (uint8_t f : e.forms) EXPECT_EQ(f, c);
            continue;
        }
        // The code is one of its own forms, and each form is a code of the
        // same letter with the same entry.
        bool own = false;
        for (uint8_t f : e.forms) {
            own |= f == c;
            EXPECT_EQ(charset::plain_unicode(f), charset::plain_unicode(static_cast<uint8_t>(c)));
            EXPECT_EQ(shape_table[f].flags, e.flags);
            for (int k = 0; k < 4; ++k) EXPECT_EQ(shape_table[f].forms[k], e.forms[k]);
        }
        EXPECT_TRUE(own) << c;
    }
}

TEST(ShapeTable, JoiningClassesOfTheLetters) {
    struct Case {
        char32_t letter;
        uint8_t flags;
        int distinct_forms;
    };
    const Case cases[] = {
        {U'ب', 3, 2}, {U'س', 3, 2}, {U'ع', 3, 4}, {U'غ', 3, 4}, {U'ه', 3, 4}, {U'ی', 3, 4},
        {U'ط', 3, 1}, {U'ا', 1, 2}, {U'آ', 1, 1}, {U'و', 1, 1}, {U'ژ', 1, 1}, {U'ء', 0, 1},
        {U'ـ', 3, 1}, {U'؟', 0, 1},
    };
    for (const Case& c : cases) {
        const charset::ShapeEntry& e = shape_table[from_unicode(c.letter)];
        EXPECT_EQ(e.flags, c.flags) << std::hex << unsigned(c.letter);
        EXPECT_EQ(std::set<uint8_t>(e.forms, e.forms + 4).size(), size_t(c.distinct_forms))
            << std::hex << unsigned(c.letter);
    }
    // Where a letter has a code of its own for a form, that code shows that
    // form; shared codes show the isolated or the initial form.
    const charset::ShapeEntry& ye = shape_table[from_unicode(U'ی')];
    EXPECT_EQ(to_unicode(ye.forms[0]), 0xFBFCu);
    EXPECT_EQ(to_unicode(ye.forms[1]), 0xFBFEu);
    EXPECT_EQ(to_unicode(ye.forms[2]), 0xFBFDu);
    EXPECT_EQ(to_unicode(ye.forms[3]), 0xFBFFu);
    const charset::ShapeEntry& be = shape_table[from_unicode(U'ب')];
    EXPECT_EQ(to_unicode(be.forms[2]), 0xFE8Fu);
    EXPECT_EQ(to_unicode(be.forms[3]), 0xFE91u);
}

} // namespace
