// Keyboard services over the back end, with a one-key look-ahead so that
// key_waiting consumes nothing.
#include "platform/core_state.h"

#include <csignal>

namespace platform {
namespace {

// A key fetched by key_waiting and not yet read; lives for the process.
bool g_have_lookahead = false;
KeyStroke g_lookahead{};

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
    flush_video();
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
