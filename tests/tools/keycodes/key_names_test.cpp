// The names keycodes shows for key codes: every key the station acts on by
// its name, and the families of codes by their rule.
#include "tools/keycodes/key_names.h"

#include "screen/keys.h"

#include <gtest/gtest.h>

namespace {

TEST(KeyNames, TheStationsKeysShowByName) {
    struct Case {
        uint16_t code;
        const char* name;
    } cases[] = {
        {KEY_BACKSPACE, "Backspace"},
        {KEY_TAB, "Tab"},
        {KEY_CTRL_ENTER, "Ctrl-Enter"},
        {KEY_ENTER, "Enter"},
        {KEY_ESC, "Esc"},
        {KEY_SPACE, "Space"},
        {KEY_CTRL_BACKSPACE, "Ctrl-Backspace"},
        {KEY_SHIFT_TAB, "Shift-Tab"},
        {KEY_ALT_O, "Alt-O"},
        {KEY_HALF_SPACE, "Half-space"},
        {KEY_F1, "F1"},
        {KEY_F9, "F9"},
        {KEY_HOME, "Home"},
        {KEY_PGDN, "PgDn"},
        {KEY_DEL, "Del"},
        {KEY_SHIFT_F8, "Shift-F8"},
        {KEY_CTRL_F8, "Ctrl-F8"},
        {KEY_ALT_F3, "Alt-F3"},
        {KEY_ALT_F8, "Alt-F8"},
        {KEY_CTRL_LEFT, "Ctrl-Left"},
        {KEY_CTRL_END, "Ctrl-End"},
        {KEY_ALT_9, "Alt-9"},
        {1, "Ctrl-A"},
        {'a', "'a'"},
        {0xA7, "character 0xA7"},
        {256 + 0xFE, "scan code 0xFE"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(key_name(c.code), c.name) << c.code;
}

} // namespace
