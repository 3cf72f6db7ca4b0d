// The export of the summary as an operator uses it on the demo archive, in
// the real station: each format written to the directory the station was
// started in and checked against the demo sources, the summary's lines in
// the CSV's rows, an existing file replaced only after a yes, a file that
// cannot be written reported with nothing left behind; and the query tool
// giving the same documents and the same CSV for five kinds of query.
#include "tests/screens/search_screen.h"
#include "tests/tools/query/program_run.h"

#include "charset/charset.h"

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

constexpr int FIRST_LINE = 7;
constexpr int NUMBER_COL = 74; // the letters' number column, 6 cells
enum Choice { CSV = 0, TEXT = 1, JSONL = 2 };

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The CSV's records, split at CR LF; fields split at commas (the demo's
// summary values hold no comma, quote or line break).
std::vector<std::vector<std::string>> csv_records(const std::string& text) {
    std::vector<std::vector<std::string>> out;
    size_t from = 0;
    while (from < text.size()) {
        const size_t end = text.find("\r\n", from);
        const std::string line = text.substr(from, end - from);
        std::vector<std::string> fields(1);
        for (char c : line) {
            if (c == ',')
                fields.emplace_back();
            else
                fields.back() += c;
        }
        out.push_back(fields);
        if (end == std::string::npos) break;
        from = end + 2;
    }
    return out;
}

class ExportE2E : public SearchE2E {
  protected:
    // From the statistics, the summary of the form of line k.
    void open_summary(int k) {
        for (int i = 0; i < k; ++i)
            s_->send_key("Down");
        s_->send_key("Enter");
        ASSERT_TRUE(s_->wait_for_text(shown("نمایش سند"))) << s_->screen_dump();
        s_->settle();
    }
    // F2 and the format; the name box is up.
    void start_export(Choice format) {
        s_->send_key("F2");
        ASSERT_TRUE(s_->wait_for_text(shown("قالب پرونده را برگزینید"))) << s_->screen_dump();
        for (int i = 0; i < format; ++i)
            s_->send_key("Tab");
        s_->send_key("Enter");
        ASSERT_TRUE(s_->wait_for_text(shown("نام پرونده"))) << s_->screen_dump();
        s_->settle();
    }
    // Enter on the name box: the box saying what was written; closed.
    void finish_export(long documents) {
        s_->send_key("Enter");
        const std::string said =
            shown((std::to_string(documents) + " سند در پرونده نوشته شد").c_str());
        ASSERT_TRUE(s_->wait_for_text(said, 10000)) << s_->screen_dump();
        s_->send_key("Esc");
        s_->settle();
    }
    // The rest of the name field cleared from the cursor and text typed.
    void type_name(const std::string& name) {
        s_->send_text(name);
        for (int i = 0; i < 30; ++i)
            s_->send_key("Del");
        s_->settle();
    }
    fs::path exported(int query, const char* form, const char* extension) const {
        return elsewhere_ / ("answers-" + std::to_string(query) + "-" + form + extension);
    }
};

