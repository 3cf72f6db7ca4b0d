// A demo document on its form in the real station, read back through a
// terminal emulator: every national value shows its letters in the forms
// GNU FriBidi's joining and shaping gives the value as the sources write it;
// and each letter typed at a word's end in a text field, national and in
// a Latin one's national typing, shows as FriBidi shapes the word.
#include "charset/charset.h"
#include "tests/charset/fribidi_reference.h"
#include "tests/e2e/station_dir.h"

#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

using fribidi_reference::code_points;
using fribidi_reference::letters_only;
using fribidi_reference::visual_forms;

// The values of one document of documents.txt in reading order, by field
// ("3.1", "9[2]"); each line of a text value on its own ("8 line 2").
using Values = std::map<std::string, std::string>;

// The documents of a form, by the value of their field 1.
std::map<std::string, Values> documents_of(const std::string& form) {
    std::ifstream in(std::string(DEMO_SOURCES) + "/documents.txt");
    const std::regex head(R"(^document \d+ form (\d+) )");
    const std::regex value(R"re(^  (\S+) "(.*)"$)re");
    const std::regex more(R"re(^    "(.*)"$)re");
    std::map<std::string, Values> docs;
    Values current;
    std::string current_form, field;
    int line_of_value = 0;
    auto flush = [&] {
        if (current_form == form && current.count("1")) docs[current.at("1")] = current;
        current.clear();
    };
    std::smatch m;
    for (std::string line; std::getline(in, line);) {
        if (std::regex_search(line, m, head)) {
            flush();
            current_form = m[1];
        } else if (std::regex_match(line, m, value)) {
            field = m[1];
            line_of_value = 1;
            current[field] = m[2];
        } else if (std::regex_match(line, m, more)) {
            current[field + " line " + std::to_string(++line_of_value)] = m[2];
        }
    }
    flush();
    return docs;
}

class DocumentFormsE2E : public StationTest {
  protected:
    void SetUp() override {
        StationTest::SetUp();
        start();
        wait_for_form();
    }

    // The letters the terminal shows for a value standing in a row, left
    // to right: the first place where its bytes stand with no letter on
    // either side (a value fills its field; a short one may also be part
    // of a longer word elsewhere). False when there is none.
    bool shown_letters(const std::string& stored, std::u32string& letters) const {
        auto letter = [](const std::string& row, size_t i) {
            return i < row.size() && charset::is_national_letter(uint8_t(row[i]));
        };
        for (int r = 0; r < 25; ++r) {
            const std::string row = codes(r, 0, 80);
            for (size_t at = row.find(stored); at != std::string::npos;
                 at = row.find(stored, at + 1)) {
                if ((at > 0 && letter(row, at - 1)) || letter(row, at + stored.size())) continue;
                const std::u32string cells = charset::decode_utf8(s_->row_text(r));
                if (cells.size() != row.size()) continue;
                letters = letters_only(cells.substr(at, stored.size()));
                return true;
            }
        }
        return false;
    }

    // Compares every value with letters that the page shows; takes them
    // out of values.
    void compare_page(Values& values, std::vector<std::string>& differ) const {
        for (auto it = values.begin(); it != values.end();) {
            std::u32string shown;
            const std::string stored = charset::national(it->second);
            if (!shown_letters(stored, shown)) {
                ++it;
                continue;
            }
            const std::u32string want = visual_forms(charset::decode_utf8(it->second));
            if (shown != want)
                differ.push_back(it->first + " \"" + it->second + "\"\n    terminal " +
                                 code_points(shown) + "\n    fribidi  " + code_points(want));
            it = values.erase(it);
        }
    }
};

