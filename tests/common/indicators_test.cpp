// The busy notice and the progress bar.
#include "common/boxes.h"

#include "screen/keys.h"
#include "tests/common/screen_fixture.h"

namespace {

using Indicators = PatternScreen;

constexpr int BAR_ROW = 8 + 2, BAR_COL = 14 + 1;

int filled_cells() {
    int n = 0;
    while (n < 50 && headless::char_at(BAR_ROW, BAR_COL + n) == 219) ++n;
    return n;
}

TEST_F(Indicators, BusyNoticeOpensOnceAndClosingPutsTheScreenBack) {
    show_busy();
    EXPECT_NE(headless::row_text(20).find(" ... "), std::string::npos);
    EXPECT_EQ(headless::attr_at(20, 22), 0x6F);
    show_busy(); // already shown: nothing more is saved or drawn
    hide_busy();
    EXPECT_TRUE(screen_is_pattern());
    hide_busy(); // harmless when nothing is shown
    EXPECT_TRUE(screen_is_pattern());
}

TEST_F(Indicators, ProgressBarFillsInProportionAndCloses) {
    progress_open(200, "Caption");
    EXPECT_EQ(filled_cells(), 0);
    EXPECT_EQ(headless::char_at(BAR_ROW, BAR_COL), 176);
    EXPECT_NE(headless::row_text(8).find("Caption"), std::string::npos);
    EXPECT_EQ(progress_step(100), 0);
    EXPECT_EQ(filled_cells(), 25);
    EXPECT_EQ(progress_step(200), 0);
    EXPECT_EQ(filled_cells(), 50);
    progress_close();
    EXPECT_TRUE(screen_is_pattern());
}

TEST_F(Indicators, ProgressBarRedrawsOnlyWhenTheFilledCountChanges) {
    progress_open(200, "");
    uint8_t* video = platform::video();
    auto mark = [&] { video[BAR_ROW * 160 + (BAR_COL + 40) * 2] = 'M'; };
    auto marked = [&] { return video[BAR_ROW * 160 + (BAR_COL + 40) * 2] == 'M'; };
    progress_step(4); // 1 cell: a cell stands for 4 units
    mark();
    for (int done = 5; done < 8; ++done) {
        progress_step(done);
        EXPECT_TRUE(marked()) << done;
    }
    progress_step(8); // 2 cells: the bar is drawn again
    EXPECT_FALSE(marked());
    EXPECT_EQ(filled_cells(), 2);
    progress_close();
}

TEST_F(Indicators, StepPastTheTotalLeavesTheBarButStillPollsKeys) {
    progress_open(10, "");
    progress_step(5);
    headless::push_key('x');
    EXPECT_EQ(progress_step(11), 0);
    EXPECT_EQ(filled_cells(), 25);
    EXPECT_EQ(headless::keys_left(), 0u); // the key was read and dropped
    progress_close();
}

TEST_F(Indicators, EscAsksTheCancelQuestion) {
    progress_open(10, "");
    headless::push_keys({KEY_ESC, KEY_ESC}); // Esc, then Esc on the question: its default, go on
    EXPECT_EQ(progress_step(1), 0);
    headless::push_keys({KEY_ESC, KEY_RIGHT, KEY_ENTER}); // Esc, then the affirmative choice
    EXPECT_EQ(progress_step(2), KEY_ESC);
    EXPECT_EQ(headless::keys_left(), 0u);
    progress_close();
    EXPECT_TRUE(screen_is_pattern());
}

TEST_F(Indicators, OpeningTwiceKeepsTheFirstBar) {
    progress_open(10, "");
    progress_step(10);
    progress_open(1000, "");
    progress_step(10); // against the first total: still full
    EXPECT_EQ(filled_cells(), 50);
    progress_close();
    progress_close();
    EXPECT_TRUE(screen_is_pattern());
}

} // namespace
