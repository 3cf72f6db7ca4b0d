// The query history file: its lines against a JSON reader written from the
// format, the lines refused, the last 1,000 kept, writers at once, and a
// directory that cannot be made.
#include "answers/query_history.h"

#include "charset/charset.h"
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A row as the query form holds it after the criterion box: form packed,
// field and subfield in national digits, blanks where nothing is set.
HistoryRow form_row(const char* utf8, const char* form, const char* field, const char* subfield,
                    const char* op, char connective, int64_t count) {
    HistoryRow r;
    // Whole rows are compared after a round trip, so bytes that no place below sets must have a
    // known value, zero.
    std::memset(r.row, 0, QUERY_ROW_BYTES);
    std::memset(r.row + QR_VALUE, ' ', QR_VALUE_LEN);
    const std::string v = charset::national(utf8);
    // Right-aligned: the value ends at the last byte of its place. It must fit in QR_VALUE_LEN
    // bytes, or the copy would start before the place.
    std::memcpy(r.row + QR_VALUE + QR_VALUE_LEN - v.size(), v.data(), v.size());
    if (form != nullptr) {
        // Two decimal digits go into each byte, so "1002" becomes 0x10 0x02. The form must have
        // four digits; without one both bytes stay zero.
        r.row[QR_FORM] = uint8_t((form[0] - '0') << 4 | (form[1] - '0'));
        r.row[QR_FORM + 1] = uint8_t((form[2] - '0') << 4 | (form[3] - '0'));
    }
    // Writes a number of at most three digits right-aligned in three bytes: "12" becomes a blank,
    // 0x81, 0x82. A null pointer leaves three blanks, which stand for a place not set.
    auto digits = [](uint8_t* at, const char* n) {
        std::memset(at, ' ', 3);
        if (n == nullptr) return;
        const size_t len = std::strlen(n);
        for (size_t i = 0; i < len; ++i) at[3 - len + i] = uint8_t(0x80 + (n[i] - '0'));
    };
    digits(r.row + QR_FIELD, field);
    digits(r.row + QR_SUBFIELD, subfield);
    r.row[QR_OPERATOR] = r.row[QR_OPERATOR + 1] = ' ';
    // Right-aligned in two: "=" goes into the second byte after a blank, and ">=" fills both.
    if (op != nullptr) std::memcpy(r.row + QR_OPERATOR + 2 - std::strlen(op), op, std::strlen(op));
    r.row[QR_CONNECTIVE] = uint8_t(connective);
    r.count = count;
    return r;
}

// The time and archive are constants, so a test can compare the written line with known text.
// Tests tell entries apart by query and documents.
HistoryEntry entry(int query, int64_t documents, std::vector<HistoryRow> rows) {
    HistoryEntry e;
    e.time = "2025-06-01T14:22:05+03:30";
    e.archive = "/srv/archive";
    e.query = query;
    e.documents = documents;
    e.rows = std::move(rows);
    return e;
}

// Gives each test a temporary directory of its own, removed with all it holds. The history path
// lies two directories below it, and neither exists at the start: a test either makes them itself
// or leaves that to the code under test.
class HistoryDir : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's in place, so it needs a writable string, and
        // dir_ can be taken from it only after the call.
        std::string pattern = (fs::temp_directory_path() / "history-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        path_ = (dir_ / "state" / "station" / "history").string();
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Reads the file without the history reader, so a test sees what is really on disk, blank and
    // damaged lines included. A missing file gives no lines.
    std::vector<std::string> lines() const {
        std::ifstream in(path_);
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    fs::path dir_;
    std::string path_;
};

} // namespace

