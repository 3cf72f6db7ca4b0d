// The searches of the end-to-end screen tests: criteria typed, F8, and
// the row counts and statistics read back.
#include "tests/screens/search_screen.h"

#include "charset/charset.h"

#include <filesystem>
#include <fstream>
#include <regex>

namespace fs = std::filesystem;

const std::map<std::string, std::string>& demo_names() {
    static const std::map<std::string, std::string> names = [] {
        std::map<std::string, std::string> m;
        std::ifstream in(std::string(DEMO_SOURCES) + "/forms.txt");
        const std::regex form(R"(^form (\d+) title="([^"]*)\")");
        const std::regex field(R"(^\s+field (\d+(?:\.\d+)?) .*label="([^"]*)\")");
        std::string code, line;
        std::smatch m1;
        while (std::getline(in, line)) {
            if (std::regex_search(line, m1, form)) {
                code = m1[1];
                m[code] = charset::national(m1[2].str());
            } else if (std::regex_search(line, m1, field)) {
                m[code + " " + m1[1].str()] = charset::national(m1[2].str());
            }
        }
        return m;
    }();
    return names;
}

std::string statistics_question() { return charset::shown_utf8(charset::national("آمار پاسخها نشان داده شود؟")); }
std::string statistics_title() { return charset::shown_utf8(charset::national("آمار پاسخ پرسش")); }

void SearchE2E::SetUp() {
    StationTest::SetUp();
    ASSERT_FALSE(demo_names().empty()) << "no names read from " << DEMO_SOURCES;
    start();
    wait_for_form();
}

void SearchE2E::type_value(const char* utf8) {
    s_->send_text(utf8);
    s_->send_text(" ");
    s_->settle();
}

void SearchE2E::add_row(const char* connective_key) {
    s_->send_key(connective_key);
    s_->send_key("C-j");
    s_->settle();
}

void SearchE2E::set_criterion(const char* form, const char* field, const char* subfield, const char* op) {
    s_->send_key("A-o");
    s_->settle();
    s_->send_text(form); // four digits fill the code and move on
    s_->send_text(field);
    s_->send_key("Tab");
    s_->send_text(subfield);
    s_->send_key("Tab");
    s_->send_text(op);
    s_->send_key("Enter");
    s_->settle();
}

void SearchE2E::search_until_question() {
    s_->send_key("F8");
    ASSERT_TRUE(s_->wait_for_text(statistics_question(), 10000)) << s_->screen_dump();
    s_->settle();
}

void SearchE2E::show_statistics() {
    s_->send_key("Enter"); // the default answer: yes
    wait_for_statistics();
}

void SearchE2E::wait_for_statistics() {
    ASSERT_TRUE(s_->wait_for_text(statistics_title(), 10000)) << s_->screen_dump();
    s_->settle();
}

long SearchE2E::number(int row, int col, int n) const {
    long value = 0;
    bool digit = false;
    for (unsigned char c : codes(row, col, n)) {
        if (c >= 0x80 && c <= 0x89) {
            value = value * 10 + (c - 0x80);
            digit = true;
        } else if (c != ' ' && c != 0) {
            return -1;
        }
    }
    return digit ? value : -1;
}

namespace {
std::string trim(std::string s) {
    auto blank = [](char c) { return c == ' ' || c == 0; };
    while (!s.empty() && blank(s.back())) s.pop_back();
    size_t i = 0;
    while (i < s.size() && blank(s[i])) ++i;
    return s.substr(i);
}
// What n right-aligned cells show of a name: its last n characters.
std::string last(const std::string& name, size_t n) { return trim(name.size() > n ? name.substr(name.size() - n) : name); }
} // namespace

std::string SearchE2E::trimmed(int row, int col, int n) const { return trim(codes(row, col, n)); }

void SearchE2E::expect_statistics_page(const std::vector<StatLine>& lines) const {
    const auto& names = demo_names();
    auto name = [&](const std::string& key) {
        auto it = names.find(key);
        EXPECT_NE(it, names.end()) << key;
        return it == names.end() ? std::string() : it->second;
    };
    for (int i = 0; i < STAT_LINES; ++i) {
        const int row = STAT_ROW + i;
        if (size_t(i) >= lines.size()) {
            EXPECT_EQ(trimmed(row, 16, 62), "") << "line " << i << "\n" << s_->screen_dump();
            continue;
        }
        const StatLine& l = lines[size_t(i)];
        const StatLine* before = i == 0 ? nullptr : &lines[size_t(i) - 1];
        const std::string form = std::to_string(l.form);
        const std::string field = form + " " + std::to_string(l.field);
        EXPECT_EQ(number(row, 72, 6), l.count) << "line " << i << "\n" << s_->screen_dump();
        bool new_form = before == nullptr || before->form != l.form;
        EXPECT_EQ(trimmed(row, 47, 24), new_form ? last(name(form), 24) : "") << "form name, line " << i;
        bool new_field = new_form || before->field != l.field;
        EXPECT_EQ(trimmed(row, 31, 15), new_field ? last(name(field), 15) : "") << "field name, line " << i;
        EXPECT_EQ(trimmed(row, 16, 14),
                  l.subfield != 0 ? last(name(field + "." + std::to_string(l.subfield)), 14) : "")
            << "subfield name, line " << i;
    }
}

long SearchE2E::answer_file_size() const {
    std::error_code ec;
    auto n = fs::file_size(work_dir() / "$$$Ansrs", ec);
    return ec ? -1 : long(n);
}
