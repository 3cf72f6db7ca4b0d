// Which archive a start takes: the argument, STATION_ARCHIVE, the
// configuration file's line, the program's own directory; a bad one is
// refused with its source named, and none at all with how to name one.
#include "station/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class ArchiveChoiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "station-choice-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = fs::canonical(pattern);
        // Two archives (a VELOR.OVR each), a directory without one, and the
        // program's directory with or without one.
        for (const char* a : {"first", "second"}) {
            fs::create_directories(root_ / a);
            std::ofstream(root_ / a / "VELOR.OVR") << "x";
        }
        fs::create_directories(root_ / "empty");
        fs::create_directories(root_ / "program");
        config_ = (root_ / "archive").string();
    }
    void TearDown() override { fs::remove_all(root_); }

    void write_config(const std::string& text) { std::ofstream(config_, std::ios::binary) << text; }
    std::string at(const char* name) const { return (root_ / name).string(); }

    ArchiveChoice choose(const std::string& argument, const char* env) const {
        CommandLine line;
        line.archive_dir = argument;
        return choose_archive(line, env, config_, (root_ / "program").string());
    }

    fs::path root_;
    std::string config_;
};

struct Case {
    const char* name;
    const char* argument; // "" none; names below are under the test's root
    std::optional<const char*> env;
    std::optional<std::string> config; // the file's text; none: no file
    bool program_has_archive;
    const char* chosen;            // the directory taken, or nullptr when refused
    std::vector<const char*> said; // in the refusal
    bool says_how;                 // the refusal says how to name an archive
};

TEST_F(ArchiveChoiceTest, TakesTheFirstGivenAndRefusesABadOneWithoutPassingItOver) {
    // clang-format off
    const std::vector<Case> cases = {
        {"argument over everything", "first", "second", "/x\n", true, "first", {}, false},
        {"bad argument", "empty", "second", std::nullopt, true, nullptr, {"empty: no VELOR.OVR there"}, false},
        {"environment over the file", "", "second", "ROOT/first\n", true, "second", {}, false},
        {"bad environment", "", "empty", "ROOT/first\n", true, nullptr, {"empty: no VELOR.OVR", "(named by STATION_ARCHIVE)"}, false},
        {"empty environment is unset", "", "", "ROOT/first\n", true, "first", {}, false},
        {"the file's line, comments and blanks aside", "", std::nullopt, "# the archive\n\n  ROOT/second \r\n", false, "second", {}, false},
        {"only its first line counts", "", std::nullopt, "ROOT/first\nROOT/second\n", false, "first", {}, false},
        {"the file names a bad directory", "", std::nullopt, "ROOT/empty\n", true, nullptr, {"empty: no VELOR.OVR", "(named by ROOT/archive)"}, false},
        {"the file names a relative path", "", std::nullopt, "first\n", true, nullptr, {"ROOT/archive: \"first\" is not an absolute path"}, true},
        {"the file names nothing", "", std::nullopt, "# none yet\n\n", true, nullptr, {"ROOT/archive: names no archive directory"}, true},
        {"the file's line is no path", "", std::nullopt, "/" + std::string(5000, 'a') + "\n", true, nullptr, {"a line longer than a path"}, true},
        {"beside the program", "", std::nullopt, std::nullopt, true, "program", {}, false},
        {"nowhere", "", std::nullopt, std::nullopt, false, nullptr, {"no archive named, and none beside the program", "program: no VELOR.OVR"}, true},
    };
    // clang-format on
    const std::string root = root_.string();
    auto rooted = [&root](std::string s) {
        for (size_t p; (p = s.find("ROOT")) != std::string::npos;) s.replace(p, 4, root);
        return s;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(config_);
        if (c.config) write_config(rooted(*c.config));
        fs::remove(root_ / "program" / "VELOR.OVR");
        if (c.program_has_archive) std::ofstream(root_ / "program" / "VELOR.OVR") << "x";
        std::string env;
        if (c.env) env = **c.env == 0 ? "" : at(*c.env);
        const ArchiveChoice a =
            choose(c.argument[0] ? at(c.argument) : "", c.env ? env.c_str() : nullptr);
        if (c.chosen) {
            EXPECT_EQ(a.dir, at(c.chosen));
            EXPECT_EQ(a.beside_program, std::string(c.chosen) == "program");
            EXPECT_EQ(a.error, "");
            continue;
        }
        EXPECT_EQ(a.dir, "");
        for (const char* text : c.said)
            EXPECT_NE(a.error.find(rooted(text)), std::string::npos) << a.error;
        EXPECT_EQ(a.error.rfind("station: ", 0), 0u) << a.error;
        EXPECT_EQ(a.error.back(), '\n');
        const bool how =
            a.error.find("station: name the archive as an argument (station ARCHIVE-DIR), in "
                         "STATION_ARCHIVE, or as the one line of " +
                         config_) != std::string::npos;
        EXPECT_EQ(how, c.says_how) << a.error;
    }
}

TEST_F(ArchiveChoiceTest, AConfigurationFileThatCannotBeReadIsRefusedNotSkipped) {
    fs::create_directories(config_); // a directory where the file should be
    const ArchiveChoice a = choose("", nullptr);
    EXPECT_EQ(a.dir, "");
    EXPECT_NE(a.error.find(config_ + ": Is a directory"), std::string::npos) << a.error;
    // A file under a name that is no directory is simply not there.
    config_ = (root_ / "first" / "VELOR.OVR" / "archive").string();
    std::ofstream(root_ / "program" / "VELOR.OVR") << "x";
    EXPECT_EQ(choose("", nullptr).dir, at("program"));
}

TEST(StationCommandLine, VersionAndHelpAreAskedForByName) {
    // clang-format off
    const std::vector<std::pair<std::vector<const char*>, CommandLine::Action>> cases = {
        {{"station", "--version"},            CommandLine::VERSION},
        {{"station", "--help"},               CommandLine::HELP},
        {{"station", "-h"},                   CommandLine::HELP},
        {{"station", "--", "--version"},      CommandLine::RUN},
        {{"station", "--versions"},           CommandLine::USAGE_ERROR},
    };
    // clang-format on
    for (const auto& [args, action] : cases) {
        std::vector<char*> argv;
        for (const char* a : args) argv.push_back(const_cast<char*>(a));
        EXPECT_EQ(parse_command_line(int(argv.size()), argv.data()).action, action) << args.back();
    }
    EXPECT_EQ(version_text().rfind("station (retrieval station) ", 0), 0u);
}

} // namespace
