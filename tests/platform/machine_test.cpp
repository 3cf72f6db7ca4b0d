// Heap, disk and handle probes, the environment seen by child programs,
// and directories.
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "tests/platform/temp_dir.h"

#include <fcntl.h>
#include <csignal>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

class Machine : public ::testing::Test {
protected:
    void SetUp() override { headless::install(); }
    void TearDown() override { platform::set_heap_limit(0); }
};

TEST_F(Machine, HeapLimitMakesAllocationFail) {
    platform::set_heap_limit(platform::heap_in_use() + (1u << 20));
    EXPECT_EQ(platform::heap_alloc(2u << 20), nullptr);
    void* small = platform::heap_alloc(1000);
    ASSERT_NE(small, nullptr);
    platform::heap_free(small);
    platform::set_heap_limit(0);
    void* big = platform::heap_alloc(2u << 20);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(big)[(2u << 20) - 1], 0) << "zero-filled";
    platform::heap_free(big);
}

TEST_F(Machine, FreeMemoryComesBackAfterAllocAndFree) {
    uint32_t before = platform::free_memory();
    EXPECT_EQ(platform::free_memory(), before);
    void* block = platform::heap_alloc(64000);
    ASSERT_NE(block, nullptr);
    EXPECT_LT(platform::free_memory(), before);
    platform::heap_free(block);
    EXPECT_EQ(platform::free_memory(), before);
}

TEST_F(Machine, BlocksTakenSinceAMarkAreGivenBackAndTheOthersKept) {
    const size_t before = platform::heap_in_use();
    auto* kept = static_cast<uint8_t*>(platform::heap_alloc(100));
    const uint64_t mark = platform::heap_mark();
    void* freed_already = platform::heap_alloc(200);
    void* held = platform::heap_alloc(300);
    void* held_too = platform::heap_alloc(0);
    platform::heap_free(freed_already);
    EXPECT_EQ(platform::heap_in_use(), before + 100 + 300);
    EXPECT_EQ(platform::heap_release_since(mark), 2u) << "the two blocks still held";
    EXPECT_EQ(platform::heap_in_use(), before + 100);
    EXPECT_EQ(platform::heap_release_since(mark), 0u);
    // The block from before the mark is whole, and freed as usual.
    kept[99] = 7;
    platform::heap_free(kept);
    EXPECT_EQ(platform::heap_in_use(), before);
    (void)held, (void)held_too;
}

TEST_F(Machine, DiskFreeOverrideAndRealValue) {
    platform::set_disk_free_override(299999);
    EXPECT_EQ(platform::disk_free("."), 299999u);
    platform::set_disk_free_override(-1);
    struct statvfs st;
    ASSERT_EQ(::statvfs(".", &st), 0);
    uint64_t real = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
    uint64_t got = platform::disk_free("c:.");
    EXPECT_NEAR(static_cast<double>(got), static_cast<double>(real), 64.0 * 1024 * 1024);
    EXPECT_EQ(platform::disk_free("/no/such/dir"), 0u);
}

TEST_F(Machine, LowestFreeHandleIsStableAndSeesHeldDescriptors) {
    int first = platform::lowest_free_handle();
    ASSERT_GE(first, 0);
    EXPECT_EQ(platform::lowest_free_handle(), first);
    int held = ::open("/dev/null", O_RDONLY);
    EXPECT_EQ(held, first);
    EXPECT_NE(platform::lowest_free_handle(), first);
    ::close(held);
    EXPECT_EQ(platform::lowest_free_handle(), first);
}

TEST_F(Machine, ChildSeesTheEnvironmentAndTheTerminalIsHandedOver) {
    platform::env_set("ZOV", "x");
    EXPECT_STREQ(platform::env_get("ZOV"), "x");
    EXPECT_EQ(platform::run_child("/bin/sh", {"-c", "test \"$ZOV\" = x"}), 0);
    platform::env_set("ZOV", "y");
    EXPECT_EQ(platform::run_child("/bin/sh", {"-c", "test \"$ZOV\" = x"}), 1);
    EXPECT_EQ(platform::run_child("/bin/sh", {"-c", "exit 3"}), 3);
    EXPECT_EQ(headless::suspend_count(), 3);
    EXPECT_EQ(headless::resume_count(), 3);
    EXPECT_EQ(platform::env_get("STATION_NEVER_SET"), nullptr);
}

// A termination signal sent to the station while a child program runs is
// passed on to the child (which then gives the terminal back and ends, not
// after its own wait), and the station ends through its exit path once the
// child is gone; a child that will not end is ended for it.
struct ChildSignalCase {
    const char* name;
    const char* script;
    int signal;
    const char* output; // the child's, then the station's exit path
};

class ChildSignal : public ::testing::TestWithParam<ChildSignalCase> {};

void say_ended() { (void)!::write(STDERR_FILENO, "exit path", 9); }

TEST_P(ChildSignal, ReachesTheChildAndEndsTheStationAfterIt) {
    const ChildSignalCase c = GetParam();
    EXPECT_EXIT(
        {
            headless::install();
            platform::at_exit(say_ended);
            platform::run_child("/bin/sh", {"-c", c.script});
            (void)!::write(STDERR_FILENO, "went on", 7);
        },
        ::testing::ExitedWithCode(128 + c.signal), c.output);
}

// The child's shell notes the signal that reaches it while it waits; one
// that ignores it would say "survived" after its wait, had it not been
// ended.
#define CHILD_WAITS(sig) \
    "sleep 30 >/dev/null 2>&1 & s=$!; trap 'echo " sig " >&2; kill $s; exit 9' " sig "; kill -" sig " $PPID; wait $s"
// clang-format off
INSTANTIATE_TEST_SUITE_P(Signals, ChildSignal, ::testing::Values(
    ChildSignalCase{"Term",           CHILD_WAITS("TERM"), SIGTERM, "^TERM\nexit path$"},
    ChildSignalCase{"HangUp",         CHILD_WAITS("HUP"),  SIGHUP,  "^HUP\nexit path$"},
    ChildSignalCase{"InterruptSent",  CHILD_WAITS("INT"),  SIGINT,  "^INT\nexit path$"},
    ChildSignalCase{"ChildIgnoresIt", "trap '' TERM; kill -TERM $PPID; sleep 4 >/dev/null 2>&1 & wait $!; echo survived >&2",
                    SIGTERM, "^exit path$"}),
    [](const ::testing::TestParamInfo<ChildSignalCase>& i) { return i.param.name; });
// clang-format on
#undef CHILD_WAITS

TEST_F(Machine, ChildThatCannotStartGivesMinusOne) {
    EXPECT_EQ(platform::run_child("/no/such/viewer.exe", {}), -1);
    EXPECT_EQ(headless::resume_count(), 1) << "the terminal is taken back anyway";
}

class Directories : public TempDirTest {};

TEST_F(Directories, ChangeDirFindsUpperCaseFolders) {
    make_file("WND/RETM.SCR");
    std::string home = platform::current_dir();
    EXPECT_EQ(home, std::filesystem::current_path().string());
    ASSERT_TRUE(platform::change_dir("wnd"));
    EXPECT_EQ(platform::current_dir(), home + "/WND");
    EXPECT_TRUE(platform::change_dir("C:" + home));
    EXPECT_EQ(platform::current_dir(), home);
    EXPECT_FALSE(platform::change_dir("absent"));
    EXPECT_EQ(platform::current_dir(), home);
}

TEST(ProgramPath, IsTheRunningExecutable) {
    std::string path = platform::program_path();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_NE(path.find("platform_tests"), std::string::npos);
}

} // namespace
