// The query history as an operator meets it: the queries of one run
// listed by F7 in the next, put back on the form and searched again; a
// damaged history file; a home the station cannot write; and the query
// tool running the station's last query. The file is read back here with
// a JSON reader, by the keys its format names.
#include "tests/screens/search_screen.h"

#include "charset/charset.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct Ran {
    int status = -1;
    std::string out, err;
};

// The query tool with the history of state (and the program's
// environment otherwise).
Ran query_tool(const fs::path& state, const std::string& args) {
    const fs::path err = state.parent_path() / "query.err";
    const std::string cmd = "XDG_STATE_HOME='" + state.string() + "' '" + QUERY_TOOL + "' " + args +
                            " 2>'" + err.string() + "'";
    Ran r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    const int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream in(err);
    std::stringstream ss;
    ss << in.rdbuf();
    r.err = ss.str();
    return r;
}

std::vector<std::string> lines_of(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

std::string hex(const std::string& bytes) {
    std::string out;
    char b[3];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out;
}

} // namespace

class HistoryE2E : public SearchE2E {
  protected:
    // Each test starts its stations itself.
    void SetUp() override { StationTest::SetUp(); }

    fs::path history() const { return root_ / "state" / "station" / "history"; }

    // F8 and no to the question: the counts stay on the screen a moment;
    // read them before the answer.
    std::vector<long> search_and_read(int rows) {
        search_until_question();
        std::vector<long> counts;
        for (int i = 0; i < rows; ++i)
            counts.push_back(number(COUNT_ROW + i, COUNT_COL, COUNT_CELLS));
        counts.push_back(number(DOCUMENTS_ROW, COUNT_COL, COUNT_CELLS));
        s_->send_key("Tab");
        s_->send_key("Enter");
        s_->settle();
        return counts;
    }
    void open_history() {
        s_->send_key("F7");
        ASSERT_TRUE(s_->wait_for_text(shown("پرسشهای پیشین"))) << s_->screen_dump();
        s_->settle();
    }
    // The two queries of the first run: کتابخانه alone, then نامه | a year
    // of form 1002 from 1371 on.
    void first_run(std::vector<long>& one, std::vector<long>& two) {
        start();
        wait_for_form();
        type_value("کتابخانه");
        one = search_and_read(1);
        s_->send_key("C-j");
        s_->settle();
        type_value("نامه");
        add_row("F6");
        set_criterion("1002", "5", "", ">=");
        s_->send_text("1371");
        s_->settle();
        two = search_and_read(2);
        EXPECT_EQ(leave(), 0);
    }
};

