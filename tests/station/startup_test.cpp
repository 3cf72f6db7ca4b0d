// Where the station runs, the directory variables it publishes, and what the
// exit clean-up removes.
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "screen/keys.h"
#include "station/startup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

class StationDir : public ::testing::Test {
protected:
    void SetUp() override {
        headless::install();
        // Not the library's temporary directory: it follows TEMP, which the
        // station points at the directory an earlier test has removed.
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = (fs::path(tmp && *tmp ? tmp : "/tmp") / "station-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = fs::canonical(pattern);
        fs::create_directories(root_ / "prog");
        fs::create_directories(root_ / "elsewhere");
        old_ = fs::current_path();
        fs::current_path(root_ / "elsewhere");
    }
    void TearDown() override {
        platform::remove_work_dir();
        for (auto& [name, value] : saved_env_) {
            if (value) platform::env_set(name, *value);
            else ::unsetenv(name.c_str());
        }
        fs::current_path(old_);
        fs::remove_all(root_);
    }
    // Sets an environment variable for this test only.
    void set_env(const std::string& name, const char* value) {
        const char* before = std::getenv(name.c_str());
        saved_env_.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
        if (value) platform::env_set(name, value);
        else ::unsetenv(name.c_str());
    }
    fs::path root_, old_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

TEST_F(StationDir, MovesToItsOwnDirectoryAndReplacesTheCallersZov) {
    platform::env_set("ZOV", "/somewhere/else");
    locate_program((root_ / "prog" / "station").string());
    EXPECT_EQ(fs::current_path(), root_ / "prog");
    EXPECT_EQ(std::string(platform::env_get("ZOV")), (root_ / "prog").string());
    EXPECT_EQ(startup_directory(), (root_ / "elsewhere").string());
}

TEST_F(StationDir, ExitHandlerRestoresTheStartUpDirectory) {
    locate_program((root_ / "prog" / "station").string());
    ASSERT_EQ(fs::current_path(), root_ / "prog");
    exit_restore();
    EXPECT_EQ(fs::current_path(), root_ / "elsewhere");
}

// What a child program sees: the archive's variables name the archive
// directory (the program's own when none was given), TEMP the run's work
// directory, the window library stays beside the program, and ROOT (where
// kybt.dat lies) follows the archive unless the caller set it.
struct DirectoryCase {
    const char* name;
    bool archive_apart;
    const char* callers_root; // null: unset
};

class DirectoryVariables : public StationDir, public ::testing::WithParamInterface<DirectoryCase> {};

TEST_P(DirectoryVariables, ReachAChildProgram) {
    const DirectoryCase c = GetParam();
    fs::create_directories(root_ / "archive");
    fs::create_directories(root_ / "tmp");
    set_env("TMPDIR", (root_ / "tmp").c_str());
    set_env("ROOT", c.callers_root);
    locate_program((root_ / "prog" / "station").string());
    const std::string work = platform::make_work_dir();
    ASSERT_FALSE(work.empty());
    publish_directories(c.archive_apart ? (root_ / "archive").string() : "");
    const std::string program = (root_ / "prog").string();
    const std::string archive = c.archive_apart ? (root_ / "archive").string() : program;
    const std::string root = c.callers_root ? c.callers_root : archive;
    std::string script = "test \"$ZOV\" = '" + program + "' && test \"$DEDAT\" = '" + archive +
                         "' && test \"$DECD\" = '" + archive + "' && test \"$DAT\" = '" + archive +
                         "' && test \"$NDX\" = '" + archive + "' && test \"$TEMP\" = '" + work +
                         "' && test \"$WND_LIB\" = '" + program + "/WINDOW.DAT' && test \"$ROOT\" = '" + root + "'";
    EXPECT_EQ(platform::run_child("/bin/sh", {"-c", script}), 0) << script;
}

INSTANTIATE_TEST_SUITE_P(Layouts, DirectoryVariables,
                         ::testing::Values(DirectoryCase{"ArchiveWithTheProgram", false, nullptr},
                                           DirectoryCase{"ArchiveApart", true, nullptr},
                                           DirectoryCase{"CallersRootKept", true, "/keyboards"}),
                         [](const ::testing::TestParamInfo<DirectoryCase>& i) { return i.param.name; });

struct FreeSpaceCase {
    int64_t free_bytes;
    bool starts;
};

class FreeSpace : public StationDir, public ::testing::WithParamInterface<FreeSpaceCase> {};

TEST_P(FreeSpace, RefusesToStartBelowThreeHundredThousandBytes) {
    const FreeSpaceCase c = GetParam();
    std::string prog = (root_ / "prog" / "station").string();
    if (c.starts) {
        platform::set_disk_free_override(c.free_bytes);
        locate_program(prog);
        EXPECT_EQ(fs::current_path(), root_ / "prog");
    } else {
        EXPECT_EXIT(
            {
                platform::set_disk_free_override(c.free_bytes);
                // The busy notice drops keys typed ahead; Esc comes later.
                headless::push_pause();
                headless::push_key(KEY_ESC);
                locate_program(prog);
            },
            ::testing::ExitedWithCode(1), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Thresholds, FreeSpace,
                         ::testing::Values(FreeSpaceCase{299999, false}, FreeSpaceCase{300000, true},
                                           FreeSpaceCase{0, false}, FreeSpaceCase{1 << 30, true}),
                         [](const ::testing::TestParamInfo<FreeSpaceCase>& i) {
                             return std::to_string(i.param.free_bytes) + "_bytes";
                         });

TEST_F(StationDir, RefusesFloppyDrivesEvenWithSpace) {
    for (const char* path : {"A:\\STATION\\STATION.EXE", "b:\\STATION.EXE"}) {
        EXPECT_EXIT(
            {
                platform::set_disk_free_override(1 << 30);
                headless::push_key(KEY_ESC);
                locate_program(path);
            },
            ::testing::ExitedWithCode(1), "")
            << path;
    }
}

TEST_F(StationDir, ExitCleanupRemovesTheWorkFilesAndReportsSwap) {
    // The answer file in the work directory; what other programs leave,
    // beside the program.
    fs::create_directories(root_ / "work");
    platform::env_set("TEMP", (root_ / "work").string());
    platform::env_set("ZOV", (root_ / "prog").string());
    const char* others[] = {"genupd", "$$$rep.dat", "$$ndxrep.dat", "Swap"};
    std::ofstream(root_ / "work" / "$$$Ansrs") << "x";
    for (const char* f : others) {
        std::ofstream(root_ / "prog" / f) << "x";
        std::ofstream(root_ / "work" / f) << "x";
    }
    std::ofstream(root_ / "prog" / "keep.dat") << "x";
    std::ofstream(root_ / "prog" / "$$$Ansrs") << "another station's";
    EXPECT_EQ(exit_cleanup(), 0);
    EXPECT_FALSE(fs::exists(root_ / "work" / "$$$Ansrs"));
    for (const char* f : others) {
        EXPECT_FALSE(fs::exists(root_ / "prog" / f)) << f;
        EXPECT_TRUE(fs::exists(root_ / "work" / f)) << f << " is looked for beside the program only";
    }
    EXPECT_TRUE(fs::exists(root_ / "prog" / "keep.dat"));
    EXPECT_TRUE(fs::exists(root_ / "prog" / "$$$Ansrs")) << "not this run's answer file";
    EXPECT_EQ(exit_cleanup(), -1) << "no Swap left to delete";
}

} // namespace
