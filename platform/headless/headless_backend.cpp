// The headless back end: keeps what it is shown, serves scripted keys,
// counts bells and terminal hand-overs.
#include "platform/headless/headless.h"

#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace headless {
namespace {

// The scan code of the US-layout key that types ch, 0 for none.
uint8_t scan_for(uint8_t ch) {
    static const char* const rows[] = {
        "1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./",
    };
    static const char* const shifted[] = {
        "!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?",
    };
    static const uint8_t first_scan[] = {0x02, 0x10, 0x1E, 0x2B};
    switch (ch) {
    case 8: return 0x0E;
    case 9: return 0x0F;
    case 10:
    case 13: return 0x1C;
    case 27: return 0x01;
    case 32: return 0x39;
    case 127: return 0x0E;
    default: break;
    }
    if (ch >= 1 && ch <= 26) ch = static_cast<uint8_t>('a' + ch - 1); // Ctrl-letter
    for (int r = 0; r < 4; ++r) {
        for (const char* keys : {rows[r], shifted[r]}) {
            const char* at = ch ? std::strchr(keys, ch) : nullptr;
            if (at) return static_cast<uint8_t>(first_scan[r] + (at - keys));
        }
    }
    return 0;
}

class HeadlessBackend final : public platform::Backend {
public:
    void open() override {}
    void close() override {}
    void show(const platform::Frame& frame) override {
        std::memcpy(shown, frame.cells, platform::VIDEO_BYTES);
        cursor_row = frame.cursor_row;
        cursor_col = frame.cursor_col;
        cursor_visible = (frame.cursor_start & 0x20) == 0;
    }
    bool next_key(platform::KeyStroke& key, int timeout_ms) override {
        while (!script.empty() && script.front().kind != Entry::KEY) {
            if (script.front().kind == Entry::PAUSE && timeout_ms >= 0) return false;
            if (script.front().kind == Entry::SNAPSHOT) pictures.push_back(screen_text());
            script.pop_front();
        }
        if (script.empty()) {
            if (timeout_ms < 0) throw ScriptExhausted();
            return false;
        }
        key = script.front().key;
        script.pop_front();
        return true;
    }
    void suspend() override { ++suspends; }
    void resume() override { ++resumes; }
    void bell() override { ++bells; }

    void reset() {
        std::memset(shown, 0, sizeof shown);
        cursor_row = cursor_col = 0;
        cursor_visible = true;
        script.clear();
        pictures.clear();
        bells = suspends = resumes = 0;
    }

    uint8_t shown[platform::VIDEO_BYTES] = {};
    int cursor_row = 0, cursor_col = 0;
    bool cursor_visible = true;
    // A scripted key, or a marker asking for a picture of the screen at the
    // moment the program reads past it.
    // A pause stands for time passing: a poll sees no key before it, a
    // blocking read waits past it.
    struct Entry {
        enum Kind { KEY, SNAPSHOT, PAUSE } kind;
        platform::KeyStroke key;
    };
    std::deque<Entry> script;
    std::vector<std::string> pictures;
    int bells = 0, suspends = 0, resumes = 0;
};

// The one headless back end; made on first install and never destroyed,
// because the exit path may still close it while statics go away.
HeadlessBackend& the_backend() {
    static HeadlessBackend* backend = new HeadlessBackend;
    return *backend;
}

} // namespace

void install() {
    HeadlessBackend& b = the_backend();
    b.reset();
    platform::reset_platform_state();
    platform::clear_exit_handlers();
    platform::set_heap_limit(0);
    platform::set_disk_free_override(-1);
    platform::reset_file_ops();
    platform::install_backend(&b);
}

void push_key(uint16_t key_code) {
    platform::KeyStroke key{};
    if (key_code < 256) {
        key.ch = static_cast<uint8_t>(key_code);
        key.scan = scan_for(key.ch);
    } else {
        key.ch = 0;
        key.scan = static_cast<uint8_t>(key_code - 256);
    }
    the_backend().script.push_back({HeadlessBackend::Entry::KEY, key});
}

void push_snapshot() { the_backend().script.push_back({HeadlessBackend::Entry::SNAPSHOT, {}}); }

void push_pause() { the_backend().script.push_back({HeadlessBackend::Entry::PAUSE, {}}); }

const std::vector<std::string>& snapshots() { return the_backend().pictures; }

void push_keys(std::initializer_list<uint16_t> key_codes) {
    for (uint16_t k : key_codes) push_key(k);
}

void push_text(std::string_view bytes) {
    for (char c : bytes) push_key(static_cast<uint8_t>(c));
}

size_t keys_left() {
    size_t n = 0;
    for (const auto& e : the_backend().script) n += e.kind == HeadlessBackend::Entry::KEY ? 1 : 0;
    return n;
}

int bell_count() { return the_backend().bells; }
int suspend_count() { return the_backend().suspends; }
int resume_count() { return the_backend().resumes; }

const uint8_t* shown_cells() { return the_backend().shown; }

void shown_cursor(int& row, int& col, bool& visible) {
    const HeadlessBackend& b = the_backend();
    row = b.cursor_row;
    col = b.cursor_col;
    visible = b.cursor_visible;
}

} // namespace headless