TEST_F(ExportE2E, EachFormatHoldsTheSummarysDocumentsAsTheDemoSourcesGiveThem) {
    type_value("کتابخانه");
    search_until_question();
    show_statistics();
    ASSERT_NO_FATAL_FAILURE(open_summary(0)); // the letters, form 1001
    // The first page's letter numbers, from the screen.
    std::vector<std::string> shown_numbers;
    for (int row = FIRST_LINE; row < FIRST_LINE + 15; ++row)
        shown_numbers.push_back(trimmed(row, NUMBER_COL, 6));

    ASSERT_NO_FATAL_FAILURE(start_export(CSV));
    ASSERT_NO_FATAL_FAILURE(finish_export(43));
    const fs::path csv = exported(1, "1001", ".csv");
    const ProgramRun checked =
        check_export("csv", csv.string(), {"--form", "1001", "--contains", "کتابخانه"});
    ASSERT_EQ(checked.status, 0) << checked.err;
    const std::vector<long> numbers = document_numbers(checked.out);
    EXPECT_EQ(numbers.size(), 43u);
    // The summary's lines are the CSV's rows, in its order.
    const auto records = csv_records(slurp(csv));
    ASSERT_GT(records.size(), 15u);
    for (size_t i = 0; i < shown_numbers.size(); ++i)
        EXPECT_EQ(charset::national(records[i + 1][1]), shown_numbers[i]) << i;

    for (const auto& [choice, name, extension] :
         {std::tuple{TEXT, "text", ".txt"}, std::tuple{JSONL, "jsonl", ".jsonl"}}) {
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(start_export(choice));
        ASSERT_NO_FATAL_FAILURE(finish_export(43));
        const ProgramRun c =
            check_export(name, exported(1, "1001", extension).string(), {"--form", "1001"});
        EXPECT_EQ(c.status, 0) << c.err;
        EXPECT_EQ(document_numbers(c.out), numbers);
    }
    // The summary is as it was.
    EXPECT_EQ(trimmed(FIRST_LINE, NUMBER_COL, 6), shown_numbers.front()) << s_->screen_dump();
    // Nothing else was written, and nothing into the station's directory.
    int files = 0;
    for (const auto& e : fs::directory_iterator(elsewhere_)) {
        EXPECT_EQ(e.path().filename().string().rfind("answers-1-1001.", 0), 0u) << e.path();
        ++files;
    }
    EXPECT_EQ(files, 3);
    for (const auto& e : fs::directory_iterator(station_))
        EXPECT_EQ(e.path().filename().string().find("answers"), std::string::npos) << e.path();
}

TEST_F(ExportE2E, AnExistingFileIsReplacedOnlyAfterAYes) {
    type_value("فردوسی");
    search_until_question();
    show_statistics();
    ASSERT_NO_FATAL_FAILURE(open_summary(0));
    const fs::path csv = exported(1, "1002", ".csv");
    std::ofstream(csv) << "the operator's own file";

    ASSERT_NO_FATAL_FAILURE(start_export(CSV));
    s_->send_key("Enter");
    ASSERT_TRUE(s_->wait_for_text(shown("این پرونده هست؛ به جای آن نوشته شود؟")))
        << s_->screen_dump();
    s_->send_key("Enter"); // the default: no; the name box again
    ASSERT_TRUE(s_->wait_for_text(shown("نام پرونده"))) << s_->screen_dump();
    s_->send_key("Esc");
    s_->settle();
    EXPECT_EQ(slurp(csv), "the operator's own file");

    ASSERT_NO_FATAL_FAILURE(start_export(CSV));
    s_->send_key("Enter");
    ASSERT_TRUE(s_->wait_for_text(shown("این پرونده هست؛ به جای آن نوشته شود؟")))
        << s_->screen_dump();
    s_->send_key("Tab"); // yes
    ASSERT_NO_FATAL_FAILURE(finish_export(5));
    const ProgramRun c =
        check_export("csv", csv.string(), {"--form", "1002", "--contains", "فردوسی"});
    EXPECT_EQ(c.status, 0) << c.err;
}

TEST_F(ExportE2E, AFileThatCannotBeWrittenIsReportedAndNothingIsLeft) {
    type_value("فردوسی");
    search_until_question();
    show_statistics();
    ASSERT_NO_FATAL_FAILURE(open_summary(0));
    const std::string into_missing = (root_ / "missing" / "answers.csv").string();
    const std::string a_directory = root_.string();
    ASSERT_NO_FATAL_FAILURE(start_export(CSV));
    type_name(into_missing);
    s_->send_key("Enter");
    ASSERT_TRUE(s_->wait_for_text(shown("پرونده نوشته نشد:"), 10000)) << s_->screen_dump();
    // The system's words keep their beginning; a message too long for the
    // row loses their end.
    EXPECT_NE(s_->screen_dump().find("cannot open the directory of .../answers.csv: No such"),
              std::string::npos)
        << s_->screen_dump();
    s_->send_key("Esc");
    s_->settle();

    ASSERT_NO_FATAL_FAILURE(start_export(CSV));
    type_name(a_directory);
    s_->send_key("Enter");
    ASSERT_TRUE(s_->wait_for_text(shown("این نام از آن یک پوشه است"))) << s_->screen_dump();
    s_->send_key("Esc");
    ASSERT_TRUE(s_->wait_for_text(shown("نام پرونده"))) << s_->screen_dump();
    s_->send_key("Esc");
    s_->settle();

    EXPECT_FALSE(fs::exists(root_ / "missing"));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(root_))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    // tmp is the stations' TMPDIR, where their work directories live;
    // state their XDG_STATE_HOME, with the query history.
    EXPECT_EQ(left, (std::vector<std::string>{"elsewhere", "state", "station", "tmp"}));
    EXPECT_TRUE(fs::is_empty(elsewhere_));
    // The summary goes on.
    EXPECT_NE(s_->screen_dump().find(shown("نمایش سند")), std::string::npos) << s_->screen_dump();
}

