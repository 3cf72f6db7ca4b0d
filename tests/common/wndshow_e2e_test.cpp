// wndshow in a pseudo-terminal: a form filled by typing as an operator
// would, boxes shown and answered, the fatal end from a nested call, and
// what it says of markup it cannot show whole.
#include "tests/e2e/harness.h"

#include "charset/charset.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using e2e::Session;

// A national name (offset 0, 10 bytes), a Latin code (offset 10, 8 bytes)
// and a number in national digits (offset 18, 6 digits) on three rows;
// Enter or Esc ends.
const char* const FORM = "<W5,5,3,40><C1,15><S7,0><H13,27>"
                         "«نام:» <G10,A,0>↵Code <G8,L,10>↵«شماره:» <G6,N,18>";

class Wndshow : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/wndshow-e2e-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        dir_ = dir;
        out_ = dir_ + "/results";
    }
    void TearDown() override {
        std::remove(out_.c_str());
        ::rmdir(dir_.c_str());
    }
    std::vector<std::string> argv(std::vector<std::string> args) const {
        args.insert(args.begin(), {WNDSHOW_PROGRAM, "--out", out_});
        return args;
    }
    std::string results() const {
        std::ifstream in(out_);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void press(Session& s, const std::vector<std::string>& keys) {
        for (const std::string& key : keys) {
            s.send_key(key);
            ASSERT_TRUE(s.settle()) << key;
        }
    }
    static void type(Session& s, const std::string& utf8) {
        s.send_text(utf8);
        ASSERT_TRUE(s.settle()) << utf8;
    }
    static int exit_status(Session& s) {
        const std::optional<int> status = s.wait_exit();
        EXPECT_TRUE(status.has_value()) << s.screen_dump();
        if (!status || !WIFEXITED(*status)) return -1;
        return WEXITSTATUS(*status);
    }
    static void expect_restored(const Session& s) {
        EXPECT_FALSE(s.alt_screen());
        EXPECT_TRUE(s.cursor_visible());
    }
    static std::string hex(const std::string& bytes) {
        static const char digits[] = "0123456789abcdef";
        std::string s;
        for (unsigned char c : bytes) {
            s += digits[c >> 4];
            s += digits[c & 15];
        }
        return s;
    }
    std::string dir_, out_;
};

TEST_F(Wndshow, FormIsFilledByTypingAndEndsOnEnterOnTheLastField) {
    Session s(argv({FORM}));
    ASSERT_TRUE(s.wait_for_text("Code")) << s.screen_dump();
    ASSERT_TRUE(s.settle());
    // The national field, typed on the operator's national layout; the
    // blank after the word gives its last letter the final form.
    type(s, "سلام ");
    press(s, {"Tab"});
    type(s, "AB12");
    press(s, {"Down"});
    type(s, "42");
    // Up to the Latin field and Down again leave both values as they are.
    press(s, {"Up", "Down", "Enter"});
    ASSERT_EQ(exit_status(s), 0);
    expect_restored(s);

    const std::string name = std::string(6, ' ') + charset::national("سلام");
    ASSERT_EQ(name.size(), 10u);
    const std::string number = std::string(4, ' ') + "\x84\x82";
    const std::string want = "order 2 key 13\ndata " + hex(name + "AB12    " + number) + "\n";
    EXPECT_EQ(results(), want);
    EXPECT_NE(s.output().find("order 2 key 13"), std::string::npos);
}

TEST_F(Wndshow, TabAndShiftTabMoveAndEscEnds) {
    Session s(argv({FORM}));
    ASSERT_TRUE(s.wait_for_text("Code")) << s.screen_dump();
    ASSERT_TRUE(s.settle());
    press(s, {"Tab", "Tab", "Tab", "S-Tab"}); // wraps to the name, back to the number
    type(s, "7");
    press(s, {"Esc"});
    ASSERT_EQ(exit_status(s), 0);
    const std::string number = std::string(5, ' ') + "\x87";
    EXPECT_EQ(results(), "order 2 key 27\ndata " + hex(std::string(18, ' ') + number) + "\n");
}

TEST_F(Wndshow, TheFieldBeingEditedShowsItsTypingAtOnce) {
    Session s(argv({FORM}));
    ASSERT_TRUE(s.wait_for_text("Code")) << s.screen_dump();
    ASSERT_TRUE(s.settle());
    press(s, {"Tab"});
    type(s, "XY");
    EXPECT_TRUE(s.wait_for_text("Code XY")) << s.screen_dump();
    EXPECT_EQ(s.attribute(6, 10), 0x70); // the field's own colour while edited
    press(s, {"Esc"});
    EXPECT_EQ(exit_status(s), 0);
}

