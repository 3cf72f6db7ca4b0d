// A window with a frame, a shadow, national text and a national-digit
// number on a real terminal, and the title row with its TSRUS marker.
#include "tests/e2e/harness.h"

#include "charset/charset.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const std::string SAMPLE = WND_SOURCE_DIR "/sample.wnd";
const std::string SAMPLE_DATA = WND_SOURCE_DIR "/sample.data";

std::vector<int> codes_of(const std::string& stored) {
    std::vector<int> codes;
    for (char c : stored) codes.push_back(static_cast<uint8_t>(c));
    return codes;
}

std::vector<int> slice(const std::vector<int>& row, int col, size_t n) {
    return std::vector<int>(row.begin() + col, row.begin() + col + static_cast<long>(n));
}

std::unique_ptr<e2e::Session> show(const std::vector<std::string>& args,
                                   const std::vector<std::pair<std::string, std::string>>& env) {
    e2e::Options options;
    options.env = env;
    std::vector<std::string> argv = {WNDC_PROGRAM, "--show"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto s = std::make_unique<e2e::Session>(argv, options);
    s->settle(300, 5000);
    return s;
}

void end_with_a_key(e2e::Session& s) {
    s.send_key("Enter");
    const auto status = s.wait_exit();
    ASSERT_TRUE(status.has_value()) << "still running after a key";
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

TEST(WindowOnTerminal, FrameShadowNationalTextAndDigits) {
    auto s = show({SAMPLE, "--data", SAMPLE_DATA}, {{"TSRUS", "T"}});
    ASSERT_TRUE(s->wait_for_text("QA-17.3/B")) << s->screen_dump();

    // The frame, drawn inside the interior at (6, 20), 9 x 40.
    const std::vector<int> top = s->row_codes(6);
    EXPECT_EQ(top[20], 0xC9);
    EXPECT_EQ(top[21], 0xCD);
    EXPECT_EQ(top[59], 0xBB);
    EXPECT_NE(s->row_text(6).find("╔═"), std::string::npos) << "box drawing as Unicode";
    EXPECT_EQ(s->row_codes(14)[20], 0xC8);
    EXPECT_EQ(s->row_codes(10)[20], 0xBA);
    EXPECT_EQ(s->attribute(10, 20), 0x1F);

    // The title in yellow, as presentation forms the station chose.
    const std::string title = charset::national("بازیابی اسناد");
    EXPECT_EQ(slice(top, 33, title.size()), codes_of(title)) << s->row_text(6);
    EXPECT_EQ(s->attribute(6, 33), 0x1E);
    for (char c : title) {
        if (c == ' ') continue;
        EXPECT_GE(charset::to_unicode(static_cast<uint8_t>(c)), 0xFB50u) << "a presentation form";
    }

    // The document number in national digits, right-aligned in its field.
    const std::vector<int> number_row = s->row_codes(8);
    EXPECT_EQ(slice(number_row, 37, 8), (std::vector<int>{' ', ' ', ' ', 0x81, 0x82, 0x83, 0x84, 0x85}));
    EXPECT_NE(s->row_text(8).find("۱۲۳۴۵"), std::string::npos) << s->row_text(8);
    EXPECT_EQ(s->attribute(8, 40), 0x30);
    const std::string label = charset::national("شماره سند:");
    EXPECT_EQ(slice(number_row, 47, label.size()), codes_of(label));
    EXPECT_EQ(s->attribute(8, 47), 0x1F);

    // The Latin field and the shadow.
    EXPECT_EQ(s->attribute(9, 33), 0x30);
    EXPECT_EQ(s->attribute(6, 60), 0x17) << "the first row casts no shadow";
    EXPECT_EQ(s->attribute(7, 60), 0x08);
    EXPECT_EQ(s->attribute(7, 61), 0x08);
    EXPECT_EQ(s->attribute(15, 22), 0x08);
    EXPECT_EQ(s->attribute(15, 21), 0x17);
    EXPECT_EQ(s->row_codes(15)[30], 0xB1) << "the shadow keeps the characters";

    // No marker cell on this screen: no title row, no T.
    EXPECT_EQ(s->row_codes(0)[79], 0xB1);
    EXPECT_EQ(s->row_codes(0)[1], 0xB1);
    end_with_a_key(*s);
}

TEST(WindowOnTerminal, TitleRowOnlyWithTheMarkerCellAndTsrus) {
    const std::string title = charset::national("سامانه بازیابی اسناد بایگانی");
    struct Case {
        const char* tsrus; // null: unset
        bool marker;
    } cases[] = {{"TEST", true}, {"X", false}, {nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tsrus ? c.tsrus : "(unset)");
        std::vector<std::pair<std::string, std::string>> env;
        if (c.tsrus) env.push_back({"TSRUS", c.tsrus});
        auto s = show({TITLED_SOURCE}, env);
        ASSERT_TRUE(s->settle());
        const std::vector<int> row = s->row_codes(0);
        EXPECT_EQ(slice(row, 1, title.size()), codes_of(title)) << s->row_text(0);
        EXPECT_EQ(s->attribute(0, 1), 0x6E);
        EXPECT_EQ(s->attribute(0, 40), 0x6E);
        if (c.marker) {
            EXPECT_EQ(row[79], 'T');
            EXPECT_EQ(s->attribute(0, 79), 0xE0);
        } else {
            EXPECT_EQ(row[79], ' ');
            EXPECT_EQ(s->attribute(0, 79), 0x6E);
        }
        end_with_a_key(*s);
    }
}

} // namespace