TEST_F(ExportE2E, TheQueryToolGivesTheStationsDocumentsAndItsCsvForFiveKindsOfQuery) {
    const std::vector<std::pair<const char*, std::vector<std::string>>> queries = {
        {"and", {"اسناد", "&", "مخزن"}},   {"or", {"فردوسی", "|", "سعدی"}},
        {"one word", {"کتابخانه"}},        {"restricted to a field", {"1002:7:::نشر"}},
        {"operator", {"1002:5::>=:1371"}},
    };
    for (size_t q = 0; q < queries.size(); ++q) {
        SCOPED_TRACE(queries[q].first);
        if (q > 0) {
            s_->send_key("C-j"); // a new row: the next query
            s_->settle();
        }
        switch (q) {
        case 0:
            type_value("اسناد");
            add_row("F5");
            type_value("مخزن");
            break;
        case 1:
            type_value("فردوسی");
            add_row("F6");
            type_value("سعدی");
            break;
        case 2:
            type_value("کتابخانه");
            break;
        case 3:
            set_criterion("1002", "7", "", "");
            type_value("نشر");
            break;
        case 4:
            set_criterion("1002", "5", "", ">=");
            s_->send_text("1371");
            s_->settle();
            break;
        }
        search_until_question();
        show_statistics();
        ASSERT_NO_FATAL_FAILURE(open_summary(0));
        ASSERT_NO_FATAL_FAILURE(start_export(CSV));
        s_->send_key("Enter");
        ASSERT_TRUE(s_->wait_for_text(shown("سند در پرونده نوشته شد"), 10000)) << s_->screen_dump();
        s_->send_key("Esc");
        s_->settle();
        s_->send_key("Esc"); // the statistics
        ASSERT_NO_FATAL_FAILURE(wait_for_statistics());
        s_->send_key("Esc");
        s_->settle();
        s_->send_key("Tab"); // yes: the query form
        s_->send_key("Enter");
        s_->settle();

        fs::path csv;
        for (const auto& e : fs::directory_iterator(elsewhere_))
            if (e.path().filename().string().rfind("answers-" + std::to_string(q + 1) + "-", 0) ==
                0)
                csv = e.path();
        ASSERT_FALSE(csv.empty()) << "no export of query " << q + 1;
        const std::string form =
            csv.filename().string().substr(("answers-" + std::to_string(q + 1) + "-").size(), 4);
        std::vector<std::string> args = {QUERY_TOOL, STATION_DEMO_DIR, "--format",
                                         "csv",      "--form",         form};
        args.insert(args.end(), queries[q].second.begin(), queries[q].second.end());
        const ProgramRun tool = run_program(args);
        ASSERT_EQ(tool.status, 0) << tool.err;
        const std::string station = slurp(csv);
        EXPECT_EQ(tool.out, station);
        // And both are the documents the sources give.
        const ProgramRun c = check_export("csv", csv.string(), {"--form", form});
        EXPECT_EQ(c.status, 0) << c.err;
        EXPECT_FALSE(document_numbers(c.out).empty());
    }
}

} // namespace
