// The station's start and end as an operator sees them, in a real
// pseudo-terminal.
#include "tests/e2e/station_dir.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

TEST_F(StationTest, StartsFromAnotherDirectoryAndEndsCleanly) {
    for (const char* f : {"genupd", "$$$rep.dat", "$$ndxrep.dat", "Swap"}) std::ofstream(station_ / f) << "x";
    // A ZOV from the caller is replaced by the station's own directory:
    // the station still finds its windows and archive.
    start({{"ZOV", "/nowhere"}});
    wait_for_form();
    // The answer file lives in the run's own directory, not beside the
    // program.
    const fs::path work = work_dir();
    ASSERT_FALSE(work.empty()) << "no work directory in " << tmp_;
    EXPECT_EQ(fs::status(work).permissions() & fs::perms::all, fs::perms::owner_all);
    ASSERT_TRUE(fs::exists(work / "$$$Ansrs"));
    EXPECT_EQ(fs::file_size(work / "$$$Ansrs"), 0u);
    EXPECT_FALSE(fs::exists(station_ / "$$$Ansrs"));
    EXPECT_TRUE(s_->alt_screen());

    int status = leave();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(work_dirs().empty()) << "the work directory is removed";
    // What other programs leave beside the program goes too, when it can.
    for (const char* f : {"genupd", "$$$rep.dat", "$$ndxrep.dat", "Swap"}) EXPECT_FALSE(fs::exists(station_ / f)) << f;
    EXPECT_FALSE(s_->alt_screen());
    EXPECT_TRUE(s_->cursor_visible());
}

TEST_F(StationTest, CatalogueFilesAreClosedUnchanged) {
    std::vector<std::string> names = {"DocNo.dat", "DocNo.ndx", "DataDict.dat", "DataDict.ndx",
                                      "Tbl.dat",   "Tbl.ndx",   "INDEXDUP.dat", "INDEXDUP.ndx"};
    auto read_all = [&](const std::string& n) {
        std::ifstream in(station_ / n, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::vector<std::string> before;
    for (const auto& n : names) before.push_back(read_all(n));
    start();
    wait_for_form();
    int status = leave();
    ASSERT_TRUE(WIFEXITED(status));
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(read_all(names[i]), before[i]) << names[i];
}

TEST_F(StationTest, WithoutADocumentFileBesideItTheStationIsRefusedBeforeTheTerminal) {
    // No archive named, and none beside the program: said in the shell,
    // with how to name one, before the terminal is taken.
    fs::remove(station_ / "VELOR.OVR");
    start();
    std::optional<int> status = s_->wait_exit(10000);
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    const std::string said = s_->output();
    for (const std::string& text :
         {"station: no archive named, and none beside the program: " + station_.string(),
          std::string("no VELOR.OVR there"), std::string("station: name the archive as an argument")})
        EXPECT_NE(said.find(text), std::string::npos) << said;
    EXPECT_EQ(said.find("\x1b[?1049h"), std::string::npos) << "the terminal was taken";
}

class Termination : public StationTest, public ::testing::WithParamInterface<int> {};

TEST_P(Termination, SignalWhileWaitingRestoresTheTerminal) {
    start();
    wait_for_form();
    s_->signal(GetParam());
    std::optional<int> status = s_->wait_exit(10000);
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFEXITED(*status)) << "ends through its exit path, not killed";
    EXPECT_EQ(WEXITSTATUS(*status), 128 + GetParam());
    EXPECT_FALSE(s_->alt_screen());
    EXPECT_TRUE(s_->cursor_visible());
    EXPECT_TRUE(work_dirs().empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, Termination, ::testing::Values(SIGTERM, SIGHUP, SIGINT));

} // namespace

namespace {

// A terminal that cannot place the cursor is refused on standard error
// before anything is written to it, exit status 1: TERM unset or dumb, or
// a terminfo entry without cursor addressing (made here with tic).
TEST_F(StationTest, ATerminalThatCannotPlaceTheCursorIsRefused) {
    const fs::path terminfo = root_ / "terminfo";
    {
        std::ofstream(root_ / "nocup.src") << "nocup|a terminal without cursor addressing,\n"
                                              "\tam, cols#80, lines#25,\n\tbel=^G, cr=\\r, cud1=\\n,\n";
    }
    const std::string tic = "tic -o " + terminfo.string() + " " + (root_ / "nocup.src").string() +
                            " 2>/dev/null";
    const bool have_tic = std::system(tic.c_str()) == 0;
    struct Case {
        std::vector<std::pair<std::string, std::string>> env;
        const char* says;
    };
    std::vector<Case> cases = {
        {{{"TERM", "dumb"}}, "TERM=dumb is a terminal that cannot place the cursor"},
        {{{"TERM", ""}}, "TERM is not set"},
    };
    if (have_tic)
        cases.push_back({{{"TERMINFO", terminfo.string()}, {"TERM", "nocup"}},
                         "the terminfo entry of TERM=nocup has no cursor addressing (cup)"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        start(c.env);
        const std::optional<int> status = s_->wait_exit(10000);
        ASSERT_TRUE(status.has_value()) << s_->screen_dump();
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
        EXPECT_NE(s_->output().find(c.says), std::string::npos) << s_->output();
        EXPECT_NE(s_->output().find("needs a terminal"), std::string::npos) << s_->output();
        EXPECT_EQ(s_->output().find('\033'), std::string::npos) << "no control sequence written";
    }
}

} // namespace
