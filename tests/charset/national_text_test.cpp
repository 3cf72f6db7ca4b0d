// National text: UTF-8 in reading order to stored bytes and back.
#include "charset/charset.h"

#include <gtest/gtest.h>

namespace {

using charset::national;
using charset::national_to_utf8;

// Codes written as the Unicode forms a terminal shows for them, left to
// right, so that an expectation reads as what the screen shows.
std::string shown(std::u32string_view forms) {
    std::string out;
    for (char32_t ch : forms) {
        const int code = charset::from_unicode(ch);
        EXPECT_GE(code, 0) << std::hex << unsigned(ch);
        out.push_back(static_cast<char>(code));
    }
    return out;
}

TEST(National, StoresLettersInTheirFormsRightToLeft) {
    struct Case {
        const char* text;
        std::u32string_view screen;
    };
    const Case cases[] = {
        {"سلام", U"ﻡﺎﻟﺳ"},      // initial, medial (initial code), final alef, isolated/final
        {"عین", U"ﻥﯿﻋ"},       // ع initial, ی medial, ن final
        {"شمع", U"ﻊﻤﺷ"},       // ع final
        {"بعد", U"ﺩﻌﺑ"},       // ع medial; د final has the isolated/final code
        {"ده", U"ﻩﺩ"},         // د does not join after: ه isolated
        {"مه", U"ﻪﻣ"},         // ه final
        {"آب", U"ﺏﺁ"},
        {"ء", U"ﺀ"},
        {"می‌خواهم", U"ﻡﻫﺍﻭﺧﯽﻣ"}, // the non-joiner breaks the join and takes no cell
        {"ﻻ", U"ﺎﻟ"},          // a lam-alef ligature is two letters
        {"سَلام", U"ﻡﺎﻟﺳ"},     // marks are dropped
        {"ـبـ", U"ـﺒـ"},        // the tatweel joins on both sides
    };
    for (const Case& c : cases) EXPECT_EQ(national(c.text), shown(c.screen)) << c.text;
}

TEST(National, NumbersAndLatinKeepLeftToRightOrderAndDigitsBecomeNational) {
    struct Case {
        const char* text;
        std::u32string_view screen;
    };
    const Case cases[] = {
        {"42", U"۴۲"},
        {"سال 1399", U"۱۳۹۹ ﻝﺎﺳ"},
        {"سال ۱۳۹۹", U"۱۳۹۹ ﻝﺎﺳ"},
        {"سال ١٣٩٩", U"۱۳۹۹ ﻝﺎﺳ"},
        {"تاریخ 1399-05-12", U"۱۳۹۹-۰۵-۱۲ ﺦﯾﺭﺎﺗ"},
        {"فایل test", U"test ﻝﯾﺎﻓ"},
        {"(سلام)", U"(ﻡﺎﻟﺳ)"}, // brackets mirrored: the glyphs a reader expects
    };
    for (const Case& c : cases) EXPECT_EQ(national(c.text), shown(c.screen)) << c.text;
}

TEST(National, CharactersOutsideTheSetBecomeQuestionMarks) {
    EXPECT_EQ(national(""), "");
    EXPECT_EQ(national("€"), "?");
    EXPECT_EQ(national("\xFF"), "?");          // not UTF-8
    EXPECT_EQ(national("\xE2\x82"), "?");      // cut short
    EXPECT_EQ(national("ab\xC0\xAF" "c"), "ab?c"); // overlong
    EXPECT_EQ(national(std::string_view("\0", 1)), "?");
    EXPECT_EQ(national("│"), "\xB3");
}

TEST(National, RoundTripsThroughStoredBytes) {
    struct Case {
        const char* text;
        const char* back; // nullptr: the text itself
    };
    const Case cases[] = {
        {"سلام دنیا", nullptr},
        {"سال 1399", "سال ۱۳۹۹"},
        {"ساعت ۱۰:۳۰", nullptr},
        {"تاریخ ۱۳۹۹/۰۵/۱۲", nullptr},
        {"فایل test.txt باز شد", nullptr},
        {"قیمت ۲۵۰۰ ریال", nullptr},
        {"پرونده شماره ۴۲ از بایگانی", nullptr},
        {"گزارش (ماهانه)", nullptr},
        {"چه خبر؟", nullptr},
        {"یک، دو؛ سه", nullptr},
        {"Windows 10 و Linux", "Windows ۱۰ و Linux"},
        {"عید غدیر و شعر غمگین", nullptr},
        {"ژاله و آهو", nullptr},
        {"ضبط صوت، ظرف طلا", nullptr},
        {"ثبت ذخیره ـ چاپ", nullptr},
        {"سلام  ", nullptr},
        {"مسئله", "مسیله"},           // ئ is written with ی
        {"نرم‌افزار و کتاب‌ها", nullptr}, // the non-joiner shows in the forms
        {"خط‌کش", "خطکش"},             // not after ط, one form, before ک, one for both sides
        // after ط and ظ the letter after it shows the cut in its own form
        {"خط‌ها", nullptr},
        {"لفظ‌ی", nullptr},
        {"قطعه‌ی خط‌عین", nullptr},
        {"آزاد‌سازی", "آزادسازی"}, // د never joins on: nothing to cut
        {"كتاب عربي", "کتاب عربی"},   // Arabic kaf and yeh become Persian
    };
    for (const Case& c : cases) {
        const std::string stored = national(c.text);
        EXPECT_EQ(national_to_utf8(stored), c.back ? c.back : c.text) << c.text;
        EXPECT_EQ(national(national_to_utf8(stored)), stored) << c.text;
    }
}

TEST(National, RightAlignedFieldsFillOnTheLeftAndReadBackWithTrailingBlanks) {
    EXPECT_EQ(charset::national_right("سلام", 7), "   " + national("سلام"));
    EXPECT_EQ(national_to_utf8(charset::national_right("سلام", 7)), "سلام   ");
    // Too long: the start of the text stays.
    EXPECT_EQ(national_to_utf8(charset::national_right("سلام دنیا", 4)), "سلام");
    EXPECT_EQ(charset::national_right("", 2), "  ");
}

// The half-spaces the stored forms cannot show, found before they are
// stored (mkarchive warns of them): their places in the text.
TEST(National, HalfSpacesTheFormsCannotShowAreFound) {
    const struct {
        std::u32string text;
        std::vector<size_t> lost;
    } cases[] = {
        {U"می‌شود", {}},
        {U"خط‌ها", {}},        // ه after it in its initial form
        {U"حفظ‌یات", {}},      // ی too
        {U"خط‌کش", {2}},       // ط and ک: one code each for both sides
        {U"آزاد‌سازی", {4}},   // د never joins the next letter
        {U"می‌ شود", {2}},     // before a space
        {U"‌می", {0}},         // at either end
        {U"می‌", {2}},
        {U"می‌‌شود", {3}},     // the second of two
        {U"کتاب‌۱۲", {4}},     // before a digit
        {U"كتاب‌ها", {}},      // a letter the set writes as its own
    };
    for (const auto& c : cases) {
        std::string utf8;
        for (char32_t ch : c.text) charset::append_utf8(utf8, ch);
        EXPECT_EQ(charset::unkept_half_spaces(c.text), c.lost) << utf8;
        // What is found lost is what reading back loses.
        const std::string back = national_to_utf8(national(utf8));
        size_t kept = 0, given = 0;
        for (size_t at = back.find("\u200C"); at != std::string::npos; at = back.find("\u200C", at + 1))
            ++kept;
        for (char32_t ch : c.text) given += ch == 0x200C;
        EXPECT_EQ(kept, given - c.lost.size()) << utf8;
    }
}

// Control codes read back as their glyphs, or as the control characters
// themselves where asked (the exports).
TEST(National, ControlCodesReadBackAsGlyphsOrAsThemselves) {
    const std::string stored = national("نو") + "\x1B";
    EXPECT_EQ(national_to_utf8(stored), "←نو");
    EXPECT_EQ(national_to_utf8(stored, true), "\x1Bنو");
    EXPECT_EQ(national_to_utf8(std::string("\x7F\0", 2), true), std::string("\0\x7F", 2));
}

TEST(CodesToUtf8, ShowsEachCodeAsItStands) {
    EXPECT_EQ(charset::codes_to_utf8(national("سلام") + " 1"), "ﻡﺎﻟﺳ 1");
    EXPECT_EQ(charset::codes_to_utf8(std::string("\x01\xC4\x80", 3)), "☺─۰");
    EXPECT_EQ(charset::codes_to_utf8(std::string_view("\0", 1)), " ");
}

} // namespace