TEST_F(Wndshow, ErrorBoxShowsItsTextAndGoesAwayOnEsc) {
    Session s(argv({"--error", "Cannot open the file", FORM}));
    ASSERT_TRUE(s.wait_for_text("Cannot open the file")) << s.screen_dump();
    ASSERT_TRUE(s.settle());
    EXPECT_NE(s.row_text(21).find("Esc"), std::string::npos) << s.screen_dump();
    EXPECT_EQ(s.attribute(20, 3), 0x6F);
    press(s, {"Enter"}); // only Esc closes it
    EXPECT_NE(s.row_text(20).find("Cannot open the file"), std::string::npos);
    press(s, {"Esc"});
    for (int i = 0; i < 20 && s.row_text(20).find("Cannot open the file") != std::string::npos; ++i)
        s.settle();
    EXPECT_EQ(s.row_text(20).find("Cannot open the file"), std::string::npos) << s.screen_dump();
    EXPECT_TRUE(s.alt_screen());
    EXPECT_NE(s.row_text(6).find("Code"), std::string::npos); // the form is still there
    press(s, {"Esc"});
    ASSERT_EQ(exit_status(s), 0);
    EXPECT_EQ(results().rfind("error box closed\norder 0 key 27\n", 0), 0u) << results();
}

TEST_F(Wndshow, ConfirmBoxGivesTheChosenAnswer) {
    Session s(argv({"--confirm", "Go on?", "--default", "0"}));
    ASSERT_TRUE(s.wait_for_text("Go on?")) << s.screen_dump();
    ASSERT_TRUE(s.settle());
    press(s, {"Right", "Enter"});
    ASSERT_EQ(exit_status(s), 0);
    EXPECT_EQ(results(), "choice 1\n");
}

TEST_F(Wndshow, FatalErrorFromANestedCallRestoresTheTerminalAndExits1) {
    Session s(argv({"--fatal", "Error In Openning File /x/VELOR.OVR", FORM}));
    ASSERT_TRUE(s.wait_for_text("Error In Openning File")) << s.screen_dump();
    ASSERT_TRUE(s.settle());
    const size_t before = s.output().size();
    press(s, {"Esc"});
    ASSERT_EQ(exit_status(s), 1);
    expect_restored(s);
    const std::string tail = s.output().substr(before);
    EXPECT_NE(tail.find("\033[?1049l"), std::string::npos);
    // The reason stays readable on the restored terminal.
    EXPECT_NE(tail.find("Error In Openning File /x/VELOR.OVR"), std::string::npos);
    EXPECT_EQ(results(), "");
}

TEST_F(Wndshow, StoredWindowOpensFromTheLibrary) {
    e2e::Options options;
    options.cwd = STATION_DIR;
    options.env = {{"WND_LIB", std::string(STATION_DIR) + "/WINDOW.DAT"}};
    Session s(argv({"wnd/sample.scr"}), options);
    ASSERT_TRUE(s.wait_for_text("Enter")) << s.screen_dump();
    ASSERT_TRUE(s.settle());
    type(s, "12");
    press(s, {"Tab"});
    type(s, "K-7");
    press(s, {"Esc"});
    ASSERT_EQ(exit_status(s), 0);
    // Number of 8 national digits at offset 0, Latin shelf mark at 8.
    EXPECT_EQ(results(), "order 1 key 27\ndata " +
                             hex(std::string(6, ' ') + "\x81\x82" + "K-7         ") + "\n");
}

TEST_F(Wndshow, FieldsPastTheLimitOfAWindowAreSaidToBeDropped) {
    std::string markup = "<W0,0,25,80><H27>";
    for (int i = 0; i < 260; ++i) markup += "<Px\\>";
    Session s(argv({markup}));
    ASSERT_TRUE(s.wait_for_text("x")) << s.screen_dump();
    ASSERT_TRUE(s.settle());
    press(s, {"Esc"});
    ASSERT_EQ(exit_status(s), 0);
    // The 251st label begins after the two tags and 250 labels of 5 bytes.
    EXPECT_EQ(results().rfind("wndshow: a window holds 250 fields; those from byte 1267 of the "
                              "markup on are dropped\n",
                              0),
              0u)
        << results();
}

TEST_F(Wndshow, AFieldBelowItsWindowIsRefusedByName) {
    Session s(argv({"<W20,0,5,80><H27><J6,1><G5,L,0>"}));
    s.send_text("abc"); // typed at once: nothing may take it unseen
    ASSERT_EQ(exit_status(s), 1);
    expect_restored(s);
    EXPECT_NE(s.output().find("field 0 (row 5, col 0, 5 cells) lies outside the window's 5x80 "
                              "interior"),
              std::string::npos)
        << s.output();
    EXPECT_EQ(results(), "wndshow: the window could not be opened\n");
}

} // namespace
