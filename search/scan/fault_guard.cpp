// The SIGBUS guard of mapped reads: a handler that jumps back to the
// guarded read on the faulting thread, and chains every other fault to the
// handler installed before it.
#include "search/scan/fault_guard.h"

#include <atomic>
#include <cassert>
#include <csetjmp>
#include <cstdint>

namespace {

// The guarded range and the handler before ours; owned by the live
// MappingGuard, written before its handler is installed and after it is
// removed, so the handler only reads them. At namespace scope: a signal
// handler has no context but what it finds by name.
struct GuardState {
    std::atomic<uintptr_t> begin{0};
    std::atomic<uintptr_t> end{0};
    struct sigaction previous {};
    std::atomic<bool> live{false};
};
GuardState g_guard;

// Where a fault of this thread returns to, while it is inside guarded().
// Static TLS, so the handler reaches it without any allocation.
struct Landing {
    sigjmp_buf to;
    volatile sig_atomic_t armed = 0;
};
[[gnu::tls_model("initial-exec")]] thread_local Landing t_landing;

void pass_on(int sig, siginfo_t* info, void* context) {
    const struct sigaction& before = g_guard.previous;
    if ((before.sa_flags & SA_SIGINFO) != 0 && before.sa_sigaction != nullptr) {
        before.sa_sigaction(sig, info, context);
        return;
    }
    if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
        before.sa_handler(sig);
        return;
    }
    // The default: the access faults again on return and ends the program
    // as the signal would have; a signal that was sent is sent again.
    ::signal(sig, SIG_DFL);
    if (info == nullptr || info->si_code <= 0) ::raise(sig);
}

void on_bus(int sig, siginfo_t* info, void* context) {
    Landing& l = t_landing;
    const uintptr_t at = info != nullptr ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
    if (l.armed && info != nullptr && info->si_code > 0 && at >= g_guard.begin.load() &&
        at < g_guard.end.load()) {
        l.armed = 0;
        siglongjmp(l.to, 1);
    }
    pass_on(sig, info, context);
}

} // namespace

MappingGuard::MappingGuard(const void* base, size_t size) {
    assert(!g_guard.live.load());
    g_guard.begin.store(reinterpret_cast<uintptr_t>(base));
    g_guard.end.store(reinterpret_cast<uintptr_t>(base) + size);
    struct sigaction ours {};
    sigemptyset(&ours.sa_mask);
    ours.sa_sigaction = on_bus;
    // SA_NODEFER: the jump leaves the handler without restoring the mask,
    // so SIGBUS must not be blocked while it runs.
    ours.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    ::sigaction(SIGBUS, &ours, &g_guard.previous);
    g_guard.live.store(true);
}

MappingGuard::~MappingGuard() {
    ::sigaction(SIGBUS, &g_guard.previous, nullptr);
    g_guard.live.store(false);
    g_guard.begin.store(0);
    g_guard.end.store(0);
}

bool guarded(void (*fn)(void*), void* arg) {
    Landing& l = t_landing;
    if (!g_guard.live.load(std::memory_order_relaxed)) {
        fn(arg);
        return true;
    }
    // The mask is not saved: the handler runs with SIGBUS unblocked.
    if (sigsetjmp(l.to, 0) != 0) return false;
    l.armed = 1;
    fn(arg);
    l.armed = 0;
    return true;
}