TEST(HistoryLine, EveryPlaceOfARowIsWrittenAsTheFormatNamesIt) {
    // The three rows are a bare value, a row with all its places set, and a quoted number that
    // refers to an earlier query. The last has a blank connective, as nothing follows it.
    const HistoryEntry e =
        entry(3, 12,
              {form_row("کتابخانه", nullptr, nullptr, nullptr, nullptr, '&', 121),
               form_row("1371", "1002", "5", "12", ">=", '|', 40),
               form_row("\"1\"", nullptr, nullptr, nullptr, nullptr, ' ', 92)});
    const json j = json::parse(history_line(e));
    EXPECT_EQ(j["time"], "2025-06-01T14:22:05+03:30");
    EXPECT_EQ(j["archive"], "/srv/archive");
    EXPECT_EQ(j["query"], 3);
    EXPECT_EQ(j["documents"], 12);
    ASSERT_EQ(j["rows"].size(), 3u);
    const json& a = j["rows"][0];
    EXPECT_EQ(a["value"], "کتابخانه");
    // ک ت ا ب خ ا ن ه stored right to left in their joined forms.
    EXPECT_EQ(a["stored"].get<std::string>().size(), 16u);
    EXPECT_TRUE(a["form"].is_null() && a["field"].is_null() && a["subfield"].is_null() &&
                a["op"].is_null());
    EXPECT_EQ(a["connective"], "&");
    EXPECT_EQ(a["count"], 121);
    EXPECT_FALSE(a.contains("reference"));
    const json& b = j["rows"][1];
    // Typed as 1371 in ASCII digits, the value was converted when the row was made, so it reads
    // back in national digits and its stored bytes are 81 83 87 81.
    EXPECT_EQ(b["value"], "۱۳۷۱");
    EXPECT_EQ(b["stored"], "81838781");
    EXPECT_EQ(b["form"], "1002");
    EXPECT_EQ(b["field"], 5);
    EXPECT_EQ(b["subfield"], 12);
    EXPECT_EQ(b["op"], ">=");
    EXPECT_EQ(b["connective"], "|");
    const json& c = j["rows"][2];
    EXPECT_TRUE(c["connective"].is_null());
    EXPECT_EQ(c["reference"], 1);

    // Read back, each row is the form's row again.
    HistoryEntry back;
    std::string why;
    ASSERT_TRUE(parse_history_line(history_line(e), back, why)) << why;
    ASSERT_EQ(back.rows.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // The whole row is compared, so blanks, alignment and the bytes the line does not name
        // must come back too.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.rows[i].row), QUERY_ROW_BYTES),
                  std::string(reinterpret_cast<const char*>(e.rows[i].row), QUERY_ROW_BYTES))
            << "row " << i;
        EXPECT_EQ(back.rows[i].count, e.rows[i].count);
    }
    EXPECT_EQ(history_reference(back.rows[2]), 1);
    // Zero means that the row refers to no earlier query.
    EXPECT_EQ(history_reference(back.rows[0]), 0);
}

TEST(HistoryLine, LinesThatAreNoQueryAreRefused) {
    // head stops where the array of rows begins, and row leaves its object open so that a case can
    // add members before closing it. Several cases sit just past a limit: field 240 where 239 is
    // accepted, 162 hex digits for 81 bytes where a value holds 80, and eleven rows where a query
    // has at most ten.
    const std::string head = R"({"time":"t","archive":"/a","query":1,"documents":2,"rows":)";
    const std::string row = R"({"stored":"a0","count":1)";
    // clang-format off
    const struct { std::string line; bool good; } cases[] = {
        {head + "[" + row + "}]}",                                   true},
        {head + "[" + row + R"(,"form":null,"later":[1,2]}],"new":3})", true},  // unknown keys
        {head + "[" + row + R"(,"form":"1002","field":239,"subfield":0,"op":"=","connective":"|"}]})", true},
        {"",                                                         false},
        {"garbage",                                                  false},
        {"[1,2]",                                                    false},
        {head + "[]}",                                               false},  // no rows
        {head + "[" + row + "}",                                     false},  // cut short
        {head + "[" + R"({"count":1})" + "]}",                       false},  // no stored value
        {head + "[" + R"({"stored":"a","count":1})" + "]}",          false},  // odd hex
        {head + "[" + R"({"stored":"zz","count":1})" + "]}",         false},
        {head + "[" + R"({"stored":")" + std::string(162, 'a') + R"(","count":1})" + "]}", false},
        {head + "[" + row + R"(,"form":"10a2"}]})",                  false},
        {head + "[" + row + R"(,"field":240}]})",                    false},
        {head + "[" + row + R"(,"op":"=="}]})",                      false},
        {head + "[" + row + R"(,"connective":"+"}]})",               false},
        {head + "[" + R"({"stored":"a0","count":-1})" + "]}",        false},
        {R"({"time":"t","archive":"/a","query":0,"documents":2,"rows":[)" + row + "}]}", false},
        {head + "[" + std::string(10, ' ') + row + "}," + row + "}," + row + "}," + row + "}," + row +
             "}," + row + "}," + row + "}," + row + "}," + row + "}," + row + "}," + row + "}]}",
                                                                     false},  // eleven rows
    };
    // clang-format on
    for (const auto& c : cases) {
        HistoryEntry e;
        std::string why;
        EXPECT_EQ(parse_history_line(c.line, e, why), c.good) << c.line;
        // A refused line must also say why.
        if (!c.good) {
            EXPECT_FALSE(why.empty()) << c.line;
        }
    }
}

