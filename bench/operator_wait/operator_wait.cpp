// operator_wait ARCHIVE-DIR [--repeat N] [--word WORD]: how long the
// operator waits, against how long the engine works, on the same work.
//
// The real station (build/demo/station, on ARCHIVE-DIR) runs in a
// pseudo-terminal read back through libvterm (tests/e2e/harness.h), typed
// to as an operator types. Two pieces of work, each timed from the key that
// starts it to the screen that ends it:
//   F8 on one word (WORD, default اسناد) until the first box after the
//   reading (answers over the limit, or the question whether to show the
//   statistics);
//   the CSV export of the summary of letters whose field 1 differs from 0
//   (5,999 documents), from Enter on the file's name until the box that
//   says how many were written.
// Beside each: the engine on the same work, search_bench (the search
// alone, in the process) and export_bench (the CSV alone), and
// build/tools/query as a whole process. The median of N runs (default 5),
// each with a station of its own; the load average before and after.
// The operator's wait should be within 1.2 times the engine's plus 10 ms.
#include "charset/charset.h"
#include "tests/e2e/harness.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string shown(const std::string& utf8) { return charset::shown_utf8(charset::national(utf8)); }

double since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string load() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

// Waits until the screen shows one of the texts; its index, or -1 after
// timeout_ms. Looks again every millisecond of output.
int wait_any(e2e::Session& s, const std::vector<std::string>& texts, int timeout_ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Clock::now() < until) {
        const std::string screen = s.screen_dump();
        for (size_t i = 0; i < texts.size(); ++i)
            if (screen.find(texts[i]) != std::string::npos) return int(i);
        s.wait_for_text(texts[0], 1);
    }
    return -1;
}

struct Station {
    std::unique_ptr<e2e::Session> s;
    Station(const std::string& program, const std::string& archive, const std::string& cwd) {
        e2e::Options o;
        o.cwd = cwd;
        o.keys = e2e::KeyFamily::KITTY; // Esc is a key at once
        o.answer_queries = true;
        o.env = {{"PCXVIEW_WAIT_MS", "0"}};
        s = std::make_unique<e2e::Session>(std::vector<std::string>{program, archive}, o);
        // The query form: its first row's query number.
        const auto until = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < until) {
            s->settle(100, 2000);
            std::vector<int> row = s->row_codes(5);
            if (row.size() > 78 && row[78] == 0x81) return;
        }
        throw std::runtime_error("the query form did not appear:\n" + s->screen_dump());
    }
};

// The seconds a program reports on a line starting with key, or -1.
double reported(const std::string& command, const std::string& key) {
    std::FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) return -1;
    char line[512];
    double seconds = -1;
    while (std::fgets(line, sizeof line, p) != nullptr) {
        const char* at = std::strstr(line, key.c_str());
        if (at != nullptr) seconds = std::atof(at + key.size());
    }
    ::pclose(p);
    return seconds;
}

double whole(const std::string& command) {
    const auto t0 = Clock::now();
    if (std::system(command.c_str()) == -1) return -1;
    return since(t0);
}

std::string in_quotes(const std::string& s) { return "'" + s + "'"; }

void row(const char* what, double operator_s, double engine_s, double tool_s) {
    const double limit = 1.2 * engine_s + 0.010;
    std::printf("%-28s %9.3f s %9.3f s %9.3f s %9.3f s  %s\n", what, operator_s, engine_s, tool_s,
                limit, operator_s <= limit ? "within" : "OVER");
}

} // namespace

