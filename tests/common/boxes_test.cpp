// Error, warning and confirm boxes: sizing, colours, keys, results, and the
// screen under them put back exactly.
#include "common/boxes.h"

#include "charset/charset.h"
#include "screen/keys.h"
#include "tests/common/screen_fixture.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <ostream>
#include <string>

namespace {

using Boxes = PatternScreen;

struct SizeCase {
    int length, width, lead;
};

class BoxSizes : public PatternScreen, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(BoxSizes, ErrorBoxHasTheWidthAndLeadOfItsMessage) {
    const SizeCase c = GetParam();
    const BoxSize size = box_size(c.length);
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.lead, c.lead);

    const std::string message(c.length, 'm');
    headless::push_key(KEY_ESC);
    error_box(message.c_str());
    EXPECT_EQ(headless::keys_left(), 0u);
    // The box as it waited for Esc: two rows at row 20 from column 3.
    for (int col = 3; col < 3 + c.width; ++col) EXPECT_EQ(shown_attr(20, col) & 0xF0, 0x60) << col;
    EXPECT_NE(shown_attr(20, 3 + c.width), 0x6F);
    for (int col = 3; col < 3 + c.lead; ++col) EXPECT_EQ(shown_char(20, col), ' ') << col;
    if (c.length > 0) {
        EXPECT_EQ(shown_row(20).substr(3 + c.lead, c.length), message);
        EXPECT_EQ(shown_char(20, 3 + c.lead + c.length), ' ');
    }
    // The Esc prompt on the second row, highlighted as the box's one field;
    // the shadow to the right of that row.
    const std::string row21 = shown_row(21);
    const size_t esc = row21.find("Esc");
    ASSERT_NE(esc, std::string::npos) << row21;
    EXPECT_EQ(shown_attr(21, static_cast<int>(esc)), 0x70);
    EXPECT_EQ(shown_attr(21, 3 + c.width), 0x08);
    EXPECT_EQ(shown_attr(21, 4 + c.width), 0x08);
    EXPECT_TRUE(screen_is_pattern());
}

INSTANTIATE_TEST_SUITE_P(Boxes, BoxSizes,
                         ::testing::Values(SizeCase{0, 25, 23}, SizeCase{22, 25, 1},
                                           SizeCase{23, 25, 1}, SizeCase{40, 42, 1}));

TEST_F(Boxes, LongMessageIsCutSoTheBoxAndShadowFitTheRow) {
    const std::string message(100, 'm');
    headless::push_key(KEY_ESC);
    error_box(message.c_str());
    EXPECT_EQ(shown_row(20).substr(4, 73), std::string(73, 'm'));
    EXPECT_EQ(shown_attr(20, 77), 0x6F);
    EXPECT_EQ(shown_attr(21, 79), 0x08);
    // Nothing wrapped onto the start of the next rows.
    for (int col = 0; col < 3; ++col) {
        EXPECT_EQ(shown_char(21, col), pattern[21 * 160 + col * 2]);
        EXPECT_EQ(shown_char(22, col), pattern[22 * 160 + col * 2]);
    }
    EXPECT_TRUE(screen_is_pattern());
}

TEST_F(Boxes, LongNationalMessageKeepsTheBeginningOfItsSentence) {
    // Stored in screen order, a national sentence begins at its right end.
    std::string message =
        charset::national("این پیام بلند را نمی‌توان در یک سطر جعبه نشان داد و پایان آن") + " " +
        charset::national("باید کنار برود تا آغاز جمله بماند");
    ASSERT_GT(message.size(), 73u);
    headless::push_key(KEY_ESC);
    error_box(message.c_str());
    EXPECT_EQ(shown_row(20).substr(4, 73), message.substr(message.size() - 73));
    EXPECT_TRUE(screen_is_pattern());
}

struct FitCase {
    const char* what;
    std::string message;
    size_t width;
    std::string fitted;
};

void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.what;
}

std::string path_message(const char* path) {
    return std::string("Error In Openning File ") + path;
}

class FitMessage : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitMessage, KeepsWhatTellsMost) {
    const FitCase& c = GetParam();
    EXPECT_EQ(fit_message(c.message, c.width), c.fitted) << c.what;
}

