// Typing national letters with contextual shaping, compared with the forms
// the UTF-8 conversion gives.
#include "tests/screen/screen_fixture.h"

#include "charset/charset.h"
#include "screen/typing.h"
#include "screen/keys.h"

#include <vector>

namespace {

using Shaping = ScreenTest;

// The code of a letter in one of its four forms (isolated, joined after,
// joined before, joined both sides).
uint8_t form_of(char32_t letter, int k) {
    std::string utf8;
    charset::append_utf8(utf8, letter);
    return charset::shape_table[static_cast<uint8_t>(charset::national(utf8)[0])].forms[k];
}

std::string utf8(const std::u32string& text) {
    std::string out;
    for (char32_t ch : text) charset::append_utf8(out, ch);
    return out;
}

// national() in reading order.
std::vector<uint8_t> reading(const std::u32string& text) {
    const std::string stored = charset::national(utf8(text));
    return std::vector<uint8_t>(stored.rbegin(), stored.rend());
}

// A national line being typed in reading order, cursor at its end, as the
// editors hold it: each key through the typing rules they share.
struct TypedLine {
    std::vector<uint8_t> bytes;
    bool cut = false;
    void type(uint16_t key) {
        const size_t n = bytes.size();
        const uint8_t b = typing::national_byte(key, n >= 1 ? &bytes[n - 1] : nullptr,
                                                n >= 2 ? &bytes[n - 2] : nullptr, cut);
        bytes.push_back(b);
        cut = false;
    }
    void half_space() { cut = !bytes.empty() && typing::cut_word(bytes.back()); }
};

// Every prefix of a word as it is typed holds what the archive holds for
// it: the newest letter in the form it takes at a word's end, the next
// letter joining it again; a blank after the word changes nothing before it.
TEST_F(Shaping, EveryPrefixTypedHoldsWhatTheConversionGivesIt) {
    const char32_t* words[] = {
        U"سلام",   U"کتابخانه", U"عینک", U"غمگین",     U"شهر",      U"آب",     U"بیع",
        U"مهندسی", U"طلا",      U"ظهر",  U"ژاله",      U"چاپ",      U"پژوهش",  U"فعالیت",
        U"بعد",    U"ءاب",      U"تـو",  U"یه",        U"سلام دنیا", U"عید غدیر", U"یک، دو؟",
        U"عهد",    U"مهر",      U"شمع",  U"غیب",       U"پنجره",
    };
    for (const char32_t* word : words) {
        const std::u32string w(word);
        SCOPED_TRACE(utf8(w));
        TypedLine line;
        for (size_t i = 0; i < w.size(); ++i) {
            const int key = w[i] == U' ' ? ' ' : charset::key_for_unicode(w[i]);
            ASSERT_GE(key, 32) << "no key for U+" << std::hex << unsigned(w[i]);
            line.type(static_cast<uint16_t>(key));
            EXPECT_EQ(line.bytes, reading(w.substr(0, i + 1))) << "after " << i + 1 << " keys";
        }
        line.type(' ');
        EXPECT_EQ(line.bytes, reading(w + U" "));
    }
}

TEST_F(Shaping, AHalfSpaceKeepsTheWordsApartAsTheConversionDoes) {
    TypedLine line;
    for (char32_t ch : std::u32string(U"می")) line.type(static_cast<uint16_t>(charset::key_for_unicode(ch)));
    line.half_space();
    ASSERT_TRUE(line.cut);
    for (char32_t ch : std::u32string(U"شود")) line.type(static_cast<uint16_t>(charset::key_for_unicode(ch)));
    EXPECT_EQ(line.bytes, reading(U"می\u200Cشود"));
}

// A sign a right-to-left reader sees mirrored is stored as that reader sees
// it, as the conversion stores it; other signs as they are.
TEST_F(Shaping, BracketsTypedIntoNationalTextAreStoredAsTheyRead) {
    struct Case {
        uint16_t key;
        uint8_t stored;
    };
    const Case cases[] = {{'(', ')'}, {')', '('}, {'>', '<'}, {'@', '"'}, {'!', '!'}, {'/', '/'}};
    for (const Case& c : cases) {
        TypedLine line;
        line.type(c.key);
        EXPECT_EQ(line.bytes, std::vector<uint8_t>{c.stored}) << char(c.key);
    }
    TypedLine line;
    for (char32_t ch : std::u32string(U"(نظامی)"))
        line.type(ch < 0x80 ? uint16_t(ch) : static_cast<uint16_t>(charset::key_for_unicode(ch)));
    EXPECT_EQ(line.bytes, reading(U"(نظامی)"));
}

// A letter deleted between two others: they join when both can, unless
// the half-space had cut the one before off; a letter typed before another
// (inside a word) joins it. Each case is a text in reading order and the
// place deleted at or typed before.
TEST_F(Shaping, LettersBesideADeletedOrInsertedOneJoinAsTheConversionDoes) {
    struct Case {
        const char32_t* text;
        int at;
        const char32_t* after; // the text as the conversion gives it afterwards
        bool insert;           // at: type the letter of after[at] before text[at]
    };
    const Case cases[] = {
        {U"کتب", 2, U"کت", false},           // the word's last letter goes
        {U"کتب", 1, U"کب", false},           // one inside it: the others join
        {U"کتاب", 0, U"تاب", false},         // its first
        {U"کت اب", 2, U"کتاب", false},       // the blank between two words
        {U"می\u200Cشود", 2, U"می\u200Cود", false}, // the cut stays
        {U"کاب", 1, U"کتاب", true},          // typed inside a word
        {U"کتا", 0, U"بکتا", true},          // typed before a word
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> text = reading(c.text);
        const std::vector<uint8_t> want = reading(c.after);
        const size_t at = static_cast<size_t>(c.at);
        auto place = [&](size_t i) { return i < text.size() ? &text[i] : nullptr; };
        if (c.insert) {
            const uint16_t key = static_cast<uint16_t>(charset::key_for_unicode(c.after[c.at]));
            const uint8_t b = typing::national_byte(key, at >= 1 ? &text[at - 1] : nullptr,
                                                    at >= 2 ? &text[at - 2] : nullptr, false);
            text.insert(text.begin() + c.at, b);
            typing::rejoin_typed(text[at], place(at + 1));
        } else {
            const uint8_t gone = text[at];
            text.erase(text.begin() + c.at);
            typing::rejoin_deleted(at >= 1 ? &text[at - 1] : nullptr, gone, place(at));
        }
        EXPECT_EQ(text, want) << "case at " << c.at << (c.insert ? " typed" : " deleted");
    }
}

TEST_F(Shaping, AtTheEndOfALineABlankComesFirst) {
    const int key = charset::key_for_unicode(U'ب');
    uint8_t text[3] = {0, 'Z', 'Y'};
    shape_insert(text, static_cast<uint16_t>(key));
    const uint8_t b = static_cast<uint8_t>(charset::national("ب")[0]);
    EXPECT_EQ(text[0], ' ');
    EXPECT_EQ(text[1], charset::shape_table[b].forms[0]);
    EXPECT_EQ(text[2], 'Z');
}

TEST_F(Shaping, ACharacterCodeBeyondTheKeyboardTableIsTypedAsItself) {
    // A box-drawing character (typed as UTF-8, it arrives as its own code)
    // next to a letter: stored as it is, the letter takes its unjoined form.
    const uint8_t box = static_cast<uint8_t>(charset::from_unicode(U'│'));
    ASSERT_GE(box, 160);
    uint8_t text[3] = {form_of(U'ب', 1), ' ', ' '};
    shape_insert(text, box);
    EXPECT_EQ(text[0], box);
    EXPECT_EQ(text[1], form_of(U'ب', 0));
    EXPECT_EQ(map_key(KEY_F1), 0);
}

TEST_F(Shaping, LatinCharactersDoNotChangeShape) {
    // '+' types itself; the letters before it keep their codes.
    uint8_t plain[3] = {'b', 'c', 'd'};
    shape_insert(plain, '+');
    EXPECT_EQ(std::string(plain, plain + 3), "+bc");
}

// What the half-space makes of the letter before it: the form that joins
// nothing after, keeping the join to the letter before; nothing where no
// such form differs from the joining one.
TEST_F(Shaping, HalfSpaceCutsALetterToItsFormThatJoinsNothingAfter) {
    struct Case {
        uint8_t code;
        int cut;
    };
    const Case cases[] = {
        {form_of(U'ب', 1), form_of(U'ب', 0)}, // initial: one code with medial
        {form_of(U'ب', 0), form_of(U'ب', 0)}, // already unjoined after
        {form_of(U'ی', 3), form_of(U'ی', 2)}, // medial to final
        {form_of(U'ی', 1), form_of(U'ی', 0)}, // initial to isolated
        {form_of(U'ه', 3), form_of(U'ه', 2)},
        {form_of(U'ع', 2), form_of(U'ع', 2)},
        {form_of(U'ا', 2), -1}, // never joins on
        {form_of(U'د', 0), -1},
        {form_of(U'ط', 1), -1}, // one code for every position
        {form_of(U'ـ', 3), -1}, // the tatweel
        {'a', -1},
        {' ', -1},
        {0x81, -1}, // a national digit
    };
    for (const Case& c : cases)
        EXPECT_EQ(cut_after(c.code), c.cut) << int(c.code);
    ASSERT_NE(form_of(U'ی', 3), form_of(U'ی', 2));
}

TEST_F(Shaping, ALetterAfterACutDoesNotJoinBack) {
    // Display order: N (ع, the first letter of a new word) at text[0], the
    // letter before it (ب, cut off by a half-space) at text[1]. Typing و
    // after ع joins ع on to و but not back to ب.
    uint8_t text[3] = {form_of(U'ع', 1), form_of(U'ب', 0), ' '};
    shape_insert(text, static_cast<uint16_t>(charset::key_for_unicode(U'و')));
    EXPECT_EQ(text[1], form_of(U'ع', 1));
    EXPECT_EQ(text[2], form_of(U'ب', 0));
    EXPECT_EQ(charset::plain_unicode(text[0]), U'و');

    // Not cut: ب joined on, and ع joined to it as well.
    uint8_t joined[3] = {form_of(U'ع', 3), form_of(U'ب', 1), ' '};
    shape_insert(joined, static_cast<uint16_t>(charset::key_for_unicode(U'و')));
    EXPECT_EQ(joined[1], form_of(U'ع', 3));
}

} // namespace
