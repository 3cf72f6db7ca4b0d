// The count while typing as an operator meets it on the demo archive: a
// pause in a value shows the row's documents (and its query's so far) dim
// on the form's status line, the same as F8 then finds; no count before
// the pause, none with STATION_LIVE_COUNT=0, and Esc and F8 as ever.
// The expected documents are counted by a reader of data/demo/documents.txt
// written here: a document counts when one of its values (of the form and
// field, when given) holds the word.
#include "tests/screens/search_screen.h"

#include "charset/charset.h"

#include <chrono>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

namespace {

constexpr int STATUS_ROW = 20;
constexpr int FIRST_ROW = 5;

// Documents of the demo sources whose value holds word; form and field
// (0: any) restrict the values looked at.
long demo_documents(const std::string& word, int form = 0, int field = 0) {
    std::ifstream in(std::string(DEMO_SOURCES) + "/documents.txt");
    const std::regex head(R"(^document (\d+) form (\d+))");
    const std::regex value(R"(^\s+(\d+)(?:\.\d+)?(?:\[\d+\])?\s+"(.*)\"\s*$)");
    const std::regex more(R"(^\s+"(.*)\"\s*$)");
    std::set<long> found;
    long doc = -1;
    int doc_form = 0, last_field = 0;
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        std::string text;
        if (std::regex_search(line, m, head)) {
            doc = std::stol(m[1]);
            doc_form = std::stoi(m[2]);
            continue;
        }
        if (std::regex_match(line, m, value)) {
            last_field = std::stoi(m[1]);
            text = m[2];
        } else if (std::regex_match(line, m, more)) {
            text = m[1];
        } else {
            continue;
        }
        if (form != 0 && doc_form != form) continue;
        if (field != 0 && last_field != field) continue;
        if (text.find(word) != std::string::npos) found.insert(doc);
    }
    return long(found.size());
}

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

class LiveCountE2E : public SearchE2E {
protected:
    // The numbers of the status line from the right: the row's documents,
    // then the query's so far; empty when it shows none.
    std::vector<long> status() const {
        const std::vector<int> cells = s_->row_codes(STATUS_ROW);
        std::vector<long> numbers;
        for (int c = int(cells.size()) - 1; c >= 0; --c) {
            if (cells[size_t(c)] < 0x80 || cells[size_t(c)] > 0x89) continue;
            int from = c;
            while (from > 0 && cells[size_t(from - 1)] >= 0x80 && cells[size_t(from - 1)] <= 0x89) --from;
            numbers.push_back(number(STATUS_ROW, from, c - from + 1));
            c = from;
        }
        return numbers;
    }
    // Waits until the status line shows a count; its numbers.
    std::vector<long> wait_for_status(int timeout_ms = 5000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < end) {
            s_->settle(20, 100);
            if (!status().empty()) return status();
        }
        return {};
    }
    // The letters one at a time, each followed by a pause long enough for
    // its count.
    void type_slowly(const std::string& utf8) {
        for (size_t i = 0; i < utf8.size();) {
            const size_t n = (utf8[i] & 0x80) == 0 ? 1 : (utf8[i] & 0xE0) == 0xC0 ? 2 : 3;
            s_->send_text(utf8.substr(i, n));
            i += n;
            pause_ms(250);
        }
    }
    // Where the status line's count is drawn, and its colour.
    uint8_t status_attribute() const {
        const std::vector<int> cells = s_->row_codes(STATUS_ROW);
        for (int c = 79; c >= 0; --c)
            if (cells[size_t(c)] >= 0x80 && cells[size_t(c)] <= 0x89) return s_->attribute(STATUS_ROW, c);
        return 0;
    }
    long f8_documents() {
        search_until_question();
        return number(DOCUMENTS_ROW, COUNT_COL, COUNT_CELLS);
    }
    void answer_no_and_back() {
        s_->send_key("Tab");
        s_->send_key("Enter");
        s_->settle();
    }
};

// A row typed slowly: after the pause its documents show, dim, and F8
// finds as many.
struct TypedRow {
    const char* name;
    const char* word;
    const char* form; // "" for none, and then no field
    const char* field;
    int form_code, field_number;
};

void PrintTo(const TypedRow& r, std::ostream* os) { *os << r.name; }

class LiveCountRows : public LiveCountE2E, public ::testing::WithParamInterface<TypedRow> {};

TEST_P(LiveCountRows, ThePauseShowsTheRowsDocumentsAsF8FindsThem) {
    const TypedRow& r = GetParam();
    if (*r.form != '\0') set_criterion(r.form, r.field, "", "");
    type_slowly(r.word);
    const long expected = demo_documents(r.word, r.form_code, r.field_number);
    ASSERT_GT(expected, 0);
    const std::vector<long> shown = wait_for_status();
    ASSERT_EQ(shown.size(), 1u) << s_->screen_dump();
    EXPECT_EQ(shown[0], expected) << s_->screen_dump();
    // Dim: dark grey letters.
    EXPECT_EQ(status_attribute() & 0x0F, 8);
    EXPECT_EQ(f8_documents(), expected) << s_->screen_dump();
}