const std::string not_written = charset::national("پرونده نوشته نشد:");
const std::string sentence = charset::national("فایل برنامه را نمی‌توان خواند");
const std::string name_first = charset::national("را نمی‌توان ساخت");

INSTANTIATE_TEST_SUITE_P(
    Boxes, FitMessage,
    ::testing::Values(
        FitCase{"fits: as it stands", "Stop here", 9, "Stop here"},
        FitCase{"Latin keeps its left", "abcdefghijklmnop", 10, "abcdefghij"},
        FitCase{"national keeps its right", sentence, 12, sentence.substr(sentence.size() - 12)},
        FitCase{"a path keeps its file name", path_message("/srv/archive/room-2/data/VELOR.OVR"),
                40, "Error In Openning File .../VELOR.OVR"},
        FitCase{"a path keeps as many directories as fit",
                path_message("/srv/archive/room-2/data/VELOR.OVR"), 45,
                "Error In Openning File .../data/VELOR.OVR"},
        FitCase{"a name longer than the row: then the sentence's end goes",
                path_message("/srv/archive/a-very-long-file-name-that-no-box-can-hold.dat"), 40,
                "Error In Openning File .../a-very-long-f"},
        FitCase{"a path in UTF-8 makes no national sentence",
                path_message("/srv/archive/room-2/data/سند-بایگانی.dat"), 29,
                "Error In Openning File .../\xd8\xb3"},
        FitCase{"a path in a national sentence", "/srv/archive/room-2/PG1.PCX " + name_first, 30,
                ".../PG1.PCX " + name_first},
        FitCase{"a system's message after a national sentence keeps its beginning",
                 "cannot write a file beside /answers-1-3001.csv: Permission denied " +
                     not_written,
                 40, "cannot write a file be " + not_written},
        FitCase{"a system's message that fits stays whole",
                 "Permission denied " + not_written, 35, "Permission denied " + not_written},
        FitCase{"too little of it to keep: the sentence alone", "Permission denied " + not_written,
                 18, not_written},
        FitCase{"a separator the layout put at the end of the path",
                "srv/archive/PG1.PCX/ " + name_first, 30, ".../PG1.PCX/ " + name_first}));

TEST_F(Boxes, MessageTextIsShownAsItStandsEvenWithTagCharacters) {
    headless::push_key(KEY_ESC);
    error_box("a<b>\nc");
    EXPECT_EQ(shown_row(20).substr(3 + 23 - 6, 6), "a<b> c");
}

TEST_F(Boxes, ErrorBoxWaitsForEscOnly) {
    headless::push_keys({KEY_ENTER, 'x', KEY_TAB, KEY_ESC});
    error_box("Stop");
    EXPECT_EQ(headless::keys_left(), 0u);
    EXPECT_TRUE(screen_is_pattern());
}

TEST_F(Boxes, WarningBoxUsesItsOwnColours) {
    headless::push_key(KEY_ESC);
    warning_box("Careful");
    EXPECT_EQ(shown_attr(20, 3), 0x2F);
    const size_t esc = shown_row(21).find("Esc");
    ASSERT_NE(esc, std::string::npos);
    EXPECT_EQ(shown_attr(21, static_cast<int>(esc)), 0x4F);
    EXPECT_TRUE(screen_is_pattern());
}

struct ConfirmCase {
    int def;
    std::vector<uint16_t> keys;
    int result;
};

class ConfirmAnswers : public PatternScreen, public ::testing::WithParamInterface<ConfirmCase> {};

TEST_P(ConfirmAnswers, EscGivesTheDefaultAndEnterTheHighlightedChoice) {
    for (uint16_t k : GetParam().keys) headless::push_key(k);
    EXPECT_EQ(confirm_box("Go on?", GetParam().def), GetParam().result);
    EXPECT_EQ(headless::keys_left(), 0u);
    EXPECT_TRUE(screen_is_pattern());
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, ConfirmAnswers,
    ::testing::Values(ConfirmCase{0, {KEY_ESC}, 0}, ConfirmCase{1, {KEY_ESC}, 1},
                      ConfirmCase{0, {KEY_RIGHT, KEY_ESC}, 0},
                      ConfirmCase{1, {KEY_LEFT, KEY_ESC}, 1}, ConfirmCase{0, {KEY_ENTER}, 0},
                      ConfirmCase{1, {KEY_ENTER}, 1}, ConfirmCase{0, {KEY_RIGHT, KEY_ENTER}, 1},
                      ConfirmCase{1, {KEY_TAB, KEY_ENTER}, 0},
                      ConfirmCase{0, {'x', KEY_TAB, KEY_ENTER}, 1}));

