// The console streams as the operator sees them on the video memory, and
// the kept error text that reaches the real standard error at the end.
#include "platform/headless/headless.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using headless::attr_at;
using headless::char_at;

class Console : public ::testing::Test {
protected:
    void SetUp() override { headless::install(); }
};

TEST_F(Console, InterpretsTextLineEndsAndCursorSequences) {
    struct Case {
        const char* name;
        std::vector<std::string> writes;
        int row, col;
        char expected;
    } cases[] = {
        {"text at home", {"AB"}, 0, 1, 'B'},
        {"new line starts a row", {"A\nB"}, 1, 0, 'B'},
        {"carriage return", {"ABC\rX"}, 0, 0, 'X'},
        {"position is 1-based", {"\033[3;5HZ"}, 2, 4, 'Z'},
        {"missing numbers are 1", {"\033[;7HQ"}, 0, 6, 'Q'},
        {"sequence split over writes", {"\033[", "12;", "40HW"}, 11, 39, 'W'},
        {"position is clamped", {"\033[99;99HE"}, 24, 79, 'E'},
        {"long text wraps", {std::string(80, '.') + "N"}, 1, 0, 'N'},
        {"and goes on along the next row", {std::string(80, '.') + "NO"}, 1, 1, 'O'},
        {"a full last row scrolls first", {"\033[25;1H" + std::string(80, '.') + "NO"}, 24, 1, 'O'},
        {"tab to the next stop", {"a\tT"}, 0, 8, 'T'},
        {"backspace", {"ab\bc"}, 0, 1, 'c'},
        {"clear homes the cursor", {"\033[5;5Hxx\033[2JH"}, 0, 0, 'H'},
    };
    for (const Case& c : cases) {
        headless::install();
        for (const std::string& w : c.writes) platform::console_write(2, w);
        EXPECT_EQ(char_at(c.row, c.col), c.expected) << c.name;
        EXPECT_EQ(attr_at(c.row, c.col), 0x07) << c.name;
    }
}

TEST_F(Console, ClearBlanksEveryCell) {
    std::memset(platform::video(), 0x1F, platform::VIDEO_BYTES);
    platform::console_write(1, "\033[2J");
    for (int i = 0; i < platform::ROWS * platform::COLS; ++i) {
        ASSERT_EQ(platform::video()[i * 2], ' ') << i;
        ASSERT_EQ(platform::video()[i * 2 + 1], 0x07) << i;
    }
}

TEST_F(Console, ScrollsUpPastTheLastRow) {
    platform::video()[0] = 'T'; // the top row goes away
    std::string text;
    for (int i = 0; i <= 25; ++i) text += (i ? "\nL" : "L") + std::to_string(i);
    platform::console_write(1, text);
    EXPECT_EQ(headless::row_text(0).substr(0, 3), "L1 ");
    EXPECT_EQ(headless::row_text(24).substr(0, 4), "L25 ");
    EXPECT_EQ(attr_at(24, 10), 0x07);
}

TEST_F(Console, BellsRingAndLeaveTheScreen) {
    platform::console_write(1, "\033[1;1HIEDF\a\a");
    platform::bell();
    EXPECT_EQ(headless::bell_count(), 3);
    EXPECT_EQ(headless::row_text(0).substr(0, 5), "IEDF ");
}

TEST_F(Console, WritesAreShownAtOnce) {
    platform::console_printf(1, "n=%d", 42);
    EXPECT_EQ(headless::shown_cells()[2], '=');
    EXPECT_EQ(headless::shown_cells()[6], '2');
}

TEST_F(Console, ErrorTextReachesTheRealStandardErrorAtExit) {
    EXPECT_EXIT(
        {
            headless::install();
            platform::console_printf(2, "\n error on seek file %s rec %d in get_rec", "DocNo.dat", 5);
            platform::console_write(2, "\033[1;1HIEDF\a\a");
            platform::console_write(1, "standard output text");
            platform::exit_program(7);
        },
        ::testing::ExitedWithCode(7), "^ error on seek file DocNo.dat rec 5 in get_recIEDF\n$");
}

// Runs body in a child process whose standard output is a pipe; gives what
// the child wrote there.
std::string standard_output_of(void (*body)()) {
    int out[2];
    if (::pipe(out) != 0) return "pipe failed";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        body();
        ::_exit(99);
    }
    ::close(out[1]);
    std::string text;
    char buf[256];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return text;
}

TEST(ConsoleOutput, StandardOutputTextIsKeptForTheRealStandardOutput) {
    std::string text = standard_output_of([] {
        headless::install();
        platform::console_write(1, "\033[2J\a");
        platform::console_write(1, "Unable to open catalogue file DocNo\n");
        platform::exit_program(0);
    });
    EXPECT_EQ(text, "Unable to open catalogue file DocNo\n");
}

} // namespace
