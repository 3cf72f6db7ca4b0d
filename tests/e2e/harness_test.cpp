// The harness itself: what it reads back from a terminal, how it waits.
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

namespace {

using e2e::KeyFamily;
using e2e::Session;

TEST(Harness, ReadsTextColoursCursorAndAlternateScreenBack) {
    // Red on brown "hi" at row 2, column 4 of the alternate screen, then
    // the cursor hidden at row 5, column 7.
    Session s({"/bin/sh", "-c",
               "printf '\\033[?1049h\\033[3;5H\\033[31;43mhi\\033[0m\\033[6;8H\\033[?25l'; sleep 5"});
    ASSERT_TRUE(s.wait_for_text("hi")) << s.screen_dump();
    ASSERT_TRUE(s.settle());
    EXPECT_EQ(s.row_text(2).substr(4, 2), "hi");
    EXPECT_EQ(s.attribute(2, 4), 0x64);
    EXPECT_EQ(s.attribute(0, 0), 0x07);
    EXPECT_EQ(s.row_codes(2)[4], 'h');
    EXPECT_TRUE(s.alt_screen());
    EXPECT_FALSE(s.cursor_visible());
    EXPECT_EQ(s.cursor_row(), 5);
    EXPECT_EQ(s.cursor_col(), 7);
}

TEST(Harness, GivesTheExitStatusAndStopsWaitingAtTheTimeout) {
    Session quick({"/bin/sh", "-c", "exit 3"});
    std::optional<int> status = quick.wait_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 3);

    Session slow({"/bin/sleep", "30"});
    EXPECT_FALSE(slow.wait_exit(200).has_value());
    slow.signal(SIGTERM);
    status = slow.wait_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFSIGNALED(*status));
}

TEST(Harness, ProgramGetsTheTerminalsSizeEnvironmentAndDirectory) {
    e2e::Options options;
    options.rows = 20;
    options.cols = 70;
    options.term = "rxvt-unicode-256color";
    options.env = {{"STATION_E2E", "yes"}};
    options.cwd = "/tmp";
    Session s({"/bin/sh", "-c", "echo \"$(stty size) $TERM $STATION_E2E $(pwd)\"; sleep 5"}, options);
    EXPECT_TRUE(s.wait_for_text("20 70 rxvt-unicode-256color yes /tmp")) << s.screen_dump();
}

TEST(Harness, AnswersTheKittyQueryOnlyWhenAskedTo) {
    const char* script = "stty raw -echo; printf '\\033[?u\\033[c'; dd bs=1 count=14 2>/dev/null | od -An -c; sleep 5";
    e2e::Options options;
    options.answer_queries = true;
    Session answered({"/bin/sh", "-c", script}, options);
    EXPECT_TRUE(answered.wait_for_text("?   0   u")) << answered.screen_dump();
    Session silent({"/bin/sh", "-c", script});
    silent.settle(300);
    EXPECT_EQ(silent.screen_dump().find("u"), std::string::npos) << silent.screen_dump();
}

TEST(KeyNames, XtermSequencesByDefault) {
    struct Case {
        const char* name;
        const char* bytes;
    } cases[] = {{"F8", "\033[19~"},  {"F1", "\033OP"},       {"S-Tab", "\033[Z"},    {"C-Left", "\033[1;5D"},
                 {"A-F8", "\033[19;3~"}, {"A-o", "\033o"},    {"C-j", "\n"},          {"Enter", "\r"},
                 {"Esc", "\033"},     {"BS", "\x7f"},         {"PgDn", "\033[6~"},    {"C-End", "\033[1;5F"},
                 {"S-F8", "\033[19;2~"}, {"C-F8", "\033[19;5~"}, {"A-9", "\0339"},   {"x", "x"}};
    for (const Case& c : cases) EXPECT_EQ(e2e::key_bytes(c.name), c.bytes) << c.name;
}

TEST(KeyNames, OtherFamiliesSendTheirOwn) {
    EXPECT_EQ(e2e::key_bytes("C-Left", KeyFamily::RXVT), "\033Od");
    EXPECT_EQ(e2e::key_bytes("S-F8", KeyFamily::RXVT), "\033[32~");
    EXPECT_EQ(e2e::key_bytes("A-F8", KeyFamily::RXVT), "\033\033[19~");
    EXPECT_EQ(e2e::key_bytes("F1", KeyFamily::LINUX_CONSOLE), "\033[[A");
    EXPECT_EQ(e2e::key_bytes("C-Enter", KeyFamily::KITTY), "\033[13;5u");
    EXPECT_EQ(e2e::key_bytes("A-o", KeyFamily::KITTY), "\033[111;3u");
    EXPECT_EQ(e2e::key_bytes("C-Enter", KeyFamily::MODIFY_OTHER_KEYS), "\033[27;5;13~");
    EXPECT_THROW(e2e::key_bytes("A-F8", KeyFamily::LINUX_CONSOLE), std::invalid_argument);
    EXPECT_THROW(e2e::key_bytes("C-Enter"), std::invalid_argument);
    EXPECT_THROW(e2e::key_bytes("Hyper"), std::invalid_argument);
}

} // namespace
