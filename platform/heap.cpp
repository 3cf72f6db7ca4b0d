// The heap as the station sees it: zero-filled blocks, a free size that is
// a fixed budget less the bytes the station holds, and a test limit.
//
// Only blocks taken through heap_alloc count (named buffers, windows, node
// buffers): that is the memory the station manages, so the figure is the
// same between two points exactly when none of it was kept. The C and C++
// libraries' own lasting allocations (stream buffers, strings made once)
// do not move it.
#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

constexpr size_t BUDGET = 64u << 20; // what free_memory counts down from

// Bytes in use above which heap_alloc fails; 0: no limit. Set by tests.
size_t g_limit = 0;

// Bytes held in blocks of heap_alloc; whole run.
size_t g_in_use = 0;

// Every block carries its size in front, kept to the strictest alignment.
constexpr size_t HEADER = alignof(std::max_align_t);

size_t allocator_bytes_in_use() { return g_in_use; }

} // namespace

void* heap_alloc(size_t bytes) {
    if (g_limit != 0) {
        size_t used = allocator_bytes_in_use();
        if (used > g_limit || bytes > g_limit - used) return nullptr;
    }
    if (bytes > SIZE_MAX - HEADER) return nullptr;
    auto* raw = static_cast<unsigned char*>(std::calloc(1, HEADER + (bytes == 0 ? 1 : bytes)));
    if (raw == nullptr) return nullptr;
    std::memcpy(raw, &bytes, sizeof bytes);
    g_in_use += bytes;
    return raw + HEADER;
}

void heap_free(void* p) {
    if (p == nullptr) return;
    unsigned char* raw = static_cast<unsigned char*>(p) - HEADER;
    size_t bytes;
    std::memcpy(&bytes, raw, sizeof bytes);
    g_in_use -= bytes;
    std::free(raw);
}

uint32_t free_memory() {
    size_t used = allocator_bytes_in_use();
    return used >= BUDGET ? 0 : static_cast<uint32_t>(BUDGET - used);
}

void set_heap_limit(size_t bytes_in_use_limit) { g_limit = bytes_in_use_limit; }

size_t heap_in_use() { return allocator_bytes_in_use(); }

} // namespace platform