// clang-format off
const TypedRow TYPED_ROWS[] = {
    {"AWord",              "اسناد",    "",     "",   0,    0},
    {"AWordOfOneField",    "اسناد",    "1001", "5",  1001, 5},
    {"AWordOfAnotherForm", "کتابخانه", "1002", "12", 1002, 12},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Demo, LiveCountRows, ::testing::ValuesIn(TYPED_ROWS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LiveCountE2E, TheQuerySoFarIsCountedBesideTheRow) {
    type_slowly("اسناد");
    ASSERT_FALSE(wait_for_status().empty());
    add_row("F5");
    EXPECT_TRUE(status().empty()) << "a new row starts without a count\n" << s_->screen_dump();
    type_slowly("مخزن");
    const std::vector<long> shown = wait_for_status();
    ASSERT_EQ(shown.size(), 2u) << s_->screen_dump();
    EXPECT_EQ(shown[0], demo_documents("مخزن"));
    EXPECT_EQ(shown[1], 23) << "the documents of both rows";
    EXPECT_EQ(f8_documents(), 23);
}

TEST_F(LiveCountE2E, AReferenceRowShowsTheDocumentsOfItsStoredAnswers) {
    type_value("اسناد");
    add_row("F5");
    type_value("مخزن");
    EXPECT_EQ(f8_documents(), 23);
    answer_no_and_back();
    s_->send_key("C-j"); // query 2
    s_->settle();
    type_slowly("@1@");
    const std::vector<long> shown = wait_for_status();
    ASSERT_EQ(shown.size(), 1u) << s_->screen_dump();
    EXPECT_EQ(shown[0], 23) << s_->screen_dump();
    EXPECT_EQ(f8_documents(), 23);
}

TEST_F(LiveCountE2E, EscAndF8RightAfterTheLastKeyActAsWithoutTheCount) {
    // Esc while the count is pending or running: the question, and No
    // leaves the word as it was.
    s_->send_text("اسناد");
    s_->send_key("Esc");
    ASSERT_TRUE(s_->wait_for_text(shown("از برنامه خارج می‌شوید؟"))) << s_->screen_dump();
    s_->send_key("Enter"); // the default: no
    s_->settle();
    EXPECT_EQ(trimmed(FIRST_ROW, 26, 46), charset::national("اسناد")) << s_->screen_dump();
    EXPECT_TRUE(status().empty()) << s_->screen_dump();
    // F8 at once: the row's hits and documents as ever, and back on the
    // form no provisional count is left.
    s_->send_text(" ");
    s_->send_key("F8");
    ASSERT_TRUE(s_->wait_for_text(statistics_question(), 10000)) << s_->screen_dump();
    s_->settle();
    EXPECT_EQ(number(COUNT_ROW, COUNT_COL, COUNT_CELLS), 207) << s_->screen_dump();
    EXPECT_EQ(number(DOCUMENTS_ROW, COUNT_COL, COUNT_CELLS), 109);
    answer_no_and_back();
    s_->settle(600);
    EXPECT_TRUE(status().empty()) << s_->screen_dump();
    EXPECT_EQ(answer_file_size(), 207 * 9) << "the count stored nothing";
}

class LiveCountPaced : public StationTest {};

TEST_F(LiveCountPaced, KeysFasterThanThePauseShowNoCountUntilItPasses) {
    start({{"STATION_LIVE_COUNT", "1000"}});
    wait_for_form();
    const std::string word = "کتابخانه";
    for (size_t i = 0; i < word.size(); i += 2) {
        s_->send_text(word.substr(i, 2));
        s_->settle(20, 200);
        EXPECT_EQ(codes(STATUS_ROW, 0, 80), std::string(80, ' ')) << "after letter " << i / 2;
        pause_ms(150);
    }
    s_->settle(20, 400);
    EXPECT_EQ(codes(STATUS_ROW, 0, 80), std::string(80, ' ')) << "before the pause has passed";
    bool shown = false;
    for (int i = 0; i < 50 && !shown; ++i) {
        s_->settle(20, 100);
        shown = codes(STATUS_ROW, 0, 80) != std::string(80, ' ');
    }
    EXPECT_TRUE(shown) << s_->screen_dump();
    EXPECT_NE(codes(STATUS_ROW, 0, 80).find(charset::national("شمار موقت سطر:")), std::string::npos);
}

TEST_F(LiveCountPaced, ZeroTurnsItOff) {
    start({{"STATION_LIVE_COUNT", "0"}});
    wait_for_form();
    s_->send_text("اسناد");
    pause_ms(800);
    s_->settle();
    EXPECT_EQ(codes(STATUS_ROW, 0, 80), std::string(80, ' ')) << s_->screen_dump();
}

} // namespace
