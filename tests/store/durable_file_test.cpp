// A file written whole or not at all: in place after the commit, and on
// every failure the file that was there before, with no temporary file
// left beside it; what it refuses to write over, how it treats a link at
// the name, and the temporary removed on the ways out of the run.
#include "store/durable_file.h"

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "tests/platform/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes of a path's last part.
size_t name_of_path_bytes(const std::string& path) {
    return path.size() - (path.find_last_of('/') + 1);
}

// The files of the directory, by name.
std::vector<std::string> names(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Writes succeed for the first allowance bytes, then fail as a full disk does.
long allowance = 0;
long write_until_full(int fd, const void* buf, size_t n) {
    if (allowance <= 0) {
        errno = ENOSPC;
        return -1;
    }
    const long take = std::min<long>(long(n), allowance);
    allowance -= take;
    return ::write(fd, buf, size_t(take));
}

class DurableFileTest : public TempDirTest {
  protected:
    void TearDown() override {
        platform::reset_file_ops();
        TempDirTest::TearDown();
    }
    std::string target() const { return (dir_ / "answers.csv").string(); }
};

TEST_F(DurableFileTest, ACommittedFileHoldsEveryByteAndReplacesTheOldOne) {
    make_file("answers.csv", "old contents");
    DurableFile f;
    std::string why;
    ASSERT_TRUE(f.open(target(), why)) << why;
    // While it is written the old file stands, the new one beside it.
    EXPECT_EQ(slurp(target()), "old contents");
    std::string expected;
    for (int i = 0; i < 5000; ++i) {
        const std::string line = "row " + std::to_string(i) + ",سلام\r\n";
        ASSERT_TRUE(f.write(line, why)) << why;
        expected += line;
    }
    ASSERT_TRUE(f.commit(why)) << why;
    EXPECT_EQ(slurp(target()), expected);
    EXPECT_EQ(f.bytes_written(), int64_t(expected.size()));
    EXPECT_EQ(names(dir_), std::vector<std::string>{"answers.csv"});
}

TEST_F(DurableFileTest, AFailedWriteLeavesTheOldFileAndNoTemporaryOne) {
    make_file("answers.csv", "old contents");
    for (long room : {0L, 10L, 70000L}) {
        SCOPED_TRACE(room);
        allowance = room;
        platform::file_ops().write = write_until_full;
        DurableFile f;
        std::string why;
        ASSERT_TRUE(f.open(target(), why)) << why;
        bool ok = true;
        for (int i = 0; i < 20000 && ok; ++i) ok = f.write("0123456789", why);
        ok = ok && f.commit(why);
        EXPECT_FALSE(ok);
        EXPECT_NE(why.find("No space left"), std::string::npos) << why;
        platform::reset_file_ops();
        EXPECT_EQ(slurp(target()), "old contents");
        EXPECT_EQ(names(dir_), std::vector<std::string>{"answers.csv"});
    }
}

TEST_F(DurableFileTest, AFileNeverCommittedLeavesNothing) {
    {
        DurableFile f;
        std::string why;
        ASSERT_TRUE(f.open(target(), why)) << why;
        ASSERT_TRUE(f.write("half a document", why));
    }
    EXPECT_TRUE(names(dir_).empty());
}

TEST_F(DurableFileTest, ADirectoryThatIsNotThereIsNamedInTheReason) {
    DurableFile f;
    std::string why;
    EXPECT_FALSE(f.open((dir_ / "nowhere" / "answers.csv").string(), why));
    EXPECT_NE(why.find("nowhere/answers.csv"), std::string::npos) << why;
    EXPECT_NE(why.find("No such file"), std::string::npos) << why;
    EXPECT_FALSE(f.commit(why));
    EXPECT_EQ(directory_of_path("/a/b/c.csv"), "/a/b");
    EXPECT_EQ(directory_of_path("/c.csv"), "/");
    EXPECT_EQ(directory_of_path("c.csv"), ".");
}

// What stands at the name decides: a file or a link is replaced (the link
// as the link, what it leads to left as it was), anything else is refused
// with its name and its kind, and nothing is made beside it.
TEST_F(DurableFileTest, WritesOverAFileOrALinkAndRefusesEverythingElse) {
    make_file("elsewhere/kept", "what the link leads to");
    const fs::path kept = dir_ / "elsewhere" / "kept";
    fs::create_directory(dir_ / "a-directory");
    ASSERT_EQ(::mkfifo((dir_ / "a-fifo").c_str(), 0600), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::mknod((dir_ / "a-null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    }
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", (dir_ / "a-socket").c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    fs::create_symlink(kept, dir_ / "a-link");
    fs::create_symlink(dir_ / "nowhere", dir_ / "a-dangling-link");
    make_file("a-file", "old");

    // clang-format off
    const struct { const char* name; TargetState state; const char* refusal; } cases[] = {
        {"new-file",        TargetState::missing,    nullptr},
        {"a-file",          TargetState::file,       nullptr},
        {"a-link",          TargetState::link,       nullptr},
        {"a-dangling-link", TargetState::link,       nullptr},
        {"a-directory",     TargetState::directory,  "is a directory"},
        {"a-fifo",          TargetState::not_a_file, "is a FIFO"},
        {"a-socket",        TargetState::not_a_file, "is a socket"},
        {"a-null",          TargetState::not_a_file, "is a character device"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!root && std::string(c.name) == "a-null") continue; // mknod needs root
        const std::string target = (dir_ / c.name).string();
        EXPECT_EQ(durable_target(target), c.state);
        DurableFile f;
        std::string why;
        const bool opened = f.open(target, why);
        if (c.refusal) {
            EXPECT_FALSE(opened);
            EXPECT_NE(why.find(target), std::string::npos) << why;
            EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
            continue;
        }
        ASSERT_TRUE(opened) << why;
        ASSERT_TRUE(f.write("new", why));
        ASSERT_TRUE(f.commit(why)) << why;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
        EXPECT_EQ(slurp(target), "new");
    }
    ::close(sock);
    EXPECT_EQ(slurp(kept), "what the link leads to");
    EXPECT_FALSE(fs::exists(dir_ / "nowhere")) << "no file made through the dangling link";
    EXPECT_TRUE(fs::is_fifo(dir_ / "a-fifo"));
    if (root) {
        EXPECT_TRUE(fs::is_character_file(dir_ / "a-null"));
    }
    for (const std::string& n : names(dir_)) EXPECT_EQ(n.find(".tmp-"), std::string::npos) << n;
}

// A FIFO put at the name after the question, before the rename, is still
// not replaced.
TEST_F(DurableFileTest, AFifoPutAtTheNameWhileTheFileIsWrittenIsNotReplaced) {
    DurableFile f;
    std::string why;
    ASSERT_TRUE(f.open((dir_ / "late").string(), why)) << why;
    ASSERT_TRUE(f.write("bytes", why));
    ASSERT_EQ(::mkfifo((dir_ / "late").c_str(), 0600), 0);
    EXPECT_FALSE(f.commit(why));
    EXPECT_NE(why.find("is a FIFO"), std::string::npos) << why;
    EXPECT_TRUE(fs::is_fifo(dir_ / "late"));
    EXPECT_EQ(names(dir_), std::vector<std::string>{"late"});
}

// The new file is its owner's alone while it is written; in place it has
// the mode of the file it replaced, or the umask's for a new one.
TEST_F(DurableFileTest, TheFileTakesTheModeOfTheOneItReplaces) {
    make_file("private", "old");
    ::chmod((dir_ / "private").c_str(), 0600);
    make_file("shared", "old");
    ::chmod((dir_ / "shared").c_str(), 0664);
    const mode_t old_mask = ::umask(022);
    // clang-format off
    const struct { const char* name; unsigned mode; } cases[] = {
        {"private", 0600},
        {"shared",  0664},
        {"new",     0644},
    };
    // clang-format on
    for (const auto& c : cases) {
        DurableFile f;
        std::string why;
        ASSERT_TRUE(f.open((dir_ / c.name).string(), why)) << why;
        struct stat st;
        ASSERT_EQ(::stat(f.temporary_path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << c.name << " while written";
        ASSERT_TRUE(f.commit(why)) << why;
        ASSERT_EQ(::stat((dir_ / c.name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.mode) << c.name;
    }
    ::umask(old_mask);
}

// A run that ends while the file is written, by any way out, leaves no
// temporary: the exit path, and the signal path that removes only what
// is safe to remove there.
TEST_F(DurableFileTest, EveryWayOutOfTheRunRemovesTheTemporary) {
    const std::string target = (dir_ / "answers.csv").string();
    // clang-format off
    const struct { const char* way; void (*end)(); } cases[] = {
        {"the exit path",   [] { platform::exit_program(3); }},
        {"a fatal signal path", [] { platform::remove_work_dir(); ::_exit(3); }},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        EXPECT_EXIT(
            {
                headless::install();
                DurableFile f;
                std::string why;
                if (!f.open(target, why) || !f.write("half", why)) ::_exit(9);
                c.end();
            },
            ::testing::ExitedWithCode(3), "");
        EXPECT_TRUE(names(dir_).empty());
    }
}

TEST_F(DurableFileTest, ATemporaryNameTakenBySomethingElseIsPassedBy) {
    const std::string target = (dir_ / "answers.csv").string();
    // A link at the name the temporary would take: never written through,
    // never removed (not a plain file).
    fs::create_symlink(dir_ / "planted", temporary_name(target));
    DurableFile f;
    std::string why;
    ASSERT_TRUE(f.open(target, why)) << why;
    EXPECT_NE(f.temporary_path(), temporary_name(target));
    ASSERT_TRUE(f.write("rows", why));
    ASSERT_TRUE(f.commit(why)) << why;
    EXPECT_EQ(slurp(target), "rows");
    EXPECT_FALSE(fs::exists(dir_ / "planted"));
    EXPECT_TRUE(fs::is_symlink(temporary_name(target)));
}

// A name as long as a file name may be (255 bytes) is written as any other:
// its temporary takes a shortened name, never one cut inside a letter, and
// a dead writer's temporary of it is swept by the next write.
TEST_F(DurableFileTest, ANameOfUpTo255BytesIsWrittenAndItsDeadTemporariesSwept) {
    std::string persian;
    while (persian.size() + 2 <= 254) persian += "\u0633"; // س, two bytes
    for (const std::string& name : {std::string(255, 'a'), std::string(250, 'b') + ".csv",
                                    persian, "x" + persian}) {
        SCOPED_TRACE(name.size());
        const std::string target = (dir_ / name).string();
        ASSERT_LE(name_of_path_bytes(temporary_name(target)), 255u);
        // A temporary left by a writer that died: a child that has ended.
        const pid_t child = ::fork();
        if (child == 0) _exit(0);
        ASSERT_GT(child, 0);
        ::waitpid(child, nullptr, 0);
        std::string stale = temporary_name(target);
        const std::string own = "." + std::to_string(::getpid()) + "-";
        stale.replace(stale.rfind(".tmp-" + std::to_string(::getpid())) + 4, own.size() - 1,
                      "-" + std::to_string(child));
        { std::ofstream(stale) << "half"; }
        ASSERT_TRUE(fs::exists(stale));
        DurableFile f;
        std::string why;
        ASSERT_TRUE(f.open(target, why)) << why;
        ASSERT_TRUE(f.write("rows", why));
        ASSERT_TRUE(f.commit(why)) << why;
        EXPECT_EQ(slurp(target), "rows");
        // The name's own file, and nothing beside it.
        EXPECT_EQ(names(dir_), std::vector<std::string>{name});
        fs::remove(target);
    }
}

} // namespace
