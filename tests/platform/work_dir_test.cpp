// The run's private work directory: where it is made and how, what its
// removal takes (and what it never follows), and which directories of
// other runs the sweep at start removes.
#include "platform/headless/headless.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class WorkDir : public ::testing::Test {
  protected:
    void SetUp() override {
        headless::install();
        const char* tmp = std::getenv("TMPDIR");
        if (tmp) saved_tmpdir_ = tmp;
        std::string pattern =
            (fs::path(tmp && *tmp ? tmp : "/tmp") / "work-dir-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        base_ = fs::canonical(pattern);
        platform::env_set("TMPDIR", base_.string());
    }
    void TearDown() override {
        platform::remove_work_dir();
        if (saved_tmpdir_)
            platform::env_set("TMPDIR", *saved_tmpdir_);
        else
            ::unsetenv("TMPDIR");
        std::error_code ec;
        fs::remove_all(base_, ec);
    }
    std::vector<std::string> names_in_base() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(base_))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path base_;
    std::optional<std::string> saved_tmpdir_;
};

// A pid that no longer runs: a child that has ended and been waited for.
pid_t ended_pid() {
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

TEST_F(WorkDir, IsMadeUnderTmpdirForItsOwnerAloneWhateverTheUmask) {
    const mode_t old_mask = ::umask(0);
    std::string error;
    const std::string path = platform::make_work_dir(&error);
    ::umask(old_mask);
    ASSERT_FALSE(path.empty()) << error;
    EXPECT_EQ(fs::path(path).parent_path(), base_);
    const std::string expected = "station-" + std::to_string(::getuid()) + "-" +
                                 std::to_string(::getpid()) + "-[A-Za-z0-9]{6}";
    EXPECT_TRUE(std::regex_match(fs::path(path).filename().string(), std::regex(expected))) << path;
    struct stat st;
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(platform::make_work_dir(), path) << "one per run";
    EXPECT_EQ(platform::work_dir(), path);
}

TEST_F(WorkDir, ARelativeTmpdirStillGivesAnAbsolutePath) {
    const fs::path old = fs::current_path();
    fs::current_path(base_);
    fs::create_directories("rel");
    platform::env_set("TMPDIR", "rel");
    const std::string path = platform::make_work_dir();
    fs::current_path(old);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(fs::path(path).parent_path(), base_ / "rel");
}

TEST_F(WorkDir, ATmpdirThatCannotHoldItIsNamedWithTheReason) {
    std::ofstream(base_ / "a-file") << "x";
    // clang-format off
    const struct { const char* tmpdir; const char* reason; } cases[] = {
        {"missing",      "No such file or directory"},
        {"a-file",       "Not a directory"},
    };
    // clang-format on
    for (const auto& c : cases) {
        const std::string tmpdir = (base_ / c.tmpdir).string();
        platform::env_set("TMPDIR", tmpdir);
        std::string error;
        EXPECT_EQ(platform::make_work_dir(&error), "") << c.tmpdir;
        EXPECT_NE(error.find(c.tmpdir), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(platform::work_dir(), "");
    }
}

TEST_F(WorkDir, RemovalTakesEverythingInsideAndFollowsNoLink) {
    // Outside the work directory: what its links point at must survive.
    fs::create_directories(base_ / "outside" / "deep");
    std::ofstream(base_ / "outside" / "deep" / "precious") << "x";
    std::ofstream(base_ / "outside" / "file") << "x";

    const fs::path work = platform::make_work_dir();
    ASSERT_FALSE(work.empty());
    std::ofstream(work / "$$$Ansrs") << "answers";
    std::ofstream(work / "$paste.$$$") << "paste";
    fs::create_directories(work / "a" / "b" / "c");
    std::ofstream(work / "a" / "b" / "c" / "left by a child") << "x";
    fs::create_directory_symlink(base_ / "outside", work / "link to a directory");
    fs::create_symlink(base_ / "outside" / "file", work / "a" / "link to a file");
    fs::create_symlink(base_ / "nowhere", work / "dangling");
    ::chmod((work / "a" / "b").c_str(), 0500); // its owner can still empty it after a chmod

    platform::remove_work_dir();
    EXPECT_FALSE(fs::exists(fs::symlink_status(work)));
    EXPECT_EQ(platform::work_dir(), "");
    EXPECT_TRUE(fs::exists(base_ / "outside" / "deep" / "precious"));
    EXPECT_TRUE(fs::exists(base_ / "outside" / "file"));
    EXPECT_EQ(names_in_base(), std::vector<std::string>{"outside"});
}

TEST_F(WorkDir, OnlyTheProcessThatMadeItRemovesIt) {
    const fs::path work = platform::make_work_dir();
    ASSERT_FALSE(work.empty());
    // A forked child (a child program that failed to start, a test's death
    // test) goes through the exit path too.
    pid_t pid = ::fork();
    if (pid == 0) {
        platform::remove_work_dir();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(fs::is_directory(work));
    platform::remove_work_dir();
    EXPECT_FALSE(fs::exists(work));
}

// Which directories in TMPDIR the sweep at start removes: exactly the
// stale ones among look-alikes.
TEST_F(WorkDir, TheSweepRemovesOnlyDirectoriesOfThisUserWhoseStationIsGone) {
    const std::string uid = std::to_string(::getuid());
    const std::string dead = std::to_string(ended_pid());
    const std::string live = std::to_string(::getppid());
    auto dir = [&](const std::string& name) {
        fs::create_directories(base_ / name / "sub");
        std::ofstream(base_ / name / "$$$Ansrs") << "x";
        ::chmod((base_ / name).c_str(), 0700);
        return base_ / name;
    };
    std::vector<std::pair<std::string, bool>> expected; // name, removed
    expected.emplace_back(dir("station-" + uid + "-" + dead + "-Aa0Bb1").filename(), true);
    expected.emplace_back(dir("station-" + uid + "-" + live + "-Cc2Dd3").filename(), false);
    expected.emplace_back(
        dir("station-" + std::to_string(::getuid() + 1) + "-" + dead + "-Ee4Ff5").filename(),
        false); // another user's by its name
    expected.emplace_back(dir("station-" + uid + "-" + dead + "-short").filename(), false);
    expected.emplace_back(dir("station-" + uid + "-x" + dead + "-Gg6Hh7").filename(), false);
    expected.emplace_back(dir("stations-" + uid + "-" + dead + "-Ii8Jj9").filename(), false);
    // A link under a stale name is not followed, nor removed.
    fs::create_directories(base_ / "target");
    std::ofstream(base_ / "target" / "precious") << "x";
    const std::string link = "station-" + uid + "-" + dead + "-Kk0Ll1";
    fs::create_directory_symlink(base_ / "target", base_ / link);
    expected.emplace_back(link, false);
    expected.emplace_back("target", false);
    // A file under a stale name is not a work directory.
    const std::string file = "station-" + uid + "-" + dead + "-Mm2Nn3";
    std::ofstream(base_ / file) << "x";
    expected.emplace_back(file, false);
    // Locked: a station whose pid this process cannot see still works in it.
    const fs::path locked = dir("station-" + uid + "-" + dead + "-Oo4Pp5");
    expected.emplace_back(locked.filename(), false);
    int lock_fd = ::open(locked.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(lock_fd, 0);
    // The holder says through a pipe once it has the lock, however busy
    // the machine is.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t holder = ::fork();
    if (holder == 0) {
        ::close(ready[0]);
        ::flock(lock_fd, LOCK_EX);
        (void)!::write(ready[1], "L", 1);
        ::pause();
        ::_exit(0);
    }
    ::close(lock_fd);
    ::close(ready[1]);
    char said = 0;
    ASSERT_EQ(::read(ready[0], &said, 1), 1) << "the lock holder started";
    ::close(ready[0]);
    // Owned by another user (the name says it is ours): left alone.
    if (::geteuid() == 0) {
        const fs::path foreign = dir("station-" + uid + "-" + dead + "-Qq6Rr7");
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        expected.emplace_back(foreign.filename(), false);
    }
    // And this run's own directory, whatever its pid says.
    const fs::path own = platform::make_work_dir();
    expected.emplace_back(own.filename(), false);

    const int stale = int(
        std::count_if(expected.begin(), expected.end(), [](const auto& e) { return e.second; }));
    EXPECT_EQ(platform::remove_stale_work_dirs(), stale);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    for (const auto& [name, removed] : expected)
        EXPECT_EQ(fs::exists(fs::symlink_status(base_ / name)), !removed) << name;
    EXPECT_TRUE(fs::exists(base_ / "target" / "precious"));
    // Once its holder is gone, the locked one is stale too.
    EXPECT_EQ(platform::remove_stale_work_dirs(), 1);
    EXPECT_FALSE(fs::exists(locked));
}

// Which TMPDIR may hold the work directory: one that others cannot use to
// rename it. The others give way to XDG_RUNTIME_DIR, said in the notice,
// or, without a safe one, to no work directory at all.
TEST_F(WorkDir, ATmpdirOthersMayWriteWithoutTheStickyBitGivesWayToTheRuntimeDirectory) {
    const fs::path runtime = base_ / "runtime";
    fs::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    const fs::path open_runtime = base_ / "open-runtime";
    fs::create_directories(open_runtime);
    ::chmod(open_runtime.c_str(), 0777);
    // clang-format off
    const struct { const char* dir; mode_t mode; const char* xdg; const char* made_in; const char* said; } cases[] = {
        {"private",       0700,  nullptr,        "private", ""},
        {"sticky",        01777, nullptr,        "sticky",  ""},
        {"open",          0777,  "runtime",      "runtime", "others may write in it and it is not sticky"},
        {"group",         0770,  "runtime",      "runtime", "others may write in it and it is not sticky"},
        {"open",          0777,  nullptr,        nullptr,   "XDG_RUNTIME_DIR is not set"},
        {"open",          0777,  "open-runtime", nullptr,   "open-runtime: others may write in it"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.dir) + " " + (c.xdg ? c.xdg : "no runtime directory"));
        const fs::path dir = base_ / c.dir;
        fs::create_directories(dir);
        ::chmod(dir.c_str(), c.mode);
        platform::env_set("TMPDIR", dir.string());
        if (c.xdg)
            platform::env_set("XDG_RUNTIME_DIR", (base_ / c.xdg).string());
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        std::string error, notice;
        const std::string path = platform::make_work_dir(&error, &notice);
        if (c.made_in) {
            EXPECT_EQ(fs::path(path).parent_path(), base_ / c.made_in) << error;
            EXPECT_EQ(platform::work_dir_base(), (base_ / c.made_in).string());
            EXPECT_NE(notice.find(c.said), std::string::npos) << notice;
            if (*c.said) {
                EXPECT_NE(notice.find(dir.string()), std::string::npos) << notice;
            }
        } else {
            EXPECT_EQ(path, "");
            EXPECT_NE(error.find(dir.string()), std::string::npos) << error;
            EXPECT_NE(error.find(c.said), std::string::npos) << error;
        }
        platform::remove_work_dir();
        EXPECT_TRUE(fs::is_empty(dir));
    }
    ::unsetenv("XDG_RUNTIME_DIR");
    // Another user's TMPDIR, however closed, is hers to rename in.
    if (::geteuid() == 0) {
        const fs::path hers = base_ / "hers";
        fs::create_directories(hers);
        ::chmod(hers.c_str(), 0700);
        ASSERT_EQ(::chown(hers.c_str(), 65534, 65534), 0);
        platform::env_set("TMPDIR", hers.string());
        std::string error;
        EXPECT_EQ(platform::make_work_dir(&error), "");
        EXPECT_NE(error.find("belongs to another user (uid 65534)"), std::string::npos) << error;
    }
}

// A later start that cannot see this run's pid (another pid namespace on a
// shared TMPDIR) finds only a name whose pid is gone: the lock held on the
// directory still keeps its sweep away from a running station's files.
TEST_F(WorkDir, TheSweepLeavesTheDirectoryOfARunningStationWhosePidItCannotSee) {
    const fs::path work = platform::make_work_dir();
    ASSERT_FALSE(work.empty());
    const fs::path seen_as = base_ / ("station-" + std::to_string(::getuid()) + "-" +
                                      std::to_string(ended_pid()) + "-Ss8Tt9");
    fs::rename(work, seen_as);
    const int fd = platform::file_create(work.string() + "/answers");
    ASSERT_GE(fd, 0);
    platform::file_close(fd);

    EXPECT_EQ(platform::remove_stale_work_dirs(), 0);
    EXPECT_TRUE(fs::exists(seen_as / "answers"));
    // The lock is the directory's own: another open of it cannot take it.
    const int other = ::open(seen_as.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(other, 0);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(errno, EWOULDBLOCK);
    ::close(other);
}

// The directory renamed away and a link put in its place: every file call
// on a path into it still reaches the directory held, a program run from
// it is the file written there, and the removal takes the directory under
// its new name. What the link leads to is never touched.
TEST_F(WorkDir, FilesInItAreReachedByItsDescriptorWhateverIsDoneToItsName) {
    const fs::path work = platform::make_work_dir();
    ASSERT_FALSE(work.empty());
    const fs::path decoy = base_ / "decoy";
    fs::create_directories(decoy);
    std::ofstream(decoy / "old") << "decoy's own";
    std::ofstream(decoy / "tool") << "#!/bin/sh\necho decoy > '" << (decoy / "ran").string()
                                  << "'\n";
    ::chmod((decoy / "tool").c_str(), 0755);
    const fs::path moved = base_ / "moved";
    fs::rename(work, moved);
    fs::create_directory_symlink(decoy, work);

    const std::string w = work.string();
    int fd = platform::file_create(w + "/made");
    ASSERT_GE(fd, 0);
    ASSERT_EQ(platform::file_write(fd, "made", 4), 4);
    platform::file_close(fd);
    std::FILE* f = platform::stream_open(w + "\\streamed", "w+bx");
    ASSERT_NE(f, nullptr);
    std::fputs("streamed", f);
    std::fclose(f);
    fd = platform::file_create_new(w + "/tool", 0700);
    ASSERT_GE(fd, 0);
    const std::string tool = "#!/bin/sh\npwd > ran-here\n";
    ASSERT_EQ(platform::file_write(fd, tool.data(), tool.size()), long(tool.size()));
    platform::file_close(fd);
    EXPECT_TRUE(platform::file_exists(w + "/made"));
    EXPECT_FALSE(platform::file_exists(w + "/old"));
    EXPECT_LT(platform::file_open(w + "/old", platform::OPEN_READ), 0);
    EXPECT_EQ(platform::run_child(w + "/tool", {}), 0);
    EXPECT_TRUE(platform::file_delete(w + "/made"));

    EXPECT_EQ(fs::read_symlink(work), decoy);
    EXPECT_EQ(names_in_base(),
              (std::vector<std::string>{"decoy", "moved", work.filename().string()}));
    std::vector<std::string> in_moved;
    for (const auto& e : fs::directory_iterator(moved))
        in_moved.push_back(e.path().filename().string());
    std::sort(in_moved.begin(), in_moved.end());
    EXPECT_EQ(in_moved, (std::vector<std::string>{"ran-here", "streamed", "tool"}));
    struct stat st;
    ASSERT_EQ(::stat((moved / "streamed").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string where;
    std::getline(std::ifstream(moved / "ran-here"), where);
    EXPECT_EQ(fs::path(where), moved) << "the child ran in the held directory";

    platform::remove_work_dir();
    EXPECT_EQ(names_in_base(), (std::vector<std::string>{"decoy", work.filename().string()}));
    std::vector<std::string> in_decoy;
    for (const auto& e : fs::directory_iterator(decoy))
        in_decoy.push_back(e.path().filename().string());
    std::sort(in_decoy.begin(), in_decoy.end());
    EXPECT_EQ(in_decoy, (std::vector<std::string>{"old", "tool"}));
}

// A temporary held outside the work directory goes on every way out of the
// run, and, when the run is killed outright, with its directory at the
// sweep of a later start; anything else at that name is left.
TEST_F(WorkDir, HeldTemporariesGoWithTheRunAndWithTheSweepAfterAKill) {
    const fs::path out = base_ / "out";
    fs::create_directories(out);
    auto hold = [&](const std::string& name, bool make) {
        const int dir = ::open(out.c_str(), O_RDONLY | O_DIRECTORY);
        const int slot = platform::hold_temporary(dir, out.string(), name);
        if (make) std::ofstream(out / name) << "half";
        ::close(dir);
        return slot;
    };
    pid_t pid = ::fork();
    if (pid == 0) {
        if (platform::make_work_dir().empty()) ::_exit(2);
        hold("a.csv.tmp-" + std::to_string(::getpid()) + "-host", true);
        // Held, but what has the name is a link, not the run's file.
        fs::create_symlink(out / "a.csv",
                           out / ("b.csv.tmp-" + std::to_string(::getpid()) + "-host"));
        hold("b.csv.tmp-" + std::to_string(::getpid()) + "-host", false);
        const int slot = hold("c.csv.tmp-" + std::to_string(::getpid()) + "-host", true);
        platform::release_temporary(slot); // placed: no longer the run's to remove
        ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::string p = std::to_string(pid);
    EXPECT_TRUE(fs::exists(out / ("a.csv.tmp-" + p + "-host")));
    EXPECT_EQ(platform::remove_stale_work_dirs(), 1);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(out)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left,
              (std::vector<std::string>{"b.csv.tmp-" + p + "-host", "c.csv.tmp-" + p + "-host"}));

    // The ordinary way out of a run takes them too.
    for (const std::string& n : left) fs::remove(out / n);
    pid = ::fork();
    if (pid == 0) {
        headless::install();
        hold("d.csv.tmp-" + std::to_string(::getpid()) + "-host", true);
        platform::exit_program(0);
    }
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(fs::is_empty(out));
}

} // namespace