TEST_F(HistoryE2E, QueriesOfOneRunAreListedInTheNextPutBackOnTheFormAndSearchedAlike) {
    std::vector<long> one, two;
    ASSERT_NO_FATAL_FAILURE(first_run(one, two));
    EXPECT_EQ(one, (std::vector<long>{121, 104}));
    ASSERT_EQ(two.size(), 3u);

    // The file as its format says: newest last, rows, places and counts.
    const std::vector<std::string> lines = lines_of(history());
    ASSERT_EQ(lines.size(), 2u);
    const json a = json::parse(lines[0]), b = json::parse(lines[1]);
    EXPECT_EQ(a["query"], 1);
    EXPECT_EQ(a["documents"], 104);
    EXPECT_EQ(a["archive"], fs::canonical(station_).string());
    ASSERT_EQ(a["rows"].size(), 1u);
    // The space typed after the word is at the value's left end, one with
    // the blanks that pad it.
    EXPECT_EQ(a["rows"][0]["value"], "کتابخانه");
    EXPECT_EQ(a["rows"][0]["count"], 121);
    EXPECT_TRUE(a["rows"][0]["form"].is_null());
    EXPECT_EQ(b["query"], 2);
    ASSERT_EQ(b["rows"].size(), 2u);
    EXPECT_EQ(b["rows"][0]["connective"], "|");
    EXPECT_EQ(b["rows"][1]["form"], "1002");
    EXPECT_EQ(b["rows"][1]["field"], 5);
    EXPECT_TRUE(b["rows"][1]["subfield"].is_null());
    EXPECT_EQ(b["rows"][1]["op"], ">=");
    EXPECT_EQ(b["rows"][1]["stored"], hex(charset::national("1371")));
    EXPECT_EQ(b["rows"][0]["count"], two[0]);
    EXPECT_EQ(b["rows"][1]["count"], two[1]);
    EXPECT_EQ(b["documents"], two[2]);

    // The next run lists them newest first, with their documents, and the
    // chosen one's rows with their counts.
    start();
    wait_for_form();
    ASSERT_NO_FATAL_FAILURE(open_history());
    EXPECT_EQ(number(4, 19, 10), two[2]) << s_->screen_dump();
    EXPECT_EQ(number(5, 19, 10), 104);
    EXPECT_EQ(number(13, 2, 10), two[0]);
    EXPECT_EQ(number(14, 2, 10), two[1]);
    s_->send_key("Down");
    s_->settle();
    EXPECT_EQ(number(13, 2, 10), 121) << s_->screen_dump();
    EXPECT_EQ(number(14, 2, 10), -1) << "one row";

    // A filter keeps the queries whose values hold it: typed letters
    // match whatever form they take in the word.
    s_->send_text("کتا");
    s_->settle();
    EXPECT_EQ(number(4, 19, 10), 104) << s_->screen_dump();
    EXPECT_EQ(number(5, 19, 10), -1);
    for (int i = 0; i < 3; ++i) s_->send_key("BS");
    s_->settle();
    EXPECT_EQ(number(5, 19, 10), 104) << s_->screen_dump();

    // Enter on the newest: on the form as query 1 of this run, its places
    // as they were; F8 finds what it found then.
    s_->send_key("Home");
    s_->send_key("Enter");
    ASSERT_TRUE(wait_for_form(*s_)) << s_->screen_dump();
    EXPECT_EQ(codes(5, 78, 1), "\x81");
    EXPECT_EQ(codes(6, 78, 1), "\x81") << s_->screen_dump();
    EXPECT_EQ(codes(5, 73, 1), "|");
    EXPECT_EQ(codes(6, 22, 2), ">=");
    EXPECT_EQ(trimmed(6, 11, 3), "\x85");
    EXPECT_EQ(trimmed(6, 3, 4), "\x81\x80\x80\x82");
    EXPECT_EQ(search_and_read(2), two);
    EXPECT_EQ(leave(), 0);
    EXPECT_EQ(lines_of(history()).size(), 3u);
}

TEST_F(HistoryE2E, ADamagedFileLosesOnlyItsBadLinesWithOneNotice) {
    fs::create_directories(history().parent_path());
    const std::string value = charset::national("اسناد");
    const std::string good =
        R"({"time":"2025-01-02T10:00:00+03:30","archive":"/elsewhere","query":4,)"
        R"("documents":7,"rows":[{"stored":")" +
        hex(value) + R"(","count":9}]})";
    {
        std::ofstream out(history());
        out << good << "\n"
            << "garbage, not a query\n"
            << R"({"time":"2025-01-02T11:00:00+03:30","archive":"/elsewhere","query":5,"documents":1,"rows":[]})"
            << "\n"
            << good << "\n"
            << R"({"time":"2025-01-03T09:00:00+03:30","archive":"/else)"; // cut short
    }
    start();
    ASSERT_TRUE(s_->wait_for_text(shown("۳ سطر خراب پیشینه پرسشها کنار گذاشته شد"), 20000))
        << s_->screen_dump();
    s_->send_key("Esc");
    wait_for_form();
    ASSERT_NO_FATAL_FAILURE(open_history());
    EXPECT_EQ(s_->row_text(2).substr(2, 3), "2/2") << s_->screen_dump();
    EXPECT_EQ(number(4, 19, 10), 7);
    s_->send_key("Esc");
    ASSERT_TRUE(wait_for_form(*s_));
    type_value("کتابخانه");
    search_and_read(1);
    ASSERT_TRUE(wait_for_form(*s_));
    EXPECT_EQ(s_->screen_dump().find(shown("سطر خراب پیشینه")), std::string::npos) << "told once";
    EXPECT_EQ(leave(), 0);
    const std::vector<std::string> lines = lines_of(history());
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string& l : lines)
        EXPECT_FALSE(json::parse(l, nullptr, false).is_discarded()) << l;
    EXPECT_EQ(json::parse(lines[0])["documents"], 7);
    EXPECT_EQ(json::parse(lines[1])["documents"], 7);
    EXPECT_EQ(json::parse(lines[2])["documents"], 104);
}

