// Every way the station ends, as an operator or an administrator meets it:
// the work directory (and the answer file in it) gone after each; signals
// while a start-up picture shows reaching the viewer; what is refused
// before the terminal is taken; and a start without a terminal.
#include "tests/e2e/station_dir.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The children of a process, from /proc.
std::vector<pid_t> children_of(pid_t parent) {
    std::vector<pid_t> found;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(e.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...: comm may hold blanks, so from the last ')'.
        size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 && ppid == parent)
            found.push_back(pid_t(std::stol(name)));
    }
    return found;
}

// True once the process is gone (or only its exit status is left).
bool gone(pid_t pid) {
    for (int i = 0; i < 200; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return true;
        size_t close = line.rfind(')');
        if (close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z')
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class WaysOut : public StationTest {
  public:
    // For the tables of cases below.
    using StationTest::elsewhere_;
    using StationTest::root_;
    using StationTest::s_;
    using StationTest::shown;
    using StationTest::station_;

    // Nothing of the run is left: no work directory, no answer file beside
    // the program, no extracted file.
    void expect_nothing_left(const std::string& how) {
        EXPECT_TRUE(work_dirs().empty()) << how;
        for (const char* f : {"$$$Ansrs", "VELRDSP.EXE", "PG1.PCX", "PG2.PCX"})
            EXPECT_FALSE(fs::exists(station_ / f)) << how << ": " << f;
    }
    void expect_terminal_given_back() {
        EXPECT_FALSE(s_->alt_screen());
        EXPECT_TRUE(s_->cursor_visible());
    }
    // Keys until the station has ended (a box, a message that waits for a
    // key); its wait status.
    std::optional<int> answer_until_it_ends() {
        for (int i = 0; i < 5; ++i) {
            s_->send_key("Esc");
            if (std::optional<int> status = s_->wait_exit(3000)) return status;
        }
        return std::nullopt;
    }
    // The word on the first row, F8 and yes: the statistics.
  public:
    void search_and_show(const char* word) {
        s_->send_text(std::string(word) + " ");
        s_->settle();
        s_->send_key("F8");
        ASSERT_TRUE(s_->wait_for_text(shown("آمار پاسخها نشان داده شود؟"), 10000))
            << s_->screen_dump();
        s_->settle();
        s_->send_key("Enter");
        s_->settle();
    }
};

// The ends that are not a signal: each with what brings it about.
struct End {
    const char* name;
    int status;
    std::function<void(WaysOut&)> before_start; // on the station directory
    std::function<void(WaysOut&)> at_the_form;  // what the operator does
};

class EveryEnd : public WaysOut, public ::testing::WithParamInterface<End> {};

TEST_P(EveryEnd, LeavesNoWorkDirectoryAndTheTerminalAsItWas) {
    const End& e = GetParam();
    if (e.before_start) e.before_start(*this);
    start();
    if (e.at_the_form) {
        wait_for_form();
        ASSERT_FALSE(work_dir().empty());
        e.at_the_form(*this);
    }
    std::optional<int> status = answer_until_it_ends();
    ASSERT_TRUE(status.has_value()) << s_->screen_dump();
    ASSERT_TRUE(WIFEXITED(*status)) << *status;
    EXPECT_EQ(WEXITSTATUS(*status), e.status);
    expect_terminal_given_back();
    expect_nothing_left(e.name);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Ends, EveryEnd, ::testing::Values(
    // A fatal box at start: the document file is missing.
    End{"FatalBox", 1, [](WaysOut& t) { fs::remove(t.station_ / "VELOR.OVR"); }, nullptr},
    // The document display cannot go on: its form's layout file was
    // removed under the running station, and the next page reads it.
    End{"DisplayRefusal", 255, nullptr, [](WaysOut& t) {
        t.search_and_show("اسناد");
        ASSERT_TRUE(t.s_->wait_for_text(t.shown("آمار پاسخ پرسش"), 10000)) << t.s_->screen_dump();
        t.s_->send_key("Enter"); // the summary of the letters
        ASSERT_TRUE(t.s_->wait_for_text(t.shown("نمایش سند"), 10000)) << t.s_->screen_dump();
        t.s_->settle();
        t.s_->send_key("Enter"); // a letter, on the first of its two pages
        t.s_->settle();
        fs::remove(t.station_ / "DECF1001.001");
        t.s_->send_key("PgDn");
        t.s_->settle();
    }}),
    [](const ::testing::TestParamInfo<End>& i) { return i.param.name; });
// clang-format on

class StartupPictureSignals : public WaysOut {
  protected:
    // Starts with pictures that would wait 30 seconds, and waits until the
    // first one shows; the viewer's pid.
    pid_t start_with_a_picture_up() {
        start({{"PCXVIEW_WAIT_MS", "30000"}});
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < until) {
            s_->settle(50, 500);
            std::vector<int> row = s_->row_codes(0);
            if (!row.empty() && row[0] == 0xDF) { // a picture's half block
                std::vector<pid_t> viewers = children_of(s_->pid());
                if (viewers.size() == 1) return viewers[0];
            }
        }
        ADD_FAILURE() << "no picture came up:\n" << s_->screen_dump();
        return -1;
    }
};

TEST_F(StartupPictureSignals, OneTerminationEndsTheViewerAndTheStationAtOnce) {
    pid_t viewer = start_with_a_picture_up();
    ASSERT_GT(viewer, 0);
    ASSERT_TRUE(fs::exists(work_dir() / "VELRDSP.EXE"));
    s_->signal(SIGTERM);
    // Far less than the picture's own wait.
    std::optional<int> status = s_->wait_exit(8000);
    ASSERT_TRUE(status.has_value()) << "still waiting for the viewer";
    ASSERT_TRUE(WIFEXITED(*status)) << "ends through its exit path";
    EXPECT_EQ(WEXITSTATUS(*status), 128 + SIGTERM);
    EXPECT_TRUE(gone(viewer));
    expect_terminal_given_back();
    expect_nothing_left("one SIGTERM");
}

struct SecondSignal {
    const char* name;
    int first, second;
};

class TwoSignals : public StartupPictureSignals,
                   public ::testing::WithParamInterface<SecondSignal> {};

TEST_P(TwoSignals, StillRunTheExitPathAndLeaveNoViewerBehind) {
    const SecondSignal& c = GetParam();
    pid_t viewer = start_with_a_picture_up();
    ASSERT_GT(viewer, 0);
    s_->signal(c.first);
    s_->signal(c.second);
    std::optional<int> status = s_->wait_exit(8000);
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFEXITED(*status)) << "not killed on the spot: " << *status;
    EXPECT_TRUE(WEXITSTATUS(*status) == 128 + c.first || WEXITSTATUS(*status) == 128 + c.second)
        << WEXITSTATUS(*status);
    EXPECT_TRUE(gone(viewer)) << "the viewer is not left holding the terminal";
    expect_terminal_given_back();
    expect_nothing_left(c.name);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Pairs, TwoSignals, ::testing::Values(
    SecondSignal{"TermTerm", SIGTERM, SIGTERM},
    SecondSignal{"HupTerm",  SIGHUP,  SIGTERM},
    SecondSignal{"IntInt",   SIGINT,  SIGINT}),
    [](const ::testing::TestParamInfo<SecondSignal>& i) { return i.param.name; });
// clang-format on

// What is refused before the terminal is taken: the message stays
// readable in the shell, the terminal never leaves its main screen, and
// nothing is made.
struct Refusal {
    const char* name;
    std::function<std::vector<std::string>(WaysOut&)> args;
    int status;
    std::vector<std::string> said;
};

class BeforeTheTerminal : public WaysOut, public ::testing::WithParamInterface<Refusal> {};

TEST_P(BeforeTheTerminal, IsSaidOnStandardErrorAndMakesNothing) {
    const Refusal& r = GetParam();
    args_ = r.args(*this);
    start();
    std::optional<int> status = s_->wait_exit(10000);
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), r.status);
    for (const std::string& text : r.said)
        EXPECT_NE(s_->output().find(text), std::string::npos) << s_->output();
    EXPECT_EQ(s_->output().find("\x1b[?1049h"), std::string::npos) << "the terminal was taken";
    expect_nothing_left(r.name);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Refusals, BeforeTheTerminal, ::testing::Values(
    Refusal{"Help", [](WaysOut&) { return std::vector<std::string>{"--help"}; }, 0,
            {"usage: station [ARCHIVE-DIR]"}},
    Refusal{"MissingArchive", [](WaysOut& t) { return std::vector<std::string>{(t.root_ / "none").string()}; }, 1,
            {"none", "No such file or directory"}},
    Refusal{"ArchiveIsAFile", [](WaysOut& t) { return std::vector<std::string>{(t.station_ / "RBA.dat").string()}; },
            1, {"RBA.dat", "not a directory"}},
    Refusal{"NoDocumentFile", [](WaysOut& t) { return std::vector<std::string>{t.elsewhere_.string()}; }, 1,
            {"elsewhere", "no VELOR.OVR"}},
    Refusal{"TwoArchives", [](WaysOut& t) { return std::vector<std::string>{t.station_.string(), t.station_.string()}; }, 2,
            {"more than one archive directory", "usage: station"}},
    Refusal{"UnknownOption", [](WaysOut&) { return std::vector<std::string>{"--fast"}; }, 2,
            {"unknown option --fast", "usage: station"}}),
    [](const ::testing::TestParamInfo<Refusal>& i) { return i.param.name; });
// clang-format on

TEST_F(WaysOut, WithoutATerminalItSaysSoAndLeavesNothing) {
    // A session of its own (no controlling terminal), input from
    // /dev/null, as from a cron job or an ssh command without -t.
    const fs::path err = root_ / "stderr";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        int null = ::open("/dev/null", O_RDWR);
        int log = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(log, 2);
        ::setenv("TMPDIR", tmp_.c_str(), 1);
        ::setenv("PCXVIEW_WAIT_MS", "0", 1);
        const std::string program = (station_ / "station").string();
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream in(err);
    std::string said((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(said.find("station: needs a terminal"), std::string::npos) << said;
    expect_nothing_left("no terminal");
}

} // namespace
