// A clean machine for screen and window tests: headless back end, empty
// screens, no pending key, library and keyboard table forgotten.
#pragma once

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "screen/keyboard.h"
#include "screen/screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>


class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless::install();
        std::memset(virtual_screen, 0, sizeof virtual_screen);
        build_hidden = build_then_show = false;
        clear_pending_key();
        reset_keyboard_table();
        unsetenv("TSRUS");
        unsetenv("ROOT");
        unsetenv("WND_LIB");
    }

    // Bytes of virtual_screen / of the display from (row, col).
    static std::string vs_text(int row, int col, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(virtual_screen[(row * 80 + col + i) * 2]));
        return s;
    }
    static uint8_t vs_attr(int row, int col) { return virtual_screen[(row * 80 + col) * 2 + 1]; }
    static std::string video_text(int row, int col, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(platform::video()[(row * 80 + col + i) * 2]));
        return s;
    }
    static uint8_t video_attr(int row, int col) { return platform::video()[(row * 80 + col) * 2 + 1]; }
    static bool video_equals_virtual() {
        return std::memcmp(platform::video(), virtual_screen, SCREEN_BYTES) == 0;
    }
};
