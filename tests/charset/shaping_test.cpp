// Shaping while typing agrees with national(): a word typed letter by letter
// through the keyboard table and the typing editors' shape_insert comes out
// in the forms national() gives it.
#include "charset/charset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using charset::shape_table;

uint8_t map_key(int key) {
    return charset::keyboard_table[key - 32];
}

// The editors' shape_insert, as they use it: text points at three bytes,
// the byte before the cursor, the byte before that and a spare one.
void shape_insert(uint8_t* text, int key) {
    const uint8_t w[5] = {' ', text[0], text[1], text[2], ' '};
    const uint8_t x = map_key(key);
    const uint8_t n = w[1];
    const uint8_t m = w[2];
    uint8_t n2 = n;
    if (n != 0) {
        const int k =
            ((m != 0 && (shape_table[m].flags & 2)) ? 2 : 0) + ((shape_table[x].flags & 1) ? 1 : 0);
        n2 = shape_table[n].forms[k];
    }
    const int k2 = ((n != 0 && (shape_table[n2].flags & 2)) ? 2 : 0) + 1;
    const uint8_t x2 = shape_table[x].forms[k2];
    if (n != 0) {
        text[0] = x2, text[1] = n2, text[2] = m;
    } else {
        text[0] = ' ', text[1] = x2, text[2] = m;
    }
}

// A national line being typed, in reading order (as the national line
// editor holds it while editing), cursor at the end.
struct Line {
    std::vector<uint8_t> bytes;

    void type(int key) {
        const size_t cur = bytes.size();
        uint8_t work[3] = {cur >= 1 ? bytes[cur - 1] : uint8_t(' '),
                           cur >= 2 ? bytes[cur - 2] : uint8_t(' '), ' '};
        shape_insert(work, key);
        if (cur >= 1) bytes[cur - 1] = work[1];
        if (cur >= 2) bytes[cur - 2] = work[2];
        bytes.push_back(work[0]);
    }
};

// national() in reading order.
std::vector<uint8_t> reading(const std::u32string& text) {
    std::string utf8;
    for (char32_t ch : text)
        charset::append_utf8(utf8, ch);
    const std::string stored = charset::national(utf8);
    return std::vector<uint8_t>(stored.rbegin(), stored.rend());
}

int key_of(char32_t ch) {
    return ch == U' ' ? ' ' : charset::key_for_unicode(ch);
}

TEST(ShapeWhileTyping, EveryPrefixHasTheFormsOfNationalAndTheNewestLetterJoinsOn) {
    const char32_t* words[] = {
        U"سلام",   U"کتابخانه", U"عینک", U"غمگین", U"شهر",       U"آب",       U"بیع",
        U"مهندسی", U"طلا",      U"ظهر",  U"ژاله",  U"چاپ",       U"پژوهش",    U"فعالیت",
        U"بعد",    U"ءاب",      U"تـو",  U"یه",    U"سلام دنیا", U"عید غدیر", U"یک، دو؟",
    };
    for (const char32_t* word : words) {
        const std::u32string w(word);
        Line line;
        for (size_t i = 0; i < w.size(); ++i) {
            const int key = key_of(w[i]);
            ASSERT_GE(key, 32) << "no key for U+" << std::hex << unsigned(w[i]);
            line.type(key);
            const std::u32string prefix = w.substr(0, i + 1);
            const std::vector<uint8_t> done = reading(prefix);
            // The letters before the newest are final.
            ASSERT_EQ(line.bytes.size(), done.size());
            for (size_t j = 0; j < i; ++j)
                EXPECT_EQ(line.bytes[j], done[j]) << "word " << w.size() << " letter " << j;
            // The newest waits for a following letter: its forms as if one
            // came (a tatweel joins on both sides).
            const std::vector<uint8_t> ahead = reading(prefix + U"ـ");
            EXPECT_EQ(line.bytes[i], ahead[i]) << "word " << w.size() << " newest " << i;
            const charset::ShapeEntry& e = shape_table[line.bytes[i]];
            EXPECT_TRUE(line.bytes[i] == e.forms[1] || line.bytes[i] == e.forms[3]);
        }
        line.type(' ');
        const std::vector<uint8_t> whole = reading(w + U" ");
        EXPECT_EQ(line.bytes, whole);
        EXPECT_EQ(std::vector<uint8_t>(line.bytes.begin(), line.bytes.end() - 1), reading(w));
    }
}

TEST(ShapeWhileTyping, AtTheEndOfALineTheTypedLetterFollowsABlank) {
    uint8_t text[3] = {0, 'a', 'b'};
    shape_insert(text, 'f'); // ب
    EXPECT_EQ(text[0], ' ');
    EXPECT_EQ(text[1], shape_table[map_key('f')].forms[1]);
    EXPECT_EQ(text[2], 'a');
}

} // namespace
