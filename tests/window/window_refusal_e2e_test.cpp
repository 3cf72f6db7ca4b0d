// Windows whose fields reach past their data buffer, as the people who run
// the programs meet them: the station with a broken query form window
// ends through its fatal error, and wndshow refuses a window its scratch
// buffer cannot hold; neither shows or types into bytes outside a buffer.
// Damaged window files met later in the run are said in a box, and the
// screen under it comes back.
#include "tests/e2e/station_dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What a sanitizer build writes when it finds a fault.
void expect_no_sanitizer_report(const std::string& output) {
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
}

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The station's query form window with its first field's offset (bytes
// 106-107 of the stored window) set far outside the query rows, in its own
// file and in the library rebuilt from the window files.
TEST_F(StationTest, AQueryFormFieldOutsideTheRowsEndsThroughTheFatalError) {
    const fs::path wnd = station_ / "wnd";
    std::string retm = read_all(wnd / "retm.scr");
    ASSERT_GT(retm.size(), 108u);
    retm[106] = static_cast<char>(60000 & 0xFF);
    retm[107] = static_cast<char>(60000 >> 8);
    std::ofstream(wnd / "retm.scr", std::ios::binary | std::ios::trunc) << retm;
    std::string command = std::string(WNDC_PROGRAM) + " --library " +
                          (station_ / "WINDOW.DAT").string();
    for (const char* name : {"retf", "retm", "sample", "smrym", "statm", "statm1"})
        command += " " + (wnd / (std::string(name) + ".scr")).string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    start();
    ASSERT_TRUE(s_->wait_for_text("open error on window file wnd\\retm.scr", 10000))
        << s_->screen_dump();
    s_->settle();
    s_->send_key("Esc"); // the window file's box, then the fatal error's
    ASSERT_TRUE(s_->wait_for_text("Window Open Error", 10000)) << s_->screen_dump();
    s_->settle();
    s_->send_key("Esc");
    const std::optional<int> status = s_->wait_exit(10000);
    ASSERT_TRUE(status.has_value()) << s_->screen_dump();
    ASSERT_TRUE(WIFEXITED(*status)) << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 1) << "the fatal error's status";
    EXPECT_NE(s_->output().find("reaches past the 7810-byte data buffer"), std::string::npos)
        << s_->output();
    expect_no_sanitizer_report(s_->output());
    EXPECT_FALSE(s_->alt_screen());
}

// No library, and the summary's window file cut short: the library's
// message at start and the window file's at Enter on a statistics line,
// each in a box; the statistics are there again after it.
TEST_F(StationTest, DamagedWindowFilesAreSaidInABoxAndTheScreenComesBack) {
    fs::remove(station_ / "WINDOW.DAT");
    fs::resize_file(station_ / "wnd" / "smrym.scr", 120);
    start();
    ASSERT_TRUE(
        s_->wait_for_text("Fails To Open Window Library File Library Not Activated !", 15000))
        << s_->screen_dump();
    s_->settle();
    s_->send_key("Esc");
    wait_for_form();
    open_statistics("اسناد");
    const std::string statistics = s_->screen_dump();
    s_->send_key("Enter");
    ASSERT_TRUE(s_->wait_for_text("open error on window file wnd\\smrym.scr", 10000))
        << s_->screen_dump();
    EXPECT_NE(s_->screen_dump().find("it ends inside its field table"), std::string::npos)
        << s_->screen_dump();
    s_->settle();
    s_->send_key("Esc");
    s_->settle();
    EXPECT_EQ(s_->screen_dump(), statistics) << "the screen under the box came back";
    s_->send_key("Esc");
    s_->settle();
    s_->send_key("Tab");
    s_->send_key("Enter");
    wait_for_form();
    const int status = leave();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const size_t said = s_->output().rfind("open error on window file wnd\\smrym.scr");
    ASSERT_NE(said, std::string::npos) << "standard error says it as well";
    EXPECT_NE(s_->output().find("it ends inside its field table", said), std::string::npos);
}

TEST(WndshowRefusal, AWindowItsScratchBufferCannotHoldIsRefused) {
    for (const char* markup : {"<W2,2,3,30><H27><G20,L,4090>", "<W2,2,3,30><H27><G20,L,65500>"}) {
        SCOPED_TRACE(markup);
        e2e::Session s({WNDSHOW_PROGRAM, markup});
        s.send_text("abc"); // typed at once, as an operator would
        const std::optional<int> status = s.wait_exit(10000);
        ASSERT_TRUE(status.has_value()) << s.screen_dump();
        ASSERT_TRUE(WIFEXITED(*status)) << *status;
        EXPECT_EQ(WEXITSTATUS(*status), 1);
        EXPECT_NE(s.output().find("the window could not be opened"), std::string::npos)
            << s.output();
        EXPECT_NE(s.output().find("reaches past the 4096-byte data buffer"), std::string::npos)
            << s.output();
        expect_no_sanitizer_report(s.output());
    }
}

} // namespace