TEST_F(HistoryDir, TheThousandAndFirstQueryPushesOutTheOldest) {
    fs::create_directories(fs::path(path_).parent_path());
    {
        // The block closes the stream, so all the lines are in the file before add_to_history
        // reads it. The documents number, 1 to 1000, tells which line is which.
        std::ofstream out(path_);
        for (int i = 1; i <= 1000; ++i)
            out << R"({"time":"t","archive":"/a","query":1,"documents":)" << i
                << R"(,"rows":[{"stored":"a0","count":1}]})"
                << "\n";
    }
    std::string why;
    ASSERT_TRUE(add_to_history(
        path_, entry(1, 1001, {form_row("سند", nullptr, nullptr, nullptr, nullptr, ' ', 5)}), why))
        << why;
    const std::vector<std::string> l = lines();
    ASSERT_EQ(l.size(), 1000u);
    EXPECT_EQ(json::parse(l.front())["documents"], 2);
    EXPECT_EQ(json::parse(l[998])["documents"], 1000);
    EXPECT_EQ(json::parse(l.back())["documents"], 1001);
    const HistoryFile f = read_history(path_);
    EXPECT_EQ(f.entries.size(), 1000u);
    EXPECT_EQ(f.bad_lines, 0);
}

TEST_F(HistoryDir, DamagedLinesAreCountedAndDroppedByTheNextWrite) {
    fs::create_directories(fs::path(path_).parent_path());
    const std::string good =
        R"({"time":"t","archive":"/a","query":1,"documents":7,"rows":[{"stored":"a0","count":1}]})";
    {
        std::ofstream out(path_);
        // A good line, garbage, a blank line, a good line, and the start of one cut off with no
        // newline: two entries and two damaged lines.
        out << good << "\n\x01\x02garbage\n\n" << good << "\n" << good.substr(0, 30);
    }
    HistoryFile f = read_history(path_);
    EXPECT_EQ(f.entries.size(), 2u);
    EXPECT_EQ(f.bad_lines, 2) << "a blank line is no damage";
    std::string why;
    // Starts at -1, so a count that was never written cannot pass for a result.
    int bad = -1;
    ASSERT_TRUE(add_to_history(
        path_, entry(2, 3, {form_row("سند", nullptr, nullptr, nullptr, nullptr, ' ', 5)}), why,
        &bad));
    EXPECT_EQ(bad, 2);
    f = read_history(path_);
    // The two good entries and the new one. The cut-off line had no newline, so a plain append
    // would have run the new entry into it.
    EXPECT_EQ(f.entries.size(), 3u);
    EXPECT_EQ(f.bad_lines, 0);
    // Counted in the file itself, which shows that the blank and damaged lines are gone from disk
    // and not merely skipped in reading.
    EXPECT_EQ(lines().size(), 3u);
}

