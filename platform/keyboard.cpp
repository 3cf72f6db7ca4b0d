// Keyboard services over the back end, with a one-key look-ahead so that
// key_waiting consumes nothing, and looks for a waiting key no more often
// than the back end finds worth it.
#include "platform/core_state.h"

#include <chrono>
#include <csignal>

namespace platform {
namespace {

// A key fetched by key_waiting and not yet read; lives for the process.
bool g_have_lookahead = false;
KeyStroke g_lookahead{};
// When key_waiting last asked the back end; lives for the process.
std::chrono::steady_clock::time_point g_last_poll{};

} // namespace

namespace core {
void reset_key_state() { g_have_lookahead = false; }
} // namespace core

KeyStroke read_keystroke() {
    check_termination();
    flush_video();
    if (g_have_lookahead) {
        g_have_lookahead = false;
        return g_lookahead;
    }
    for (;;) {
        KeyStroke key{};
        if (core::backend().next_key(key, -1)) return key;
        // Interrupted: a termination signal ends the program here; with the
        // input gone for good it ends as a hang-up would.
        check_termination();
        if (core::backend().input_closed()) exit_program(128 + SIGHUP);
    }
}

bool key_waiting() {
    check_termination();
    if (g_have_lookahead) return true;
    // Nothing is drawn here: a caller that changed the screen shows it
    // (flush_video) when it wants it seen.
    const int interval = core::backend().key_poll_interval_ms();
    if (interval > 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now - g_last_poll < std::chrono::milliseconds(interval)) return false;
        g_last_poll = now;
    }
    KeyStroke key{};
    if (!core::backend().next_key(key, 0)) return false;
    g_lookahead = key;
    g_have_lookahead = true;
    return true;
}

void discard_keys() {
    g_have_lookahead = false;
    KeyStroke key{};
    while (core::backend().next_key(key, 0)) {
    }
}

} // namespace platform