TEST_F(Boxes, ConfirmBoxHighlightsTheDefaultChoice) {
    headless::push_key(KEY_ESC);
    confirm_box("Go on?", 1);
    // Two three-cell choices on the second row: the right one is choice 1.
    std::vector<int> highlighted;
    for (int col = 0; col < SCREEN_COLS; ++col)
        if (shown_attr(21, col) == 0x70) highlighted.push_back(col);
    ASSERT_EQ(highlighted.size(), 3u);
    EXPECT_GT(highlighted[0], 3 + (25 - 11) / 2 + 3);
}

// Every box over a busy notice: the notice is hidden while the box is up
// and comes back after it.
struct BoxKind {
    const char* name;
    void (*open)();
};
void PrintTo(const BoxKind& k, std::ostream* os) {
    *os << k.name;
}

class BoxOverBusy : public PatternScreen, public ::testing::WithParamInterface<BoxKind> {};

TEST_P(BoxOverBusy, HidesTheNoticeWhileItIsUp) {
    show_busy();
    headless::push_key(KEY_ESC);
    GetParam().open();
    // The notice's window spans columns 22-56 of row 20; the box covers
    // the left of it, the right must be the screen under both.
    for (int col = 40; col <= 56; ++col) {
        EXPECT_EQ(shown_char(20, col), pattern[20 * 160 + col * 2]) << col;
        EXPECT_EQ(shown_attr(20, col), pattern[20 * 160 + col * 2 + 1]) << col;
    }
    EXPECT_TRUE(busy_shown());
    EXPECT_EQ(headless::attr_at(20, 40), 0x6F) << "the notice is back";
    hide_busy();
    EXPECT_TRUE(screen_is_pattern());
}

INSTANTIATE_TEST_SUITE_P(Boxes, BoxOverBusy,
                         ::testing::Values(BoxKind{"error", [] { error_box("Stop"); }},
                                           BoxKind{"warning", [] { warning_box("Careful"); }},
                                           BoxKind{"confirm", [] { confirm_box("Go on?", 0); }}));

// Written on the way out of a fatal error: whether the busy notice showed
// through the box while it waited for Esc.
void report_notice_under_box() {
    const bool through = headless::shown_cells()[20 * 160 + 45 * 2 + 1] == 0x6F;
    std::fputs(through ? "notice through the box\n" : "box alone\n", stderr);
}

TEST(FatalError, BoxOverTheBusyNoticeStandsAlone) {
    EXPECT_EXIT(
        {
            headless::install();
            show_busy();
            platform::at_exit(report_notice_under_box);
            headless::push_key(KEY_ESC);
            fatal_error("Cannot go on");
        },
        ::testing::ExitedWithCode(1), "box alone");
}

struct ReasonCase {
    const char* what;
    std::string message;   // as the program holds it
    std::string on_stderr; // UTF-8
};
void PrintTo(const ReasonCase& c, std::ostream* os) {
    *os << c.what;
}

class FatalReason : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(FatalReason, ReadsOnStandardErrorInUtf8) {
    EXPECT_EXIT(
        {
            headless::install();
            headless::push_key(KEY_ESC);
            fatal_error(GetParam().message.c_str());
        },
        ::testing::ExitedWithCode(1), ::testing::HasSubstr(GetParam().on_stderr));
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, FatalReason,
    ::testing::Values(ReasonCase{"national text, in reading order",
                                 charset::national("فایل برنامه را نمی‌توان خواند"),
                                 "فایل برنامه را نمی‌توان خواند"},
                      ReasonCase{"a path the system named in UTF-8, as it stands",
                                 "Error In Openning File /srv/بایگانی/VELOR.OVR",
                                 "Error In Openning File /srv/بایگانی/VELOR.OVR"}));

TEST(FatalError, ShowsTheBoxAndEndsWithStatus1) {
    EXPECT_EXIT(
        {
            headless::install();
            headless::push_key(KEY_ESC);
            fatal_error("Cannot go on");
        },
        ::testing::ExitedWithCode(1), "Cannot go on");
}

} // namespace
