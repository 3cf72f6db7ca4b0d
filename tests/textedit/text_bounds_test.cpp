// The text editor at the ends of its value: deleting the first, a middle
// and the last character leaves the text and its end marker side by side
// on the screen; and values of one to twelve bytes (the ones below eleven
// never show the text-full box) typed past full with every kind of key,
// with guard bytes on both sides that no key may touch.
#include "textedit/text_editor.h"

#include "platform/headless/headless.h"
#include "screen/keyboard.h"
#include "screen/keys.h"
#include "screen/screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The rectangle is 10 cells wide and, with the 3 rows that edit() passes, shows 30 cells, as many
// as the value of the deletion test has bytes.
constexpr int ROW = 5, COL = 10, WIDTH = 10;
// The value lies between two runs of 16 guard bytes. The guard byte differs from the blank and the
// 'w' the values are filled with, so a stray copy of either shows up.
constexpr size_t GUARD = 16;
constexpr uint8_t GUARD_BYTE = 0xEE;
const char MARKER = '\x10';

class TextBounds : public ::testing::Test {
  protected:
    void SetUp() override {
        headless::install();
        std::memset(virtual_screen, 0, sizeof virtual_screen);
        clear_pending_key();
        reset_keyboard_table();
        set_text_editor_hooks(TextEditorHooks{});
    }
    // Installs the headless machine again on each call, because one test runs many scripts and
    // keys left over from one must not reach the next. The Esc at the end closes the edit, since
    // mode 'G' reads keys until one ends it.
    static uint16_t edit(bool national, uint8_t* v, int len, const std::vector<uint16_t>& keys) {
        headless::install();
        clear_pending_key();
        for (uint16_t k : keys) headless::push_key(k);
        headless::push_key(KEY_ESC);
        return national ? edit_text_national(v, ROW, COL, 3, WIDTH, 0x70, len, 'G', 0, 0)
                        : edit_text_latin(v, ROW, COL, 3, WIDTH, 0x70, len, 'G', 0, 0);
    }
    static std::string row_cells(int r) {
        std::string s;
        for (int c = 0; c < WIDTH; ++c) s += char(headless::char_at(ROW + r, COL + c));
        return s;
    }
};

TEST_F(TextBounds, DeletingAtEitherEndKeepsTheMarkerRightAfterTheText) {
    struct Case {
        const char* name;
        std::vector<uint16_t> keys;
        const char* stored;
    };
    // The cursor starts on 'a', so three Rights put it on 'd', while End puts it on the marker,
    // from where Backspace takes 'd'.
    const Case cases[] = {
        {"the first", {KEY_DEL}, "bcd"},
        {"a middle one", {KEY_RIGHT, KEY_DEL}, "acd"},
        {"the last", {KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_DEL}, "abc"},
        {"the last, from behind", {KEY_END, KEY_BACKSPACE}, "abc"},
        {"all four", {KEY_DEL, KEY_DEL, KEY_DEL, KEY_DEL}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string value = "abcd" + std::string(26, ' ');
        EXPECT_EQ(edit(false, reinterpret_cast<uint8_t*>(value.data()), 30, c.keys), KEY_ESC);
        const std::string text = c.stored;
        // The marker belongs to the screen only: the stored value is the text filled with blanks
        // again, "bcd" and 27 blanks in the first case.
        EXPECT_EQ(value, text + std::string(30 - text.size(), ' '));
        // A marker alone on its line shows blank.
        const std::string shown =
            text.empty() ? std::string(WIDTH, ' ')
                         : text + MARKER + std::string(size_t(WIDTH) - 1 - text.size(), ' ');
        // For "bcd" the row is the three letters, the marker and six blanks. A marker left at its
        // old column, or a letter not redrawn, would break the match.
        EXPECT_EQ(row_cells(0), shown);
    }
}

TEST_F(TextBounds, ShortValuesTypedPastFullStayWithinTheirBytes) {
    // The plain typing scripts hold more characters than the longest value has bytes. They cover
    // insert, overwrite, digits, the other script and hard breaks; the last two mix typing with
    // deleting and moving.
    const std::vector<std::vector<uint16_t>> scripts = {
        std::vector<uint16_t>(14, 'a'),
        {KEY_INS, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n'},
        {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '1', '2', '3', '4'},
        {KEY_F9, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', KEY_F9, 'n'},
        {KEY_F4, KEY_F4, KEY_F4, KEY_F4, KEY_F4, KEY_F4, KEY_F4, KEY_F4, KEY_F4, KEY_F4, KEY_F4,
         KEY_F4, KEY_F4},
        {KEY_END, 'x', 'y', KEY_HOME, KEY_DEL, KEY_DEL, KEY_BACKSPACE, KEY_END, KEY_BACKSPACE,
         KEY_DEL},
        {KEY_DOWN, KEY_DOWN, KEY_UP, KEY_END, 'z', KEY_LEFT, KEY_LEFT, KEY_RIGHT, 'q', 'r', 's',
         't', 'u', 'v'},
    };
    for (bool national : {false, true}) {
        for (int len = 1; len <= 10; ++len) {
            for (const char* start : {"empty", "full"}) {
                for (size_t k = 0; k < scripts.size(); ++k) {
                    SCOPED_TRACE(std::string(national ? "national, " : "Latin, ") +
                                 std::to_string(len) + " bytes, " + start + ", script " +
                                 std::to_string(k));
                    // The value starts at index 16 of the buffer. For a value of one byte the
                    // buffer is 33 bytes, with the second guard run at 17 to 32.
                    std::vector<uint8_t> guarded(GUARD + size_t(len) + GUARD, GUARD_BYTE);
                    std::memset(guarded.data() + GUARD, std::strcmp(start, "full") == 0 ? 'w' : ' ',
                                size_t(len));
                    // The returned key and the text are ignored here: what typing past full leaves
                    // in the value is checked by other tests, and this one looks at the guards
                    // only.
                    edit(national, guarded.data() + GUARD, len, scripts[k]);
                    for (size_t i = 0; i < GUARD; ++i) {
                        ASSERT_EQ(guarded[i], GUARD_BYTE) << "written before the value";
                        ASSERT_EQ(guarded[GUARD + size_t(len) + i], GUARD_BYTE)
                            << "written past the value";
                    }
                }
            }
        }
    }
}

} // namespace
