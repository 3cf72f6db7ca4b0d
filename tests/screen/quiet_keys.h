// The keys of a PC keyboard by class, as their key codes (a character, or
// 256 + the PC scan code), for tests of keys that a field and its form do
// nothing with; and a back end that notes the cursor each time the program
// waits for a key.
#pragma once

#include "platform/backend.h"
#include "platform/headless/headless.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace quiet_keys {

constexpr uint16_t ext(int scan) { return static_cast<uint16_t>(256 + scan); }

struct KeyClass {
    const char* name;
    std::vector<uint16_t> keys;
};

inline void PrintTo(const KeyClass& c, std::ostream* os) { *os << c.name; }

inline std::vector<uint16_t> scans(int first, int last) {
    std::vector<uint16_t> v;
    for (int s = first; s <= last; ++s) v.push_back(ext(s));
    return v;
}

inline std::vector<uint16_t> join(std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Every key of the keyboard that types no character, and the Ctrl letters,
// in classes. Scan codes as the PC keyboard gives them.
inline const std::vector<KeyClass>& classes() {
    static const std::vector<KeyClass> all = {
        {"function keys", join(scans(0x3B, 0x44), {ext(0x85), ext(0x86)})},
        {"Shift function keys", join(scans(0x54, 0x5D), {ext(0x87), ext(0x88)})},
        {"Ctrl function keys", join(scans(0x5E, 0x67), {ext(0x89), ext(0x8A)})},
        {"Alt function keys", join(scans(0x68, 0x71), {ext(0x8B), ext(0x8C)})},
        {"cursor keys",
         {ext(0x47), ext(0x48), ext(0x49), ext(0x4B), ext(0x4D), ext(0x4F), ext(0x50), ext(0x51),
          ext(0x52), ext(0x53)}},
        {"Ctrl cursor keys",
         {ext(0x77), ext(0x8D), ext(0x84), ext(0x73), ext(0x74), ext(0x75), ext(0x91), ext(0x76),
          ext(0x92), ext(0x93)}},
        {"Alt cursor keys",
         {ext(0x97), ext(0x98), ext(0x99), ext(0x9B), ext(0x9D), ext(0x9F), ext(0xA0), ext(0xA1),
          ext(0xA2), ext(0xA3)}},
        {"Tab, Enter, Esc and Backspace with their modifiers",
         {9, ext(0x0F), ext(0x94), ext(0xA5), 13, 10, ext(0x1C), 27, ext(0x01), 8, 127, ext(0x0E)}},
        {"Ctrl letters",
         {1, 2, 3, 4, 5, 6, 7, 11, 12, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26}},
        {"Alt letters", join(join(scans(0x10, 0x19), scans(0x1E, 0x26)), scans(0x2C, 0x32))},
        {"Alt digits", scans(0x78, 0x81)},
    };
    return all;
}

// The keys of a class that are not in acts (the keys the place under test
// does something with).
inline std::vector<uint16_t> quiet(const KeyClass& c, const std::set<uint16_t>& acts) {
    std::vector<uint16_t> out;
    for (uint16_t k : c.keys)
        if (!acts.count(k)) out.push_back(k);
    return out;
}

struct Cursor {
    int row = -1, col = -1;
    bool visible = false;
    bool operator==(const Cursor&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Cursor& c) {
    return os << "(" << c.row << "," << c.col << (c.visible ? "" : ", hidden") << ")";
}

// Wraps the installed back end: notes the cursor each time the program
// waits for a key. Install after headless::install, uninstall before the
// next one.
class CursorKeeper : public platform::Backend {
  public:
    platform::Backend* inner = nullptr;
    std::vector<Cursor> at_wait;

    void open() override { inner->open(); }
    void close() override { inner->close(); }
    void show(const platform::Frame& f) override { inner->show(f); }
    void suspend() override { inner->suspend(); }
    void resume() override { inner->resume(); }
    void bell() override { inner->bell(); }
    bool next_key(platform::KeyStroke& key, int timeout_ms) override {
        if (timeout_ms < 0) {
            Cursor c;
            headless::shown_cursor(c.row, c.col, c.visible);
            at_wait.push_back(c);
        }
        return inner->next_key(key, timeout_ms);
    }
};

} // namespace quiet_keys
