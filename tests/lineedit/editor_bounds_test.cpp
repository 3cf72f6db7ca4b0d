// The one-line field editors after every kind of key, at the ends of
// values of 1, 2 and 80 bytes: typing past a full value in both modes,
// deleting at either end, moving past either end, Latin typing and the
// half-space. Each run edits a value with guard bytes on both sides, which
// no key may touch, and the same keys again on a heap buffer of exactly
// the value's size (where the sanitizers see a read or write past it); the
// two must end alike.
#include "lineedit/field_editors.h"

#include "platform/headless/headless.h"
#include "screen/keyboard.h"
#include "screen/keys.h"
#include "screen/screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t GUARD = 16;
constexpr uint8_t GUARD_BYTE = 0xEE;

enum class Editor { National, Latin, Number, NationalDigits };
const char* const EDITOR_NAMES[] = {"national", "Latin", "number", "national digits"};

uint16_t edit(Editor e, uint8_t* v, int len, const std::vector<uint16_t>& keys) {
    headless::install();
    clear_pending_key();
    for (uint16_t k : keys) headless::push_key(k);
    headless::push_key(KEY_PGDN); // ends every editor
    switch (e) {
    case Editor::National: return edit_line_national(v, 3, 0, std::min(len, 40), 0x70, len, 'G');
    case Editor::Latin: return edit_line_latin(v, 3, 0, std::min(len, 40), 0x70, len, 'G');
    case Editor::Number: return edit_number(v, 3, 0, std::min(len, 40), 0x70, len, false, 'G');
    default: return edit_number(v, 3, 0, std::min(len, 40), 0x70, len, true, 'G');
    }
}

std::vector<uint16_t> times(uint16_t key, int n) { return std::vector<uint16_t>(size_t(n), key); }
std::vector<uint16_t> operator+(std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(EditorBounds, NoKeyReachesPastEitherEndOfTheValue) {
    // Keys of every kind: letters, digits, a national character code, the
    // blank, and the editing and movement keys.
    const uint16_t typing[] = {'a', '7', 0xE0, ' ', '-'};
    for (int e = 0; e < 4; ++e) {
        for (int len : {1, 2, 80}) {
            for (const char* start : {"blank", "full"}) {
                std::vector<std::vector<uint16_t>> scripts;
                for (uint16_t t : typing) {
                    scripts.push_back(times(t, len + 2)); // overwriting past the end
                    scripts.push_back(std::vector<uint16_t>{KEY_INS} +
                                      times(t, len + 2)); // inserting past it
                    scripts.push_back(std::vector<uint16_t>{KEY_INS} + times(KEY_LEFT, len) +
                                      times(t, 3));
                    scripts.push_back(std::vector<uint16_t>{KEY_INS} + times(KEY_RIGHT, len) +
                                      times(t, 3));
                    scripts.push_back(std::vector<uint16_t>{KEY_F9} + times(t, len + 2) +
                                      std::vector<uint16_t>{KEY_F9, t});
                    scripts.push_back(
                        std::vector<uint16_t>{t, KEY_HALF_SPACE, t, KEY_HALF_SPACE, t});
                }
                for (uint16_t k : {KEY_DEL, KEY_BACKSPACE, KEY_HOME, KEY_END, KEY_INS, KEY_F4}) {
                    scripts.push_back(times(k, len + 2));
                    scripts.push_back(times(KEY_LEFT, len - 1) + times(k, len + 2));
                    scripts.push_back(times(KEY_RIGHT, len - 1) + times(k, len + 2));
                }
                for (const std::vector<uint16_t>& keys : scripts) {
                    SCOPED_TRACE(std::string(EDITOR_NAMES[e]) + ", " + std::to_string(len) +
                                 " bytes, " + start + ", " + std::to_string(keys.size()) +
                                 " keys from " + std::to_string(keys[0]));
                    const uint8_t fill =
                        std::strcmp(start, "full") == 0 ? (e >= 2 ? '9' : 'x') : ' ';
                    std::vector<uint8_t> guarded(GUARD + size_t(len) + GUARD, GUARD_BYTE);
                    std::memset(guarded.data() + GUARD, fill, size_t(len));
                    edit(Editor(e), guarded.data() + GUARD, len, keys);
                    for (size_t i = 0; i < GUARD; ++i) {
                        ASSERT_EQ(guarded[i], GUARD_BYTE) << "written before the value";
                        ASSERT_EQ(guarded[GUARD + size_t(len) + i], GUARD_BYTE)
                            << "written past the value";
                    }
                    std::unique_ptr<uint8_t[]> exact(new uint8_t[size_t(len)]);
                    std::memset(exact.get(), fill, size_t(len));
                    edit(Editor(e), exact.get(), len, keys);
                    ASSERT_EQ(std::memcmp(exact.get(), guarded.data() + GUARD, size_t(len)), 0);
                }
            }
        }
    }
}

} // namespace
