// A national field typed into in a pseudo-terminal through wndshow: a number
// and then a key that changes nothing, and Latin typing, before the next
// letter; what the field holds afterwards. Each letter typed at a word's
// end, in the national field and in a Latin one's national typing, read
// back through the terminal against GNU FriBidi's shaping of the word.
#include "tests/e2e/harness.h"

#include "charset/charset.h"
#include "tests/charset/fribidi_reference.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// One national field of 8 bytes; Esc ends.
const char* const FORM = "<W5,10,3,30><H27>Value <G8,A,0>";

class NationalFieldE2e : public ::testing::Test {
  protected:
    void SetUp() override {
        char dir[] = "/tmp/national-field-e2e-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        dir_ = dir;
        out_ = dir_ + "/results";
    }
    void TearDown() override {
        std::remove(out_.c_str());
        ::rmdir(dir_.c_str());
    }

    // Keys by harness name; text is sent as typed. Returns the field's
    // stored bytes as wndshow prints them (hex).
    std::string typed_data(const std::vector<std::string>& keys) {
        std::remove(out_.c_str());
        e2e::Session s({WNDSHOW_PROGRAM, "--out", out_, FORM}, {});
        EXPECT_TRUE(s.wait_for_text("Value")) << s.screen_dump();
        EXPECT_TRUE(s.settle());
        for (const std::string& key : keys) {
            s.send_key(key);
            EXPECT_TRUE(s.settle()) << key;
        }
        s.send_key("Esc");
        const std::optional<int> status = s.wait_exit();
        EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << s.screen_dump();
        std::ifstream in(out_);
        std::ostringstream text;
        text << in.rdbuf();
        const std::string r = text.str();
        const size_t at = r.find("data ");
        EXPECT_NE(at, std::string::npos) << r;
        if (at == std::string::npos) return "";
        return r.substr(at + 5, 16);
    }

    std::string dir_, out_;
};

TEST_F(NationalFieldE2e, EndAfterANumberKeepsEveryDigit) {
    // s 1 2 End f: the field holds what s 1 2 f gives, the letter, the
    // number 12 and the first letter, read from the right.
    const std::string with_end = typed_data({"s", "1", "2", "End", "f"});
    const std::string without = typed_data({"s", "1", "2", "f"});
    EXPECT_EQ(with_end, without);
    // Four blanks, the letter typed last, the national digits 1 and 2, and
    // the letter typed first.
    EXPECT_EQ(with_end.substr(0, 8), "20202020");
    EXPECT_EQ(with_end.substr(10, 4), "8182");
}

TEST_F(NationalFieldE2e, TheLetterAfterLatinTypingFollowsTheWord) {
    // F9 a b F9 f: the letter stands left of "ab", which keeps both letters.
    const std::string data = typed_data({"F9", "a", "b", "F9", "f"});
    EXPECT_EQ(data.substr(0, 10), "2020202020");
    EXPECT_EQ(data.substr(12, 4), "6162");
    EXPECT_NE(data.substr(10, 2), "20");
}

// The Arabic-script letters the terminal shows, row by row, left to right.
std::u32string screen_letters(const e2e::Session& s) {
    std::u32string all;
    for (int r = 0; r < 25; ++r)
        all += fribidi_reference::letters_only(charset::decode_utf8(s.row_text(r)));
    return all;
}

TEST(WordEndE2e, EveryLetterTypedLastShowsAsFribidiShapesTheWord) {
    // A national field and a Latin one.
    e2e::Session s({WNDSHOW_PROGRAM, "<W5,10,3,60><H27>N <G20,A,0> L <G20,L,20>"}, {});
    ASSERT_TRUE(s.wait_for_text("N ")) << s.screen_dump();
    ASSERT_TRUE(s.settle());
    const std::u32string letters = U"ابپتثجچحخدذرزژسشصضطظعغفقکگلمنوهی";
    std::vector<std::string> differ;
    for (const char* field : {"national", "Latin"}) {
        if (std::string(field) == "Latin") {
            s.send_key("Tab");
            s.send_key("F9");
        }
        for (char32_t l : letters) {
            const std::u32string word = std::u32string(U"ب") + l;
            for (char32_t ch : word) s.send_text(std::string(1, char(charset::key_for_unicode(ch))));
            EXPECT_TRUE(s.settle(100));
            const std::u32string shown = screen_letters(s);
            const std::u32string want = fribidi_reference::visual_forms(word);
            if (shown != want)
                differ.push_back(std::string(field) + " " + fribidi_reference::code_points(word) +
                                 ": terminal " + fribidi_reference::code_points(shown) +
                                 ", fribidi " + fribidi_reference::code_points(want));
            s.send_key("BS");
            s.send_key("BS");
        }
    }
    std::string list;
    for (const std::string& d : differ) list += "  " + d + "\n";
    EXPECT_TRUE(differ.empty()) << list;
    s.send_key("Esc");
    EXPECT_TRUE(s.wait_exit());
}

} // namespace
