// Esc while the search reads the data file. The demo archive is read in a
// blink, so these tests search a copy whose data file holds the demo
// records 2000 times over (184 MB), for two criteria with an operator and
// seven that every alef of the letters' text fields matches, each match
// placed and checked: a scan of some tenths of a second on every core,
// while the Esc goes out within milliseconds of the bar showing. The Esc is sent
// as the kitty keyboard protocol sends it, so that it is a key at once
// rather than after the wait that tells a lone Esc from a key sequence.
#include "tests/screens/search_screen.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

constexpr int COPIES = 2000;
// Form 2001 field 1 is in each of the 104 staff files of every copy, as is
// form 1001 field 2 in each letter: every one differs from the value 1.
constexpr long FULL_COUNT = 104L * COPIES;

class CancelE2E : public SearchE2E {
protected:
    void SetUp() override {
        StationTest::SetUp();
        const fs::path data = station_ / "VELOR.OVR";
        std::string records;
        {
            std::ifstream in(data, std::ios::binary);
            records.assign(std::istreambuf_iterator<char>(in), {});
        }
        ASSERT_FALSE(records.empty());
        {
            std::ofstream out(data, std::ios::binary | std::ios::trunc);
            for (int i = 0; i < COPIES; ++i) out.write(records.data(), std::streamsize(records.size()));
            ASSERT_TRUE(out.good());
        }
        e2e::Options o;
        o.cwd = elsewhere_.string();
        o.keys = e2e::KeyFamily::KITTY;
        o.answer_queries = true;
        s_ = std::make_unique<e2e::Session>(std::vector<std::string>{(station_ / "station").string()}, o);
        wait_for_form();
        if (HasFatalFailure()) return;

        set_criterion("2001", "1", "", "#");
        type_value("1");
        add_row("F6");
        set_criterion("1001", "2", "", "#");
        type_value("1");
        for (const char* field : {"4", "5", "8", "3", "4", "5", "8"}) {
            add_row("F6");
            set_criterion("1001", field, field[0] == '3' ? "1" : "", "");
            type_value("ا");
        }
    }

    // F8, Esc as soon as the bar shows; the question to stop must come
    // with the bar still on the screen and nothing else under it.
    void search_and_press_esc() {
        s_->send_key("F8");
        ASSERT_TRUE(s_->wait_for_text("░", 10000)) << s_->screen_dump();
        s_->send_key("Esc");
        ASSERT_TRUE(s_->wait_for_text(shown("کار متوقف شود؟"), 10000)) << s_->screen_dump();
        s_->settle();
        EXPECT_NE(s_->screen_dump().find("░"), std::string::npos) << s_->screen_dump();
        EXPECT_EQ(s_->screen_dump().find(shown("لطفا صبر کنید")), std::string::npos)
            << "the busy notice is left under the question\n"
            << s_->screen_dump();
    }

    // Waits for the question whether to show the statistics, passing the
    // box that tells that answers beyond the limit were left out (there
    // when the reading went far enough); whether that box came.
    bool until_statistics_question() {
        const std::string overflow = shown("پاسخهای بیش از حد مجاز کنار گذاشته شد");
        bool boxed = false;
        for (int i = 0; i < 200; ++i) {
            s_->settle(100, 1000);
            std::string screen = s_->screen_dump();
            if (screen.find(statistics_question()) != std::string::npos) return boxed;
            if (!boxed && screen.find(overflow) != std::string::npos) {
                boxed = true;
                s_->send_key("Esc");
            }
        }
        ADD_FAILURE() << "no question whether to show the statistics\n" << s_->screen_dump();
        return boxed;
    }
};

TEST_F(CancelE2E, YesStopsTheReadingAndKeepsTheHitsFoundSoFar) {
    search_and_press_esc();
    s_->send_key("Tab");
    s_->send_key("Enter");
    until_statistics_question();
    long first = number(COUNT_ROW, COUNT_COL, COUNT_CELLS),
         second = number(COUNT_ROW + 1, COUNT_COL, COUNT_CELLS);
    EXPECT_GT(first, 0) << s_->screen_dump();
    EXPECT_LT(first, FULL_COUNT);
    EXPECT_GT(second, 0);
    EXPECT_LT(second, FULL_COUNT);
    show_statistics();
    EXPECT_GT(number(STAT_DOCUMENTS_ROW, 9, 6), 0) << s_->screen_dump();
}

TEST_F(CancelE2E, NoGoesOnToTheEndOfTheFile) {
    search_and_press_esc();
    s_->send_key("Enter"); // the default answer: no
    EXPECT_TRUE(until_statistics_question()) << "every hit of the file is over the limit";
    EXPECT_EQ(number(COUNT_ROW, COUNT_COL, COUNT_CELLS), FULL_COUNT) << s_->screen_dump();
    EXPECT_EQ(number(COUNT_ROW + 1, COUNT_COL, COUNT_CELLS), FULL_COUNT) << s_->screen_dump();
}

} // namespace
