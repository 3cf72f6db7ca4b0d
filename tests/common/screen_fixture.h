// A headless screen filled with a pattern, so that tests can tell what a box
// drew and check that closing it put back every cell.
#pragma once

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "screen/keyboard.h"
#include "screen/screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

class PatternScreen : public ::testing::Test {
protected:
    void SetUp() override {
        headless::install();
        clear_pending_key();
        pattern.resize(SCREEN_BYTES);
        for (int i = 0; i < SCREEN_BYTES / 2; ++i) {
            pattern[2 * i] = static_cast<uint8_t>('a' + i % 26);
            pattern[2 * i + 1] = static_cast<uint8_t>(0x01 + i % 7);
        }
        std::memcpy(virtual_screen, pattern.data(), SCREEN_BYTES);
        std::memcpy(platform::video(), pattern.data(), SCREEN_BYTES);
    }
    bool screen_is_pattern() const {
        for (int i = 0; i < SCREEN_BYTES; ++i)
            if (platform::video()[i] != pattern[i] || virtual_screen[i] != pattern[i]) {
                ADD_FAILURE() << "cell " << i / 160 << "," << (i % 160) / 2 << (i % 2 ? " attr" : " char")
                              << " video " << int(platform::video()[i]) << " virtual "
                              << int(virtual_screen[i]) << " was " << int(pattern[i]);
                return false;
            }
        return std::memcmp(platform::video(), pattern.data(), SCREEN_BYTES) == 0 &&
               std::memcmp(virtual_screen, pattern.data(), SCREEN_BYTES) == 0;
    }
    // The frame shown at the last key read (the box while it waited).
    static uint8_t shown_char(int r, int c) { return headless::shown_cells()[r * 160 + c * 2]; }
    static uint8_t shown_attr(int r, int c) { return headless::shown_cells()[r * 160 + c * 2 + 1]; }
    static std::string shown_row(int r) {
        std::string s;
        for (int c = 0; c < SCREEN_COLS; ++c) s += static_cast<char>(shown_char(r, c));
        return s;
    }
    std::vector<uint8_t> pattern;
};
