// Key reading, the shared last and pending key, and the keyboard table.
#include "screen/keyboard.h"

#include "charset/charset.h"
#include "platform/platform.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Shared by every key loop for the whole run: what one loop reads or
// pushes back, the next one takes (last_key, push_back_key).
uint16_t the_last_key = 0;
bool the_key_pending = false;

// The table map_key uses; filled on the first map_key of the run from the
// built-in table, then from kybt.dat when there is one.
uint8_t key_table[128];
bool key_table_loaded = false;

void load_key_table() {
    key_table_loaded = true;
    std::memcpy(key_table, charset::keyboard_table, sizeof key_table);
    const char* root = platform::env_get("ROOT");
    if (root == nullptr) return;
    const std::string path = std::string(root) + "\\kybt.dat";
    if (!platform::file_exists(path)) return;
    int fd = platform::file_open(path, platform::OPEN_READ);
    if (fd < 0) return;
    // A short file replaces only the bytes it has.
    uint8_t bytes[sizeof key_table];
    long got = platform::file_read(fd, bytes, sizeof bytes);
    if (got > 0) std::memcpy(key_table, bytes, static_cast<size_t>(got));
    platform::file_close(fd);
}

} // namespace

uint16_t read_key() {
    if (the_key_pending) {
        the_key_pending = false;
        return the_last_key;
    }
    const platform::KeyStroke k = platform::read_keystroke();
    the_last_key = k.ch != 0 ? k.ch : static_cast<uint16_t>(256 + k.scan);
    return the_last_key;
}

void push_back_key(uint16_t key) {
    the_last_key = key;
    the_key_pending = true;
}

void clear_pending_key() { the_key_pending = false; }
bool key_pending() { return the_key_pending; }
uint16_t last_key() { return the_last_key; }

uint8_t map_key(uint16_t key) {
    if (!key_table_loaded) load_key_table();
    if (key >= 32 && key < 160) return key_table[key - 32];
    // Control characters stand for themselves, and so do the character
    // codes beyond the table (a box-drawing character typed as UTF-8 arrives
    // as its own code); keys without a character type nothing.
    return key < 256 ? static_cast<uint8_t>(key) : 0;
}

void reset_keyboard_table() { key_table_loaded = false; }
