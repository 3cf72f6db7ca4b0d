// Esc while the search reads the data file. The demo archive is read in a
// blink, so these tests search a copy whose data file holds the demo
// records 2000 times over (184 MB), each copy's documents numbered after
// the copy before and all of them in the address table, for two criteria
// with an operator and seven that every alef of the letters' text fields
// matches, each match placed and checked: a scan of some tenths of a
// second on every core,
// while the Esc goes out within milliseconds of the bar showing. The Esc is sent
// as the kitty keyboard protocol sends it, so that it is a key at once
// rather than after the wait that tells a lone Esc from a key sequence.
#include "tests/screens/search_screen.h"

#include "archive/scramble.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

constexpr int COPIES = 2000;
// Above every document number of the demo archive.
constexpr int NUMBERS_PER_COPY = 321;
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
        for (char& c : records) c = char(uint8_t(c) ^ DOCUMENT_XOR);
        std::string copies, table;
        for (int i = 0; i < COPIES; ++i) {
            // The records lie one after another: start byte, six digits of
            // the number, five of the length.
            for (size_t at = 0; at < records.size();) {
                ASSERT_EQ(records[at], '\x01') << at;
                const int doc = std::stoi(records.substr(at + 1, 6)) + i * NUMBERS_PER_COPY;
                const size_t length = size_t(std::stoi(records.substr(at + 7, 5)));
                ASSERT_LT(doc, 1000000);
                std::string record = records.substr(at, length);
                char number[8];
                std::snprintf(number, sizeof number, "%06d", doc);
                record.replace(1, 6, number);
                table.resize(std::max(table.size(), size_t(doc + 1) * 4), '\xff');
                for (int b = 0; b < 4; ++b) table[size_t(doc) * 4 + size_t(b)] = char(uint32_t(copies.size()) >> (8 * b));
                copies += record;
                at += length;
            }
        }
        for (char& c : copies) c = char(uint8_t(c) ^ DOCUMENT_XOR);
        for (const auto& [name, bytes] : {std::pair{"VELOR.OVR", &copies}, std::pair{"RBA.dat", &table}}) {
            std::ofstream out(station_ / name, std::ios::binary | std::ios::trunc);
            out.write(bytes->data(), std::streamsize(bytes->size()));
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
    // box that tells that answers of rows beyond the limit were left out
    // (there when the reading went far enough); whether that box came.
    bool until_statistics_question() {
        // Which rows it names depends on how far the reading went.
        const std::string overflow = shown("پاسخهای بیش از حد مجاز سطرهای");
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
