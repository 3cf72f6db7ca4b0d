// The heap as the station sees it: zero-filled blocks, a free size that is
// a fixed budget less the bytes in use, and a test limit.
#include "platform/platform.h"

#include <malloc.h>

#include <cstdlib>

// The sanitizers' allocator replaces malloc and keeps its own count; the
// C library's figures then say nothing, so theirs is used when present.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace platform {
namespace {

constexpr size_t BUDGET = 64u << 20; // what free_memory counts down from

// Bytes in use above which heap_alloc fails; 0: no limit. Set by tests.
size_t g_limit = 0;

size_t allocator_bytes_in_use() {
    if (__sanitizer_get_current_allocated_bytes) return __sanitizer_get_current_allocated_bytes();
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

} // namespace

void* heap_alloc(size_t bytes) {
    if (g_limit != 0) {
        size_t used = allocator_bytes_in_use();
        if (used > g_limit || bytes > g_limit - used) return nullptr;
    }
    return std::calloc(1, bytes == 0 ? 1 : bytes);
}

void heap_free(void* p) { std::free(p); }

uint32_t free_memory() {
    size_t used = allocator_bytes_in_use();
    return used >= BUDGET ? 0 : static_cast<uint32_t>(BUDGET - used);
}

void set_heap_limit(size_t bytes_in_use_limit) { g_limit = bytes_in_use_limit; }

size_t heap_in_use() { return allocator_bytes_in_use(); }

} // namespace platform