int main(int argc, char** argv) {
    std::string archive;
    int repeat = 5;
    std::string word = "اسناد";
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--repeat") && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--word") && i + 1 < argc)
            word = argv[++i];
        else if (argv[i][0] != '-' && archive.empty())
            archive = argv[i];
        else {
            std::fprintf(stderr, "usage: operator_wait ARCHIVE-DIR [--repeat N] [--word WORD]\n");
            return 2;
        }
    }
    if (archive.empty() || !fs::exists(fs::path(archive) / "VELOR.OVR")) {
        std::fprintf(stderr, "usage: operator_wait ARCHIVE-DIR [--repeat N] [--word WORD]\n");
        return 2;
    }
    archive = fs::absolute(archive).string();
    const fs::path here = fs::canonical("/proc/self/exe").parent_path();
    const std::string station = (here / "../demo/station").lexically_normal().string();
    const std::string search_bench = (here / "search_bench").string();
    const std::string export_bench = (here / "export_bench").string();
    const std::string query = (here / "../tools/query").lexically_normal().string();
    const fs::path work =
        fs::temp_directory_path() / ("operator_wait-" + std::to_string(::getpid()));
    fs::create_directories(work);

    const std::string over = shown("پاسخهای بیش از حد مجاز کنار گذاشته شد");
    const std::string question = shown("آمار پاسخها نشان داده شود؟");
    const std::string written = shown("سند در پرونده نوشته شد");
    const std::string export_criterion = "1001:1::#:۰";

    std::printf("archive: %s; load before: %s\n", archive.c_str(), load().c_str());
    std::vector<double> f8, exported, f8_engine, f8_tool, export_engine, export_tool;
    try {
        for (int r = 0; r < repeat; ++r) {
            {
                Station st(station, archive, work.string());
                st.s->send_text(word + " ");
                st.s->settle();
                const auto t0 = Clock::now();
                st.s->send_key("F8");
                if (wait_any(*st.s, {over, question}, 60000) < 0)
                    throw std::runtime_error("no box after F8:\n" + st.s->screen_dump());
                f8.push_back(since(t0));
            }
            f8_engine.push_back(reported(
                search_bench + " " + in_quotes(archive) + " " + in_quotes(word), "seconds: "));
            f8_tool.push_back(whole(query + " " + in_quotes(archive) + " " + in_quotes(word) +
                                    " > /dev/null 2>&1"));
            {
                Station st(station, archive, work.string());
                e2e::Session& s = *st.s;
                s.send_key("A-o");
                s.settle();
                s.send_text("1001");
                s.send_text("1");
                s.send_key("Tab");
                s.send_key("Tab");
                s.send_text("#");
                s.send_key("Enter");
                s.settle();
                s.send_text("0 ");
                s.settle();
                s.send_key("F8");
                if (wait_any(s, {over, question}, 60000) == 0) {
                    s.settle();
                    s.send_key("Esc");
                }
                if (wait_any(s, {question}, 60000) < 0)
                    throw std::runtime_error("no question:\n" + s.screen_dump());
                s.settle();
                s.send_key("Enter"); // the statistics
                if (wait_any(s, {shown("آمار پاسخ پرسش")}, 60000) < 0)
                    throw std::runtime_error("no statistics:\n" + s.screen_dump());
                s.settle();
                s.send_key("Enter"); // the summary of the letters
                if (wait_any(s, {shown("نمایش سند")}, 60000) < 0)
                    throw std::runtime_error("no summary:\n" + s.screen_dump());
                s.settle();
                s.send_key("F2");
                if (wait_any(s, {shown("قالب پرونده را برگزینید")}, 10000) < 0)
                    throw std::runtime_error("no format box:\n" + s.screen_dump());
                s.send_key("Enter"); // CSV
                if (wait_any(s, {shown("نام پرونده")}, 10000) < 0)
                    throw std::runtime_error("no name box:\n" + s.screen_dump());
                s.settle();
                fs::remove(work / "answers-1-1001.csv");
                const auto t0 = Clock::now();
                s.send_key("Enter");
                if (wait_any(s, {written}, 60000) < 0)
                    throw std::runtime_error("no end box:\n" + s.screen_dump());
                exported.push_back(since(t0));
            }
            export_engine.push_back(reported(export_bench + " " + in_quotes(archive) + " " +
                                                 in_quotes(export_criterion),
                                             "export csv  : "));
            export_tool.push_back(whole(query + " " + in_quotes(archive) +
                                        " --format csv --form 1001 " + in_quotes(export_criterion) +
                                        " > /dev/null 2>&1"));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "operator_wait: %s\n", e.what());
        fs::remove_all(work);
        return 1;
    }
    fs::remove_all(work);
    std::printf("median of %-16d %11s %11s %11s %11s\n", repeat, "operator", "engine",
                "tools/query", "1.2x+10ms");
    row(("F8, one word (" + word + ")").c_str(), median(f8), median(f8_engine), median(f8_tool));
    row("CSV export, 5,999 documents", median(exported), median(export_engine),
        median(export_tool));
    std::printf("load after: %s\n", load().c_str());
    return 0;
}