TEST_F(DocumentFormsE2E, EveryNationalValueOfALetterShowsTheFormsFribidiGivesIt) {
    ASSERT_NO_FATAL_FAILURE(open_first_document("اسناد", "شماره نامه"));

    // Which letter is shown: the one whose number stands on the screen.
    const std::map<std::string, Values> letters = documents_of("1001");
    ASSERT_FALSE(letters.empty()) << "no letters read from " << DEMO_SOURCES;
    Values values;
    const std::string dump = s_->screen_dump();
    for (const auto& [number, doc] : letters)
        if (dump.find(shown(number.c_str())) != std::string::npos &&
            dump.find(shown(doc.count("5") ? doc.at("5").c_str() : "")) != std::string::npos)
            values = doc;
    ASSERT_FALSE(values.empty()) << dump;
    for (auto it = values.begin(); it != values.end();)
        it = visual_forms(charset::decode_utf8(it->second)).empty() ? values.erase(it) : ++it;
    ASSERT_GE(values.size(), 5u) << "the letter has national values on both pages";

    std::vector<std::string> differ;
    compare_page(values, differ);
    s_->send_key("PgDn");
    ASSERT_TRUE(s_->wait_for_text(shown("متن و کلیدواژه‌ها"))) << s_->screen_dump();
    s_->settle();
    compare_page(values, differ);

    std::string list;
    for (const std::string& d : differ)
        list += "  " + d + "\n";
    EXPECT_TRUE(differ.empty()) << differ.size() << " values differ:\n" << list;
    std::string missing;
    for (const auto& [field, text] : values)
        missing += "  " + field + " \"" + text + "\"\n";
    EXPECT_TRUE(values.empty()) << "values not found on the screen:\n"
                                << missing << s_->screen_dump();
}

// Types "ب" and each letter after it into the text field being edited, on
// screen row `row`; `before` and `after` are the keys around each word (to
// keep it apart from the text, and to take it out again). Returns where
// the terminal's letters differ from FriBidi's.
std::vector<std::string> type_each_letter(e2e::Session& s, int row,
                                          const std::vector<std::string>& before,
                                          const std::vector<std::string>& after) {
    std::vector<std::string> differ;
    const std::u32string letters = U"ابپتثجچحخدذرزژسشصضطظعغفقکگلمنوهی";
    for (char32_t l : letters) {
        const std::u32string word = std::u32string(U"ب") + l;
        for (const std::string& k : before) s.send_key(k);
        for (char32_t ch : word) s.send_text(std::string(1, char(charset::key_for_unicode(ch))));
        s.settle(100);
        std::string utf8;
        for (char32_t ch : word) charset::append_utf8(utf8, ch);
        const std::string stored = charset::national(utf8);
        // The word where the text editor stored it: its bytes on the row,
        // no letter on either side.
        std::string codes;
        for (int c : s.row_codes(row)) codes += char(c < 0 ? '?' : c);
        std::u32string shown;
        bool found = false;
        for (size_t at = codes.find(stored); at != std::string::npos && !found;
             at = codes.find(stored, at + 1)) {
            auto letter = [&](size_t i) {
                return i < codes.size() && charset::is_national_letter(uint8_t(codes[i]));
            };
            if ((at > 0 && letter(at - 1)) || letter(at + stored.size())) continue;
            const std::u32string cells = charset::decode_utf8(s.row_text(row));
            shown = letters_only(cells.substr(at, stored.size()));
            found = true;
        }
        const std::u32string want = visual_forms(word);
        if (!found || shown != want)
            differ.push_back(code_points(word) + ": " +
                             (found ? "terminal " + code_points(shown) : std::string("not stored")) +
                             ", fribidi " + code_points(want));
        for (const std::string& k : after) s.send_key(k);
    }
    return differ;
}

std::string listed(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += "  " + l + "\n";
    return out;
}

TEST_F(DocumentFormsE2E, EachLetterTypedLastInANationalTextShowsAsFribidiShapesTheWord) {
    ASSERT_NO_FATAL_FAILURE(open_first_document("اسناد", "شماره نامه"));
    // The letter's text, the first field of its second page, on rows 5-16.
    s_->send_key("PgDn");
    ASSERT_TRUE(s_->wait_for_text(shown("متن و کلیدواژه‌ها"))) << s_->screen_dump();
    s_->settle();
    // A blank first, the cursor back before it: the word ends there.
    const auto differ = type_each_letter(*s_, 5, {" ", "Right"}, {"BS", "BS", "Del"});
    EXPECT_TRUE(differ.empty()) << listed(differ) << s_->screen_dump();
}

TEST_F(DocumentFormsE2E, EachLetterTypedLastInALatinTextShowsAsFribidiShapesTheWord) {
    ASSERT_NO_FATAL_FAILURE(open_first_document("شاهنامه", "سال نشر"));
    // The book's Latin abstract, the last of the page's fields, on rows
    // 22-23; national typing (F9) puts each word before its text.
    for (int i = 0; i < 14; ++i) s_->send_key("Tab");
    s_->send_key("F9");
    s_->settle();
    const auto differ = type_each_letter(*s_, 22, {}, {"BS", "BS"});
    EXPECT_TRUE(differ.empty()) << listed(differ) << s_->screen_dump();
}

} // namespace
