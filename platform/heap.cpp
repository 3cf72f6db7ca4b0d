// The heap as the station sees it: zero-filled blocks, a free size that is
// a fixed budget less the bytes the station holds, a test limit, and the
// blocks taken since a mark given back at once.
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

// Every block carries a header in front, its size a multiple of the
// strictest alignment: the block's size, its serial number, and its links
// in the list of held blocks (for heap_release_since). The links are kept
// XOR-ed with a constant, so that a leak checker, which looks for pointers
// to a block, still sees one that nothing else points to as leaked.
struct Header {
    size_t bytes;
    uint64_t serial;
    uintptr_t prev, next; // of the held blocks, oldest first; 0 ends
};
constexpr size_t HEADER = (sizeof(Header) + alignof(std::max_align_t) - 1) /
                          alignof(std::max_align_t) * alignof(std::max_align_t);
constexpr uintptr_t LINK_KEY = static_cast<uintptr_t>(0x5A5A5A5A5A5A5A5Aull);

// The held blocks (whole run) and the next serial number.
uintptr_t g_first = 0, g_last = 0; // XOR-ed
uint64_t g_serial = 1;

Header* header_at(uintptr_t link) { return reinterpret_cast<Header*>(link ^ LINK_KEY); }
uintptr_t link_of(Header* h) { return reinterpret_cast<uintptr_t>(h) ^ LINK_KEY; }

void hold(Header* h) {
    h->prev = g_last;
    h->next = 0;
    if (g_last != 0)
        header_at(g_last)->next = link_of(h);
    else
        g_first = link_of(h);
    g_last = link_of(h);
}

void let_go(Header* h) {
    if (h->prev != 0)
        header_at(h->prev)->next = h->next;
    else
        g_first = h->next;
    if (h->next != 0)
        header_at(h->next)->prev = h->prev;
    else
        g_last = h->prev;
}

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
    auto* h = reinterpret_cast<Header*>(raw);
    h->bytes = bytes;
    h->serial = g_serial++;
    hold(h);
    g_in_use += bytes;
    return raw + HEADER;
}

void heap_free(void* p) {
    if (p == nullptr) return;
    unsigned char* raw = static_cast<unsigned char*>(p) - HEADER;
    auto* h = reinterpret_cast<Header*>(raw);
    let_go(h);
    g_in_use -= h->bytes;
    std::free(raw);
}

uint64_t heap_mark() { return g_serial; }

size_t heap_release_since(uint64_t mark) {
    size_t freed = 0;
    for (uintptr_t link = g_first; link != 0;) {
        Header* h = header_at(link);
        link = h->next;
        if (h->serial < mark) continue;
        heap_free(reinterpret_cast<unsigned char*>(h) + HEADER);
        ++freed;
    }
    return freed;
}

uint32_t free_memory() {
    size_t used = allocator_bytes_in_use();
    return used >= BUDGET ? 0 : static_cast<uint32_t>(BUDGET - used);
}

void set_heap_limit(size_t bytes_in_use_limit) { g_limit = bytes_in_use_limit; }

size_t heap_in_use() { return allocator_bytes_in_use(); }

} // namespace platform
