// National-digit numbers, blank trimming, table-entry reads, the free-handle
// probe and the dissolve effect.
#include "common/services.h"

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "screen/screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string bytes(const uint8_t* p, int n) { return std::string(reinterpret_cast<const char*>(p), n); }

struct FormatCase {
    int32_t value;
    int width;
    char flag;
    std::string field;
};

class FormatNumber : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatNumber, RightAlignsInTheField) {
    const FormatCase& c = GetParam();
    uint8_t field[12];
    std::memset(field, 'X', sizeof field);
    format_number(field, c.value, c.width, c.flag);
    EXPECT_EQ(bytes(field, c.width), c.field);
    EXPECT_EQ(field[c.width], 'X'); // no terminator, nothing past the width
}

INSTANTIATE_TEST_SUITE_P(
    Services, FormatNumber,
    ::testing::Values(FormatCase{903, 3, '1', "\x89\x80\x83"}, FormatCase{7, 3, '0', "  7"},
                      FormatCase{12345, 3, '0', "123"}, FormatCase{0, 4, '0', "   0"},
                      FormatCase{-42, 5, '0', "  -42"},
                      FormatCase{-42, 5, '1', std::string("  }\x84\x82")},
                      FormatCase{7, 1, '1', "\x87"}));

struct ParseCase {
    std::string field;
    char flag;
    int32_t value;
};

class ParseNumber : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseNumber, ReadsTheDigitsOfTheField) {
    const ParseCase& c = GetParam();
    EXPECT_EQ(parse_number(reinterpret_cast<const uint8_t*>(c.field.data()),
                           static_cast<int>(c.field.size()), c.flag),
              c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Services, ParseNumber,
    ::testing::Values(ParseCase{"\x89\x80\x83", '1', 903}, ParseCase{" 42", '1', 0},
                      ParseCase{" 42", '0', 42}, ParseCase{"   ", '0', 0},
                      ParseCase{"12ab", '0', 12}, ParseCase{std::string("  }\x84\x82"), '1', -42},
                      ParseCase{" \x81\x82 ", '1', 12}, ParseCase{"-17", '0', -17}));

TEST(Services, ParseNumberReadsAtMost19Characters) {
    const std::string digits(30, '1');
    EXPECT_EQ(parse_number(reinterpret_cast<const uint8_t*>(digits.data()), 30, '0'),
              parse_number(reinterpret_cast<const uint8_t*>(digits.data()), 19, '0'));
}

TEST(Services, SkipBlanksAndTrimLengthCountBlanksAndNuls) {
    auto f = [](const char* s) { return reinterpret_cast<const uint8_t*>(s); };
    EXPECT_EQ(skip_blanks(f("    "), 4), 0);
    EXPECT_EQ(skip_blanks(f("  ab"), 4), 2);
    EXPECT_EQ(skip_blanks(f("\0 ab"), 4), 2);
    EXPECT_EQ(skip_blanks(f("ab  "), 4), 4);
    EXPECT_EQ(trim_length(f("AB  "), 4), 2);
    EXPECT_EQ(trim_length(f("AB\0 "), 4), 2);
    EXPECT_EQ(trim_length(f("    "), 4), 0);
    EXPECT_EQ(trim_length(f("  AB"), 4), 4);
}

class FileServices : public ::testing::Test {
protected:
    void SetUp() override {
        headless::install();
        char tmpl[] = "/tmp/services_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string dir;
};

TEST_F(FileServices, ReadEntryGivesTheLittleEndianValueOrMinusOne) {
    const std::string path = dir + "/RBA.dat";
    const unsigned char table[] = {1, 0, 0, 0, 0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF, 9, 9};
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(table), sizeof table);
    const int fd = platform::file_open(path, platform::OPEN_READ);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(read_entry(fd, 0), 1);
    EXPECT_EQ(read_entry(fd, 1), 0x12345678);
    EXPECT_EQ(read_entry(fd, 2), -1);
    EXPECT_EQ(read_entry(fd, 3), -1); // two bytes left: a short read
    EXPECT_EQ(read_entry(fd, 100), -1);
    EXPECT_EQ(read_entry(fd, -1), -1);
    platform::file_close(fd);
}

TEST_F(FileServices, FreeHandleIsStableAndFollowsOpenFiles) {
    const int first = free_handle();
    ASSERT_GE(first, 0);
    EXPECT_EQ(free_handle(), first);
    const int fd = platform::file_open("nul", platform::OPEN_READ);
    EXPECT_EQ(fd, first);
    EXPECT_EQ(free_handle(), first + 1);
    platform::file_close(fd);
    EXPECT_EQ(free_handle(), first);
}

TEST(Dissolve, CopiesTheImageToTheDisplay) {
    headless::install();
    std::memset(virtual_screen, 0, sizeof virtual_screen);
    Window w;
    w.row = 3;
    w.col = 7;
    w.height = 1;
    w.width = 1;
    uint8_t image[2] = {'Q', 0x4E};
    w.image = image;
    dissolve(&w);
    EXPECT_EQ(headless::char_at(3, 7), 'Q');
    EXPECT_EQ(headless::attr_at(3, 7), 0x4E);
    EXPECT_EQ(headless::char_at(3, 8), 0);
    w.image = nullptr; // not ours to free
}

TEST(Dissolve, CellsReachedComeFromTheImageAndStayInTheWindow) {
    headless::install();
    Window w;
    w.row = 2;
    w.col = 4;
    w.height = 3;
    w.width = 5;
    uint8_t image[3 * 5 * 2];
    for (int i = 0; i < 15; ++i) {
        image[2 * i] = static_cast<uint8_t>('A' + i);
        image[2 * i + 1] = 0x1F;
    }
    w.image = image;
    std::memset(platform::video(), 0, platform::VIDEO_BYTES);
    dissolve(&w);
    int reached = 0;
    for (int r = 0; r < SCREEN_ROWS; ++r)
        for (int c = 0; c < SCREEN_COLS; ++c) {
            const uint8_t ch = headless::char_at(r, c);
            if (ch == 0) continue;
            ASSERT_TRUE(r >= 2 && r < 5 && c >= 4 && c < 9) << r << "," << c;
            EXPECT_EQ(ch, 'A' + (r - 2) * 5 + (c - 4));
            ++reached;
        }
    EXPECT_GT(reached, 10);
    w.image = nullptr;
}

} // namespace