TEST_F(HistoryE2E, AHomeThatCannotBeWrittenRunsWithoutHistory) {
    // An ordinary user, whose home is not theirs to write.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    const fs::path home = root_ / "home";
    fs::create_directories(home);
    if (::geteuid() == 0)
        uid_ = gid_ = 65534;
    else
        fs::permissions(home, fs::perms::owner_read | fs::perms::owner_exec);
    start({{"HOME", home.string()}, {"XDG_STATE_HOME", ""}});
    ASSERT_TRUE(s_->wait_for_text(
        shown("پیشینه پرسشها نگه داشته نمی‌شود:"), 20000))
        << s_->screen_dump();
    s_->send_key("Esc");
    wait_for_form();
    type_value("کتابخانه");
    EXPECT_EQ(search_and_read(1), (std::vector<long>{121, 104}));
    ASSERT_TRUE(wait_for_form(*s_));
    EXPECT_EQ(s_->screen_dump().find(shown("پیشینه پرسشها نگه")), std::string::npos) << "told once";
    // F7 says again why there is no history, the reason with it.
    s_->send_key("F7");
    ASSERT_TRUE(s_->wait_for_text("Permission denied", 20000)) << s_->screen_dump();
    EXPECT_NE(s_->screen_dump().find(shown("پیشینه پرسشها نگه داشته نمی‌شود:")), std::string::npos)
        << s_->screen_dump();
    s_->send_key("Esc");
    ASSERT_TRUE(wait_for_form(*s_));
    EXPECT_EQ(leave(), 0);
    EXPECT_TRUE(fs::is_empty(home));
    fs::permissions(home, fs::perms::owner_all);
}

TEST_F(HistoryE2E, TheQueryToolRunsTheStationsLastQuery) {
    start();
    wait_for_form();
    type_value("اسناد");
    add_row("F5");
    type_value("مخزن");
    search_and_read(2);
    // The station's answers as its work file holds them: 9-byte entries,
    // the document number at byte 4, little-endian.
    std::vector<long> station_docs;
    {
        std::ifstream in(work_dir() / "$$$Ansrs", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        ASSERT_EQ(bytes.size(), 92u * 9) << "اسناد & مخزن: 92 entries";
        for (size_t i = 0; i + 9 <= bytes.size(); i += 9) {
            const auto* e = reinterpret_cast<const unsigned char*>(bytes.data() + i);
            const long doc = long(e[4]) | long(e[5]) << 8 | long(e[6]) << 16 | long(e[7]) << 24;
            if (station_docs.empty() || station_docs.back() != doc) station_docs.push_back(doc);
        }
    }
    // A reference row's query cannot be run from the history.
    s_->send_key("C-j");
    s_->settle();
    s_->send_text("@1@");
    add_row("F5");
    type_value("انتقال");
    search_and_read(2);
    EXPECT_EQ(leave(), 0);

    const fs::path state = root_ / "state";
    const Ran refused = query_tool(state, "--history 1");
    EXPECT_EQ(refused.status, 2) << refused.err;
    EXPECT_NE(refused.err.find("answers of query 1 of that run"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.out, "");

    const Ran r = query_tool(state, "--history 2 --format jsonl");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<long> tool_docs;
    std::istringstream out(r.out);
    for (std::string l; std::getline(out, l);)
        tool_docs.push_back(json::parse(l)["document"].get<long>());
    EXPECT_EQ(tool_docs, station_docs);
    EXPECT_EQ(tool_docs.size(), 23u) << "the 23 documents of اسناد & مخزن";

    // Another archive directory given takes the place of the one recorded.
    const Ran elsewhere =
        query_tool(state, "--history 2 --format jsonl " + (root_ / "none").string());
    EXPECT_EQ(elsewhere.status, 4) << elsewhere.err;
    const Ran too_far = query_tool(state, "--history 3");
    EXPECT_EQ(too_far.status, 2);
    EXPECT_NE(too_far.err.find("holds 2 queries"), std::string::npos) << too_far.err;
}
