// The one way out: exit handlers, terminal restore, the kept console text,
// and the termination signals that lead there.
//
// Every way out runs the same path: exit_program, a normal return from main
// (the path is registered with the C runtime), and SIGTERM, SIGHUP, SIGINT
// (noted by the handler, acted on at the next key wait).
#include "platform/core_state.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <unistd.h>

namespace platform {
namespace {

constexpr int MAX_HANDLERS = 64;

// Registered exit handlers, last one on top; each is popped before it runs,
// so it runs once however often the exit path is entered. Plain storage for
// the whole process: the path may run while statics are being destroyed.
void (*g_handlers[MAX_HANDLERS])();
int g_handler_count = 0;

volatile std::sig_atomic_t g_exiting = 0;
bool g_in_runtime_exit = false; // inside the C runtime's exit handlers
bool g_backend_closed = false;
bool g_hook_registered = false;
bool g_signals_installed = false;

volatile std::sig_atomic_t g_termination = 0;

// Notes the signal for the next key wait. A second one before the exit path
// has begun means the program is stuck away from any key wait: it then
// ends at once, as the signal would end it without this handler.
void note_termination(int sig) {
    if (g_termination == 0) {
        g_termination = sig;
    } else if (!g_exiting) {
        std::signal(sig, SIG_DFL);
        std::raise(sig);
    }
}

// The part of the exit path that must happen once, in this order: the
// handlers, the terminal, then the kept text on the restored terminal.
void run_exit_path() {
    g_exiting = 1;
    while (g_handler_count > 0) {
        void (*handler)() = g_handlers[--g_handler_count];
        handler();
    }
    if (!g_backend_closed) {
        g_backend_closed = true;
        core::backend().close();
    }
    core::write_kept_console_text();
}

void runtime_exit_hook() {
    g_in_runtime_exit = true;
    run_exit_path();
}

} // namespace

namespace core {

void ensure_exit_hook() {
    if (g_hook_registered) return;
    g_hook_registered = true;
    std::atexit(runtime_exit_hook);
}

void ensure_signal_handlers() {
    if (g_signals_installed) return;
    g_signals_installed = true;
    struct sigaction sa {};
    sa.sa_handler = note_termination;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no SA_RESTART: a blocked key wait must see EINTR
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(sig, &sa, nullptr);
}

} // namespace core

void at_exit(void (*handler)()) {
    core::ensure_exit_hook();
    if (!handler || g_handler_count >= MAX_HANDLERS) return;
    g_handlers[g_handler_count++] = handler;
}

void clear_exit_handlers() { g_handler_count = 0; }

[[noreturn]] void exit_program(int status) {
    run_exit_path();
    if (g_in_runtime_exit) {
        // Called from a handler while the C runtime is already exiting:
        // exit() may not be called again.
        std::fflush(nullptr);
        ::_exit(status & 0xFF);
    }
    std::exit(status & 0xFF);
}

int run_main(int (*main_fn)(int, char**), int argc, char** argv) {
    core::ensure_exit_hook();
    int status;
    try {
        status = main_fn(argc, argv);
    } catch (const std::exception& e) {
        console_printf(2, "\n%s\n", e.what());
        status = 70;
    } catch (...) {
        console_write(2, "\nunexpected failure\n");
        status = 70;
    }
    exit_program(status);
}

void check_termination() {
    int sig = g_termination;
    if (sig != 0 && !g_exiting) exit_program(128 + sig);
}

int pending_termination() { return g_termination; }

} // namespace platform
