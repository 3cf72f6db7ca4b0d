// Every code of the character set through every conversion and back: its
// UTF-8 as it stands, the glyph a cell of it shows, and reading order (the
// national text it stands for, stored again); and UTF-8 itself at each
// boundary of its encoding lengths.
#include "charset/charset.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace charset;

// The one code a UTF-8 text of one character stands for; -1 otherwise.
int only_code(const std::string& utf8) {
    const std::u32string chars = decode_utf8(utf8);
    return chars.size() == 1 ? from_unicode(chars[0]) : -1;
}

TEST(WholeSet, EveryCodeAsItStandsAndAsItShowsComesBackAsItself) {
    for (int c = 1; c < 256; ++c) {
        const std::string one(1, char(c));
        EXPECT_EQ(only_code(codes_to_utf8(one)), c) << "code " << c;
        EXPECT_EQ(only_code(shown_utf8(one)), c) << "code " << c << " alone in its row";
    }
    // 0x00 shows as the blank.
    EXPECT_EQ(codes_to_utf8(std::string(1, '\0')), " ");
    // All of them in one row: each cell's glyph reads back as its code.
    std::string row;
    for (int c = 1; c < 256; ++c) row += char(c);
    const std::u32string shown = decode_utf8(shown_utf8(row));
    ASSERT_EQ(shown.size(), 255u);
    for (int c = 1; c < 256; ++c)
        EXPECT_EQ(from_unicode(shown[size_t(c - 1)]), c) << "code " << c << " in the row";
}

TEST(WholeSet, EveryCodeThroughReadingOrderKeepsWhatItStandsFor) {
    for (int c = 0; c < 256; ++c) {
        SCOPED_TRACE(c);
        const std::string one(1, char(c));
        const std::string text = national_to_utf8(one);
        const std::string again = national(text);
        ASSERT_EQ(again.size(), 1u) << text;
        const uint8_t d = uint8_t(again[0]);
        if (c == 0) {
            EXPECT_EQ(d, 0x20); // shown blank, stored as the blank
        } else if (c >= '0' && c <= '9') {
            EXPECT_EQ(d, 0x80 + (c - '0')); // stored national digits
        } else if (is_national_letter(uint8_t(c))) {
            // A letter alone takes the form of a letter alone: the same
            // letter, perhaps another code of it.
            EXPECT_EQ(plain_unicode(d), plain_unicode(uint8_t(c)));
            EXPECT_EQ(national(national_to_utf8(again)), again) << "the lone form is stable";
        } else {
            EXPECT_EQ(d, c);
        }
    }
}

TEST(WholeSet, EveryDigitOfEachScriptIsTheNationalDigit) {
    for (int d = 0; d <= 9; ++d) {
        SCOPED_TRACE(d);
        EXPECT_EQ(from_unicode(char32_t(0x06F0 + d)), 0x80 + d); // Persian
        EXPECT_EQ(from_unicode(char32_t(0x0660 + d)), 0x80 + d); // Arabic-Indic
        EXPECT_EQ(from_unicode(char32_t('0' + d)), '0' + d);     // ASCII stays ASCII as a code
        for (char32_t zero : {char32_t(0x06F0), char32_t(0x0660), char32_t('0')}) {
            std::string utf8;
            append_utf8(utf8, zero + char32_t(d));
            EXPECT_EQ(national(utf8), std::string(1, char(0x80 + d))) << std::hex << unsigned(zero);
        }
        EXPECT_EQ(national_to_utf8(std::string(1, char(0x80 + d))), [&] {
            std::string s;
            append_utf8(s, char32_t(0x06F0 + d));
            return s;
        }());
    }
}

TEST(WholeSet, Utf8AtEachBoundaryOfItsLengths) {
    struct Case {
        char32_t ch;
        const char* bytes;
    };
    const Case cases[] = {
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) {
        std::string out;
        append_utf8(out, c.ch);
        EXPECT_EQ(out, c.bytes) << std::hex << unsigned(c.ch);
        EXPECT_EQ(decode_utf8(c.bytes), std::u32string(1, c.ch)) << std::hex << unsigned(c.ch);
    }
    // Past the last character, and the surrogates, nothing but U+FFFD.
    for (char32_t bad : {char32_t(0x110000), char32_t(0xD800), char32_t(0xDFFF)}) {
        std::string out;
        append_utf8(out, bad);
        EXPECT_EQ(out, "\xEF\xBF\xBD") << std::hex << unsigned(bad);
    }
    // The shortest form only: overlong encodings of the boundaries are bad.
    for (const char* overlong :
         {"\xC1\xBF", "\xE0\x9F\xBF", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80"})
        EXPECT_EQ(decode_utf8(overlong), std::u32string(1, REPLACEMENT)) << overlong;
}

} // namespace