TEST_F(HistoryDir, WritersAtOnceLoseNeithersQueries) {
    constexpr int WRITERS = 3, EACH = 25;
    std::vector<pid_t> children;
    for (int w = 0; w < WRITERS; ++w) {
        // Separate processes are used, so the writers share nothing but the files. The directory
        // does not exist yet, so they may also meet while making it.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // A child reports through its exit status, since a failed expectation would be
            // recorded only in its own memory. It leaves by _exit so that it never returns into
            // the test runner, where it would go on to remove the directory the others are using.
            for (int i = 0; i < EACH; ++i) {
                std::string why;
                const HistoryEntry e =
                    entry(w + 1, i, {form_row("سند", nullptr, nullptr, nullptr, nullptr, ' ', i)});
                if (!add_to_history(path_, e, why)) ::_exit(1);
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    // Every child is waited for before the file is read, or the count could be taken while lines
    // are still being added.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::vector<std::string> l = lines();
    ASSERT_EQ(l.size(), size_t(WRITERS * EACH));
    // Each writer's queries all there, in the order it wrote them.
    std::vector<int> next(WRITERS, 0);
    for (const std::string& line : l) {
        const json j = json::parse(line);
        // The query number is the writer's index plus one, because a line with query 0 is refused.
        // The range is checked before it is used as an index.
        const int w = j["query"].get<int>() - 1;
        ASSERT_GE(w, 0);
        ASSERT_LT(w, WRITERS);
        // Lines of different writers may mix freely, but each writer's documents must run 0, 1, 2
        // and so on, so a lost, doubled or reordered line fails.
        EXPECT_EQ(j["documents"], next[size_t(w)]++);
    }
    for (int n : next) EXPECT_EQ(n, EACH);
    // Nothing left beside it but the lock.
    std::vector<std::string> names;
    for (const auto& f : fs::directory_iterator(fs::path(path_).parent_path()))
        names.push_back(f.path().filename().string());
    // A directory is listed in no set order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"history", "history.lock"}));
}

TEST_F(HistoryDir, ADirectoryThatCannotBeMadeIsRefusedWithItsReason) {
    // A plain file takes the name of the first directory needed. The temporary stream closes at
    // the end of the statement, so the file is there for the calls below.
    std::ofstream(dir_ / "state") << "a file where the directory would be";
    std::string why;
    EXPECT_FALSE(prepare_history_dir(path_, why));
    EXPECT_NE(why.find("not a directory"), std::string::npos) << why;
    // Adding an entry meets the same obstacle and must return false too.
    EXPECT_FALSE(add_to_history(
        path_, entry(1, 1, {form_row("سند", nullptr, nullptr, nullptr, nullptr, ' ', 1)}), why));
    // An empty path is what history_file_path gives when neither variable is set to anything, and
    // it is refused as well.
    EXPECT_FALSE(prepare_history_dir("", why));
}

TEST(HistoryPath, StateHomeThenHome) {
    const char* state = platform::env_get("XDG_STATE_HOME");
    const char* home = platform::env_get("HOME");
    // Copied into strings before the loop changes the variables, since a pointer into the
    // environment need not stay good after that.
    const std::string saved_state = state ? state : "", saved_home = home ? home : "";
    // clang-format off
    const struct { const char* state; const char* home; const char* path; } cases[] = {
        {"/st",      "/home/op", "/st/station/history"},
        {"relative", "/home/op", "/home/op/.local/state/station/history"},
        {"",         "/home/op", "/home/op/.local/state/station/history"},
        {"",         "",         ""},
    };
    // clang-format on
    for (const auto& c : cases) {
        // Only an absolute XDG_STATE_HOME counts: a relative or empty one gives way to
        // .local/state under HOME. With both empty the path is empty.
        platform::env_set("XDG_STATE_HOME", c.state);
        platform::env_set("HOME", c.home);
        EXPECT_EQ(history_file_path(), c.path) << c.state << " " << c.home;
    }
    platform::env_set("XDG_STATE_HOME", saved_state);
    platform::env_set("HOME", saved_home);
}
