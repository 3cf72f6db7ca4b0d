// live_count_wait ARCHIVE-DIR [--repeat N] [--word WORD]: the count while
// typing as the operator meets it.
//
// The real station (build/demo/station, on ARCHIVE-DIR) runs in a
// pseudo-terminal read back through libvterm (tests/e2e/harness.h). Timed,
// each the median of N runs (default 5), each with a station of its own:
//   the last key of a word (WORD, default اسناد) to its provisional count
//   on the status line, for the word alone and for the word in field 5 of
//   form 1001 (a restricted row);
//   a key to its echo on the row while the count of the word runs (sent
//   just after the pause, 150 ms), beside the same with the count off
//   (STATION_LIVE_COUNT=0).
// The count itself takes the pause and one search of the archive; the
// echo should stay under 20 ms, as without the count. The load average
// before and after.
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
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int FIRST_ROW = 5;
constexpr int STATUS_ROW = 20;

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string load() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

// The number of the status line's rightmost run of national digits, or -1.
long status_count(const e2e::Session& s) {
    const std::vector<int> row = s.row_codes(STATUS_ROW);
    long value = -1, scale = 1;
    for (int c = int(row.size()) - 1; c >= 0; --c) {
        const bool digit = row[size_t(c)] >= 0x80 && row[size_t(c)] <= 0x89;
        if (digit) {
            value = (value < 0 ? 0 : value) + (row[size_t(c)] - 0x80) * scale;
            scale *= 10;
        } else if (value >= 0) {
            break;
        }
    }
    return value;
}

// Reads output until pred holds; false after timeout_ms.
template <typename Pred> bool wait_until(e2e::Session& s, Pred pred, int timeout_ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Clock::now() < until) {
        if (pred()) return true;
        s.wait_for_text("\x01", 1); // one millisecond of output
    }
    return pred();
}

struct Station {
    std::unique_ptr<e2e::Session> s;
    Station(const std::string& program, const std::string& archive, const std::string& cwd,
            const char* live) {
        e2e::Options o;
        o.cwd = cwd;
        o.keys = e2e::KeyFamily::XTERM;
        o.answer_queries = true;
        o.env = {{"PCXVIEW_WAIT_MS", "0"}};
        if (live != nullptr) o.env.emplace_back("STATION_LIVE_COUNT", live);
        s = std::make_unique<e2e::Session>(std::vector<std::string>{program, archive}, o);
        const auto until = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < until) {
            s->settle(100, 2000);
            std::vector<int> row = s->row_codes(FIRST_ROW);
            if (row.size() > 78 && row[78] == 0x81) return;
        }
        throw std::runtime_error("the query form did not appear:\n" + s->screen_dump());
    }
};

// The word typed at once; ms from its last key to the provisional count.
double to_count(e2e::Session& s, const std::string& word, long& shown) {
    const auto t0 = Clock::now();
    s.send_text(word);
    if (!wait_until(s, [&] { return status_count(s) >= 0; }, 20000))
        throw std::runtime_error("no count:\n" + s.screen_dump());
    shown = status_count(s);
    return ms_since(t0);
}

// The word, then just after the pause (while its count runs) one more
// letter: ms to its echo.
double to_echo(e2e::Session& s, const std::string& word) {
    const std::vector<int> blank = s.row_codes(FIRST_ROW);
    const auto typed = Clock::now();
    s.send_text(word);
    if (!wait_until(s, [&] { return s.row_codes(FIRST_ROW) != blank; }, 10000))
        throw std::runtime_error("no echo:\n" + s.screen_dump());
    std::this_thread::sleep_until(typed + std::chrono::milliseconds(158));
    const std::vector<int> before = s.row_codes(FIRST_ROW);
    const auto t0 = Clock::now();
    s.send_text("ی");
    if (!wait_until(s, [&] { return s.row_codes(FIRST_ROW) != before; }, 10000))
        throw std::runtime_error("no echo:\n" + s.screen_dump());
    return ms_since(t0);
}

void restrict_row(e2e::Session& s) {
    s.send_key("A-o");
    s.settle();
    s.send_text("1001");
    s.send_text("5");
    s.send_key("Tab");
    s.send_key("Tab");
    s.send_key("Enter");
    s.settle();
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
        else
            archive.clear(), i = argc;
    }
    if (archive.empty() || !fs::exists(fs::path(archive) / "VELOR.OVR")) {
        std::fprintf(stderr, "usage: live_count_wait ARCHIVE-DIR [--repeat N] [--word WORD]\n");
        return 2;
    }
    archive = fs::absolute(archive).string();
    const fs::path here = fs::canonical("/proc/self/exe").parent_path();
    const std::string station = (here / "../demo/station").lexically_normal().string();
    const fs::path work =
        fs::temp_directory_path() / ("live_count_wait-" + std::to_string(::getpid()));
    fs::create_directories(work);

    std::printf("archive: %s (%.0f MiB); load before: %s\n", archive.c_str(),
                double(fs::file_size(fs::path(archive) / "VELOR.OVR")) / (1 << 20),
                load().c_str());
    std::vector<double> word_ms, field_ms, echo_on, echo_off;
    long word_count = -1, field_count = -1;
    try {
        for (int r = 0; r < repeat; ++r) {
            {
                Station st(station, archive, work.string(), nullptr);
                word_ms.push_back(to_count(*st.s, word, word_count));
            }
            {
                Station st(station, archive, work.string(), nullptr);
                restrict_row(*st.s);
                field_ms.push_back(to_count(*st.s, word, field_count));
            }
            {
                Station st(station, archive, work.string(), nullptr);
                echo_on.push_back(to_echo(*st.s, word));
            }
            {
                Station st(station, archive, work.string(), "0");
                echo_off.push_back(to_echo(*st.s, word));
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "live_count_wait: %s\n", e.what());
        fs::remove_all(work);
        return 1;
    }
    fs::remove_all(work);
    std::printf("median of %d\n", repeat);
    std::printf("last key to count, one word (%s)     %8.1f ms  (%ld documents)\n", word.c_str(),
                median(word_ms), word_count);
    std::printf("last key to count, form 1001 field 5  %8.1f ms  (%ld documents)\n",
                median(field_ms), field_count);
    std::printf("key to echo, a count running          %8.1f ms\n", median(echo_on));
    std::printf("key to echo, the count off            %8.1f ms\n", median(echo_off));
    std::printf("load after: %s\n", load().c_str());
    return 0;
}
