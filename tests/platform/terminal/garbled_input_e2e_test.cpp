// The real station in a pseudo-terminal, fed bytes no keyboard sends (a
// garbled report, a paste of escape codes): it keeps running, takes the
// real keys among them, and leaves as usual afterwards. A paste the
// terminal brackets is typed as text, whatever it holds, and however a slow
// link cuts its markers.
#include "tests/e2e/station_dir.h"

#include <chrono>
#include <string>
#include <sys/wait.h>
#include <thread>

namespace {

// The first criterion's value on the query form, and the picker's list
// below it (the code of its first line in column 62).
constexpr int FIRST_ROW = 5;
constexpr int LIST_TOP = 6;
constexpr int LIST_CODE = 62;

class GarbledInputE2E : public StationTest {
  protected:
    void SetUp() override {
        StationTest::SetUp();
        start();
        wait_for_form();
    }
    void expect_still_running() {
        EXPECT_FALSE(s_->wait_exit(300).has_value()) << "the station ended:\n" << s_->screen_dump();
    }
    void expect_leaves_as_usual() {
        int status = leave();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
};

TEST_F(GarbledInputE2E, TheTenBytesThatOnceCrashedItGiveSpaceAndTabAndTwoCharacters) {
    // NUL (Ctrl-Space), Tab, ESC [ cut short by ESC [ % A (a sequence with
    // an intermediate byte), then % A as typed.
    s_->send(std::string("\x00\x09\x1b\x5b\x1b\x5b\x25\x41\x25\x41", 10));
    ASSERT_TRUE(s_->settle());
    expect_still_running();
    // Space as the first key on a value opened the code picker.
    EXPECT_NE(codes(LIST_TOP, LIST_CODE, 1), " ") << s_->screen_dump();
    s_->send_key("Esc");
    ASSERT_TRUE(s_->settle());
    EXPECT_EQ(codes(LIST_TOP, LIST_CODE, 1), " ") << s_->screen_dump();
    expect_leaves_as_usual();
}

TEST_F(GarbledInputE2E, BytesThatAreNoKeysChangeNothingAndTheNextKeyIsRead) {
    const std::string noise[] = {
        "\033[" + std::string(300, '1') + ";5A",            // over-long
        "\033[<0;10;5M\033[<0;10;5m",                       // mouse reports
        "\033[1;5\033[?1u\033[?62;22c",                     // cut short, replies
        "\033[97;1:3u",                                     // a key release
        std::string("\x9b\x8f\x80\xc0\x80\xed\xa0\x80", 8), // C1 bytes, broken UTF-8
        "\033[1;2 A\033[99999999999999999999~",             // intermediate, huge number
    };
    for (const std::string& bytes : noise) {
        s_->send(bytes);
        ASSERT_TRUE(s_->settle(100));
    }
    expect_still_running();
    EXPECT_EQ(codes(FIRST_ROW, 26, 46), std::string(46, ' ')) << s_->screen_dump();
    expect_leaves_as_usual();
}

TEST_F(GarbledInputE2E, ABracketedPasteIsTypedAsTextAndPressesNoKey) {
    // A line break, F8 and Esc inside the paste: a space, then nothing.
    s_->send("\033[200~" "\xd8\xb3\xd9\x86\xd8\xaf" "\r\n"
             "\033[19~\033\033" "\xd9\x86\xd8\xa7\xd9\x85\xd9\x87" "\033[201~");
    ASSERT_TRUE(s_->settle());
    expect_still_running();
    // The row shows what typing the same text shows.
    std::unique_ptr<e2e::Session> typed = launch();
    ASSERT_TRUE(wait_for_form(*typed)) << typed->screen_dump();
    typed->send_text("سند نامه");
    ASSERT_TRUE(typed->settle());
    EXPECT_NE(typed->row_text(FIRST_ROW), s_->row_text(FIRST_ROW + 1)) << "something was typed";
    EXPECT_EQ(s_->row_text(FIRST_ROW), typed->row_text(FIRST_ROW)) << s_->screen_dump();
    EXPECT_EQ(s_->screen_dump().find(shown("شمار سندهای پاسخ پرسش")), std::string::npos)
        << "F8 in the paste searched:\n" << s_->screen_dump();
    expect_leaves_as_usual();
}

TEST_F(GarbledInputE2E, APasteWhoseEndMarkerArrivesInTwoPiecesTypesNoneOfIt) {
    s_->send("\033[200~"
             "\xd8\xb3\xd9\x86\xd8\xaf"
             "\033[201");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    s_->send("~");
    ASSERT_TRUE(s_->settle());
    expect_still_running();
    std::unique_ptr<e2e::Session> typed = launch();
    ASSERT_TRUE(wait_for_form(*typed)) << typed->screen_dump();
    typed->send_text("سند");
    ASSERT_TRUE(typed->settle());
    EXPECT_EQ(s_->row_text(FIRST_ROW), typed->row_text(FIRST_ROW)) << s_->screen_dump();
    expect_leaves_as_usual();
}

} // namespace
