// Reads of a mapped file that fault because the file shrank under the
// mapping (SIGBUS) come back to the reader as a failed read instead of
// ending the program.
//
// While a MappingGuard lives, the process's SIGBUS handler is its own: a
// fault inside the guarded range on a thread that is inside guarded() jumps
// back out of guarded(), which returns false; any other SIGBUS goes to the
// handler that was there before, as if ours had never been installed. The
// guard restores that handler when it ends.
//
// Invariant: between the point where guarded() calls fn and the fault,
// only frames whose objects have trivial destructors stand (the jump runs
// no destructors), and no lock is held; fn writes only memory its caller
// owns and discards after a fault.
#pragma once

#include <csignal>
#include <cstddef>

class MappingGuard {
  public:
    // Pre: no other guard lives (one scan at a time).
    MappingGuard(const void* base, size_t size);
    ~MappingGuard();
    MappingGuard(const MappingGuard&) = delete;
    MappingGuard& operator=(const MappingGuard&) = delete;
};

// Runs fn(arg) on this thread; false when a fault in the guarded range
// ended it early. Without a live guard it simply runs fn.
bool guarded(void (*fn)(void*), void* arg);

// Runs a callable through guarded() (same rules for what it may hold).
template <class F> bool run_guarded(F& f) {
    return guarded([](void* p) { (*static_cast<F*>(p))(); }, &f);
}
