// Typing national letters with contextual shaping, compared with the forms
// the UTF-8 conversion gives.
#include "tests/screen/screen_fixture.h"

#include "charset/charset.h"
#include "screen/keys.h"

#include <vector>

namespace {

using Shaping = ScreenTest;

// The letters of a UTF-8 word, one string each.
std::vector<std::string> letters_of(const std::string& word) {
    std::vector<std::string> out;
    for (size_t i = 0; i < word.size();) {
        size_t n = 1;
        const auto lead = static_cast<unsigned char>(word[i]);
        if (lead >= 0xF0) n = 4;
        else if (lead >= 0xE0) n = 3;
        else if (lead >= 0xC0) n = 2;
        out.push_back(word.substr(i, n));
        i += n;
    }
    return out;
}

// The code of a letter in one of its four forms (isolated, joined after,
// joined before, joined both sides).
uint8_t form_of(char32_t letter, int k) {
    std::string utf8;
    charset::append_utf8(utf8, letter);
    return charset::shape_table[static_cast<uint8_t>(charset::national(utf8)[0])].forms[k];
}

char32_t code_point(const std::string& letter) {
    const auto b = reinterpret_cast<const unsigned char*>(letter.data());
    if (letter.size() == 2) return ((b[0] & 0x1F) << 6) | (b[1] & 0x3F);
    return ((b[0] & 0x0F) << 12) | ((b[1] & 0x3F) << 6) | (b[2] & 0x3F);
}

// The line is kept in display order: the newest letter stands at the left
// of the word, which begins at line[1] once the first letter is typed.
TEST_F(Shaping, TypingAWordLetterByLetterJoinsLikeTheConversion) {
    const char* words[] = {"سلام", "کتاب", "عهد", "بیع", "مهر", "شمع", "غیب", "پنجره"};
    const std::string tatweel = "ـ"; // stands for the letter still to come
    for (const std::string word : words) {
        SCOPED_TRACE(word);
        uint8_t line[32] = {};
        std::string typed;
        int step = 0;
        for (const std::string& letter : letters_of(word)) {
            const int key = charset::key_for_unicode(code_point(letter));
            ASSERT_GE(key, 32) << "no key types " << letter;
            if (step == 0) {
                shape_insert(line, static_cast<uint16_t>(key));
            } else {
                for (int j = 31; j >= 3; --j) line[j] = line[j - 1]; // open the gap
                shape_insert(line + 1, static_cast<uint16_t>(key));
            }
            ++step;
            typed += letter;
            // The newest letter is in the form that joins the next one.
            const std::string expected = charset::national(typed + tatweel).substr(1);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(line) + 1, step), expected)
                << "after " << step << " letters";
            EXPECT_EQ(line[0], ' ');
        }
        // A blank ends the word: its last letter takes its final form.
        for (int j = 31; j >= 3; --j) line[j] = line[j - 1];
        shape_insert(line + 1, ' ');
        const std::string stored(reinterpret_cast<char*>(line) + 2, step);
        EXPECT_EQ(stored, charset::national(word));
        EXPECT_EQ(charset::national_to_utf8(stored), word);
    }
}

TEST_F(Shaping, AtTheEndOfALineABlankComesFirst) {
    const int key = charset::key_for_unicode(U'ب');
    uint8_t text[3] = {0, 'Z', 'Y'};
    shape_insert(text, static_cast<uint16_t>(key));
    const uint8_t b = static_cast<uint8_t>(charset::national("ب")[0]);
    EXPECT_EQ(text[0], ' ');
    EXPECT_EQ(text[1], charset::shape_table[b].forms[1]);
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
