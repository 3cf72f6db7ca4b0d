// Key codes, the pushed-back key, the keyboard table and the cursor.
#include "tests/screen/screen_fixture.h"

#include "charset/charset.h"
#include "screen/keys.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

using Keys = ScreenTest;

TEST_F(Keys, CharacterKeysGiveTheirCodeOthers256PlusScan) {
    headless::push_keys({'a', 1, 13, KEY_SHIFT_TAB, KEY_F8, KEY_CTRL_END});
    EXPECT_EQ(read_key(), 'a');
    EXPECT_EQ(read_key(), 1) << "Ctrl-A";
    EXPECT_EQ(read_key(), KEY_ENTER);
    EXPECT_EQ(read_key(), 256 + 15) << "Shift-Tab: scan code 15";
    EXPECT_EQ(read_key(), 256 + 66) << "F8: scan code 66";
    EXPECT_EQ(read_key(), 256 + 117) << "Ctrl-End: scan code 117";
    EXPECT_EQ(last_key(), KEY_CTRL_END);
}

TEST_F(Keys, PushedBackKeyIsReadOnceWithoutTheKeyboard) {
    headless::push_keys({'x'});
    push_back_key(KEY_LEFT);
    EXPECT_TRUE(key_pending());
    EXPECT_EQ(read_key(), KEY_LEFT);
    EXPECT_EQ(headless::keys_left(), 1u);
    EXPECT_FALSE(key_pending());
    EXPECT_EQ(read_key(), 'x');
    EXPECT_THROW(read_key(), headless::ScriptExhausted);
}

class KeyTableFile : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        dir = std::filesystem::temp_directory_path() /
              ("kybt-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    void write_table(const std::string& bytes) {
        std::ofstream(dir / "kybt.dat", std::ios::binary) << bytes;
    }
    std::filesystem::path dir;
};

TEST_F(KeyTableFile, BuiltInTableWithoutRootOrWithoutFile) {
    EXPECT_EQ(map_key('*'), 'x');
    EXPECT_EQ(map_key(' '), ' ');
    for (int key = 32; key < 160; ++key)
        EXPECT_EQ(map_key(static_cast<uint16_t>(key)), charset::keyboard_table[key - 32]) << key;
    reset_keyboard_table();
    setenv("ROOT", dir.c_str(), 1);
    EXPECT_EQ(map_key('*'), 'x') << "ROOT without kybt.dat";
}

TEST_F(KeyTableFile, FileReplacesTheTableOncePerRun) {
    write_table(std::string(128, 'Q'));
    setenv("ROOT", dir.c_str(), 1);
    EXPECT_EQ(map_key('a'), 'Q');
    EXPECT_EQ(map_key(159), 'Q');
    write_table(std::string(128, 'R'));
    EXPECT_EQ(map_key('a'), 'Q') << "not read again";
}

TEST_F(KeyTableFile, ShortFileReplacesOnlyTheBytesItHas) {
    write_table("0123"); // keys 32-35
    setenv("ROOT", dir.c_str(), 1);
    EXPECT_EQ(map_key(32), '0');
    EXPECT_EQ(map_key(35), '3');
    EXPECT_EQ(map_key(36), charset::keyboard_table[4]);
    EXPECT_EQ(map_key('*'), 'x');
}

TEST_F(Keys, CursorPositionOutsideTheScreenIsIgnored) {
    set_cursor_pos(3, 7);
    set_cursor_pos(25, 0);
    set_cursor_pos(0, 80);
    set_cursor_pos(-1, 5);
    int row = 0, col = 0;
    platform::get_cursor_pos(row, col);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(col, 7);
    set_cursor_pos(24, 79);
    platform::get_cursor_pos(row, col);
    EXPECT_EQ(row * 100 + col, 2479);
}

TEST_F(Keys, CursorShapeZeroHidesOthersSetScanLines) {
    int start = 0, end = 0;
    set_cursor_shape(0, 0);
    platform::get_cursor_shape(start, end);
    EXPECT_EQ(start, 0x26);
    EXPECT_EQ(end, 0x07);
    set_cursor_shape(1, 7);
    platform::get_cursor_shape(start, end);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 7);
}

TEST_F(Keys, ReverseBytes) {
    uint8_t odd[] = {1, 2, 3, 4, 5};
    reverse_bytes(odd, 5);
    EXPECT_EQ(std::string(odd, odd + 5), std::string("\5\4\3\2\1", 5));
    uint8_t even[] = {1, 2, 3, 4};
    reverse_bytes(even, 4);
    EXPECT_EQ(std::string(even, even + 4), std::string("\4\3\2\1", 4));
    reverse_bytes(even, 0);
    EXPECT_EQ(even[0], 4);
}

} // namespace
