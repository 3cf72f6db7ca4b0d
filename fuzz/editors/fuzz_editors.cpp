// The line and text editors on any value and any keys: a value as it may
// come from a damaged record, keys as a terminal may send them. Every call
// must end on the keys it was given without a crash, a hang, a broken
// invariant (asserts are live in the fuzzing and sanitizer builds) or a
// write outside the value.
//
// Input layout:
//
//   offset  size  meaning
//   0       1     editor: national line, Latin line, number, number in
//                 national digits, national text, Latin text (by value % 6)
//   1       2     the value's length, little-endian, taken modulo 2048 (0
//                 is allowed)
//   3       1     box row, 4 column, 5 width, 6 rows (text editors)
//   7       n     the value's first bytes (the rest are spaces)
//   7 + n   2k    k keys, two bytes each: a first byte below 0x80 with the
//                 second types the character code of the second byte; any
//                 other first byte picks one of the editors' other keys
#include "lineedit/field_editors.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "screen/keyboard.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "textedit/text_editor.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// clang-format off
const uint16_t OTHER_KEYS[] = {
    KEY_BACKSPACE, KEY_TAB, KEY_CTRL_ENTER, KEY_ENTER, KEY_ESC, KEY_CTRL_BACKSPACE, KEY_SHIFT_TAB,
    KEY_HALF_SPACE, KEY_F1, KEY_F4, KEY_F5, KEY_F8, KEY_F9, KEY_HOME, KEY_UP, KEY_PGUP, KEY_LEFT,
    KEY_RIGHT, KEY_END, KEY_DOWN, KEY_PGDN, KEY_INS, KEY_DEL, KEY_SHIFT_F8, KEY_CTRL_F8, KEY_ALT_F3,
    KEY_ALT_F4, KEY_ALT_F5, KEY_ALT_F7, KEY_ALT_F8, KEY_CTRL_LEFT, KEY_CTRL_END, 0, 1, 31, 65535,
};
// clang-format on

// A private directory for the paste file, made once for the run and
// removed at its end.
std::string paste_dir;

void remove_paste_directory() { std::filesystem::remove_all(paste_dir); }

void paste_directory() {
    if (!paste_dir.empty()) return;
    char dir[] = "/tmp/fuzz-editors-XXXXXX";
    if (::mkdtemp(dir) == nullptr) std::abort();
    paste_dir = dir;
    platform::env_set("TEMP", paste_dir);
    std::atexit(remove_paste_directory);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 7) return 0;
    paste_directory();
    headless::install();
    std::memset(virtual_screen, 0, sizeof virtual_screen);
    clear_pending_key();
    const int editor = bytes[0] % 6;
    const int length = (bytes[1] | bytes[2] << 8) % 2048;
    const int row = bytes[3] % 30, col = bytes[4] % 90, width = bytes[5], rows = bytes[6] % 30;
    size_t at = 7;
    // The value between two guard zones, so a write outside it shows.
    constexpr int GUARD = 64;
    std::vector<uint8_t> buffer(static_cast<size_t>(length + 2 * GUARD), 0xA5);
    uint8_t* value = buffer.data() + GUARD;
    std::memset(value, ' ', static_cast<size_t>(length));
    for (int i = 0; i < length && at < size; ++i) value[i] = bytes[at++];
    // Each key once the editor waits for it, so that the busy notice of the
    // paste file drops none; then enough Esc to close any box and enlarged
    // editor the last call opens, so that no window is left open (the calls
    // stop before them: a full text value would take them all).
    while (at + 1 < size) {
        const uint8_t a = bytes[at], b = bytes[at + 1];
        at += 2;
        headless::push_pause();
        headless::push_key(a < 0x80 ? b
                                    : OTHER_KEYS[b % (sizeof OTHER_KEYS / sizeof OTHER_KEYS[0])]);
    }
    constexpr size_t CLOSING_KEYS = 4;
    for (size_t i = 0; i < CLOSING_KEYS; ++i) {
        headless::push_pause();
        headless::push_key(KEY_ESC);
    }
    try {
        while (headless::keys_left() > CLOSING_KEYS) {
            switch (editor) {
            case 0: edit_line_national(value, row, col, width, 0x70, length, 'G'); break;
            case 1: edit_line_latin(value, row, col, width, 0x70, length, 'G'); break;
            case 2: edit_number(value, row, col, width, 0x70, length, false, 'G'); break;
            case 3: edit_number(value, row, col, width, 0x70, length, true, 'G'); break;
            case 4:
                edit_text_national(value, row, col, rows, width, 0x70, length, 'G', 0, 0);
                break;
            default: edit_text_latin(value, row, col, rows, width, 0x70, length, 'G', 0, 0); break;
            }
        }
    } catch (const headless::ScriptExhausted&) {
    }
    for (int i = 0; i < GUARD; ++i)
        if (buffer[static_cast<size_t>(i)] != 0xA5 ||
            buffer[static_cast<size_t>(GUARD + length + i)] != 0xA5)
            std::abort();
    return 0;
}
