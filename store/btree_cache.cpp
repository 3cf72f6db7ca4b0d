// The node cache shared by all indexes: eight buffers, a recency list,
// write-back of dirty nodes, the clean copies of inner nodes beside them,
// and the node layout conversion.
#include "store/btree.h"

#include "platform/platform.h"

#include <cassert>
#include <cstdint>
#include <cstring>

namespace {

// One cache for the run, shared by every open index whoever opened it: its
// state lives here from init_index to done_index.
//
// The eight buffers, allocated by init_index and kept until done_index.
NodeBuffer* buffers = nullptr;
// Buffer numbers 1..8, least recently used first.
// Invariant: each number 1..8 stands in it exactly once.
uint8_t recency[NODE_BUFFERS];

NodeBuffer* buffer(int n) {
    assert(buffers && n >= 1 && n <= NODE_BUFFERS);
    return &buffers[n - 1];
}

// The last version start_index_version handed out; counts up for the whole
// run, and 0 is no opening's. Owned here.
uint32_t last_version = 0;

void touch(int n) {
    int at = 0;
    while (at < NODE_BUFFERS && recency[at] != n) ++at;
    assert(at < NODE_BUFFERS);
    for (; at + 1 < NODE_BUFFERS; ++at) recency[at] = recency[at + 1];
    recency[NODE_BUFFERS - 1] = static_cast<uint8_t>(n);
}

// ------------------------------------------------ copies of inner nodes
//
// Every look-up passes the root and one node of each level below it. In
// an index of a million keys the levels above the leaves are about a
// hundred nodes, more than eight buffers keep while a leaf passes through
// them on every look-up, so nearly every look-up used to read an inner
// node again as well as its leaf. Clean copies of inner nodes (nodes with
// children) are kept here, beside the buffers: a miss of the buffers on an
// inner node copies it from here instead of reading it. Leaves, 99 of every
// hundred nodes, never come here, so they cannot push the inner nodes out;
// of more inner nodes than there are copies the least recently used go.
//
// Invariant: a copy holds its node as it lies on disk (as this process
// last read or wrote it), checked when it was read; where a buffer holds
// the same node, the buffer is the one fetch_node finds first.
struct InnerCopy {
    const IndexFile* owner; // null: a free copy
    uint32_t version;       // the owner's version it was read under
    int32_t rec;            // the node's record in the owner's file
    int16_t next;           // the next copy on the same chain, -1: none
    uint64_t used;          // when it was last taken; larger is more recent
    uint8_t image[NODE_MEM_BYTES];
};
constexpr int CHAINS = 256; // a power of two

// INNER_COPIES copies, allocated by init_index with the buffers and kept
// until done_index; null when there was no memory for them (look-ups then
// read every inner node they miss, as they did before there were copies).
InnerCopy* copies = nullptr;
// The first copy of each hash chain, -1: none.
int16_t chains[CHAINS];
// Counts the takings of copies: their "used".
uint64_t copy_clock = 0;

int chain_of(const IndexFile* owner, int32_t rec) {
    const auto mixed = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(owner) >> 4) ^
                       static_cast<uint32_t>(rec) * 2654435761u;
    return static_cast<int>((mixed ^ (mixed >> 16)) & (CHAINS - 1));
}

int find_copy(const IndexFile* owner, int32_t rec) {
    if (!copies) return -1;
    for (int c = chains[chain_of(owner, rec)]; c >= 0; c = copies[c].next) {
        assert(c < INNER_COPIES);
        if (copies[c].owner == owner && copies[c].rec == rec && copies[c].version == owner->version)
            return c;
    }
    return -1;
}

void drop_copy(int c) {
    assert(c >= 0 && c < INNER_COPIES && copies[c].owner);
    int16_t* link = &chains[chain_of(copies[c].owner, copies[c].rec)];
    while (*link != c) {
        assert(*link >= 0); // a copy in use is on its chain
        link = &copies[*link].next;
    }
    *link = copies[c].next;
    copies[c].owner = nullptr;
}

// Keeps a copy of an inner node just read and checked: a free copy, else
// the least recently used one.
void keep_copy(const IndexFile* owner, int32_t rec, const uint8_t* image) {
    if (!copies) return;
    int c = find_copy(owner, rec);
    if (c < 0) {
        c = 0;
        for (int i = 0; i < INNER_COPIES && copies[c].owner; ++i)
            if (!copies[i].owner || copies[i].used < copies[c].used) c = i;
        if (copies[c].owner) drop_copy(c);
        const int chain = chain_of(owner, rec);
        copies[c].owner = owner;
        copies[c].version = owner->version;
        copies[c].rec = rec;
        copies[c].next = chains[chain];
        chains[chain] = static_cast<int16_t>(c);
    }
    std::memcpy(copies[c].image, image, NODE_MEM_BYTES);
    copies[c].used = ++copy_clock;
}

// The copies of one index go when it is opened, created or closed: the
// same IndexFile may next stand for another file, or for this one changed
// by another program.
void forget_copies(const IndexFile* owner) {
    if (!copies) return;
    for (int c = 0; c < INNER_COPIES; ++c)
        if (copies[c].owner == owner) drop_copy(c);
}

// ------------------------------------------------------------ buffers

void write_back(NodeBuffer* nb) {
    IndexFile& ix = *nb->owner;
    uint8_t disk[NODE_MEM_BYTES];
    std::memcpy(disk, nb->image, sizeof disk);
    node_to_disk(disk, ix.key_len);
    put_rec(ix, nb->rec, disk);
    nb->dirty = 0;
    // The copy follows the disk.
    const int c = find_copy(&ix, nb->rec);
    if (c >= 0) std::memcpy(copies[c].image, nb->image, NODE_MEM_BYTES);
}

// What is wrong with a node read from disk, before anything walks it: a
// count past the slots or a child outside the file would send the walk off
// the end of the image or into records that are not nodes.
enum class NodeFault { none, count, child };
NodeFault node_fault(IndexFile& ix, const NodeBuffer* nb, int32_t* child) {
    const int m = node_count(nb);
    if (m < 0 || m > NODE_ITEMS) return NodeFault::count;
    const int32_t limit = rec_count(ix);
    auto bad = [&](int32_t c) { return c < 0 || c >= limit || c == nb->rec; };
    *child = node_leftmost(nb);
    if (bad(*child)) return NodeFault::child;
    for (int i = 1; i <= m; ++i) {
        *child = item_right(node_item(nb, i));
        if (bad(*child)) return NodeFault::child;
    }
    return NodeFault::none;
}

void check_node(IndexFile& ix, NodeBuffer* nb) {
    int32_t child = 0;
    switch (node_fault(ix, nb, &child)) {
    case NodeFault::none: return;
    case NodeFault::count:
        record_fatal("\n corrupt index %s rec %d: %d items in a node", ix.name, nb->rec,
                     node_count(nb));
    case NodeFault::child:
        record_fatal("\n corrupt index %s rec %d: child %d outside the file", ix.name, nb->rec,
                     child);
    }
}

[[maybe_unused]] bool node_sound(IndexFile& ix, const NodeBuffer* nb) {
    int32_t child = 0;
    return node_fault(ix, nb, &child) == NodeFault::none;
}

int take_victim() {
    const int n = recency[0];
    NodeBuffer* nb = buffer(n);
    if (nb->owner && nb->dirty) write_back(nb);
    return n;
}

} // namespace

void init_index() {
    if (buffers) return;
    void* mem = platform::heap_alloc(sizeof(NodeBuffer) * NODE_BUFFERS);
    if (!mem) return; // stays uninitialised: the first create or open says so
    buffers = static_cast<NodeBuffer*>(mem);
    // Without the copies the cache still works, only slower.
    copies = static_cast<InnerCopy*>(platform::heap_alloc(sizeof(InnerCopy) * INNER_COPIES));
    for (int16_t& c : chains) c = -1;
    for (int c = 0; copies && c < INNER_COPIES; ++c) copies[c].owner = nullptr;
    copy_clock = 0;
    for (int n = 1; n <= NODE_BUFFERS; ++n) {
        std::memset(buffer(n)->image, 0, NODE_MEM_BYTES);
        buffer(n)->owner = nullptr;
        buffer(n)->version = 0;
        buffer(n)->rec = 0;
        buffer(n)->dirty = 0;
        recency[n - 1] = static_cast<uint8_t>(n);
    }
    set_store_initialised(true);
}

void done_index() {
    if (buffers) platform::heap_free(buffers);
    buffers = nullptr;
    if (copies) platform::heap_free(copies);
    copies = nullptr;
    set_store_initialised(false);
}

NodeBuffer* node_buffer(int n) { return buffers && n >= 1 && n <= NODE_BUFFERS ? buffer(n) : nullptr; }
const uint8_t* recency_list() { return recency; }

// Moves one item of 20 bytes: all of it is read before any of it is
// written, so the two places may overlap.
inline void move_item(uint8_t* to, const uint8_t* from) {
    uint8_t item[MEM_ITEM_BYTES];
    std::memcpy(item, from, sizeof item);
    std::memcpy(to, item, sizeof item);
}

// Pre: image holds NODE_MEM_BYTES; key_len 1..12, so the disk stride s is
// at most the memory stride. Every item moves as a whole 20-byte memory
// item, which the compiler does in registers, instead of s bytes at a
// time: the bytes past s that come along are key bytes past k, which have
// no meaning on either side. All moves stay inside the image, the last
// one ending at 6 + 119s + 20 <= NODE_MEM_BYTES.
void node_to_disk(uint8_t* image, int key_len) {
    assert(key_len >= 1 && key_len <= MAX_KEY_LEN);
    const int s = key_len + 8;
    if (s == MEM_ITEM_BYTES) return;
    assert(NODE_HEAD_BYTES + s * (NODE_ITEMS - 1) + MEM_ITEM_BYTES <= NODE_MEM_BYTES);
    // Ascending: item i goes to 6 + s*i; its 20 bytes end at or before the
    // memory item i + 1 that is still to be read.
    for (int i = 0; i < NODE_ITEMS; ++i)
        move_item(image + NODE_HEAD_BYTES + s * i, image + NODE_HEAD_BYTES + MEM_ITEM_BYTES * i);
}

void node_to_memory(uint8_t* image, int key_len) {
    assert(key_len >= 1 && key_len <= MAX_KEY_LEN);
    const int s = key_len + 8;
    if (s == MEM_ITEM_BYTES) return;
    assert(NODE_HEAD_BYTES + s * (NODE_ITEMS - 1) + MEM_ITEM_BYTES <= NODE_MEM_BYTES);
    // Descending: the 20 bytes read for item i end at or before the memory
    // item i + 1 already written.
    for (int i = NODE_ITEMS - 1; i >= 0; --i)
        move_item(image + NODE_HEAD_BYTES + MEM_ITEM_BYTES * i, image + NODE_HEAD_BYTES + s * i);
}

NodeBuffer* fetch_node(IndexFile& ix, int32_t rec) {
    int hit = 0;
    for (int n = 1; n <= NODE_BUFFERS && !hit; ++n)
        if (buffer(n)->owner == &ix && buffer(n)->rec == rec && buffer(n)->version == ix.version)
            hit = n;
    if (!hit) {
        if (rec < 1 || rec >= rec_count(ix))
            record_fatal("\n corrupt index %s: node %d outside the file", ix.name, rec);
        hit = take_victim();
        NodeBuffer* nb = buffer(hit);
        nb->owner = nullptr; // not ours until the read has succeeded
        const int c = find_copy(&ix, rec);
        if (c >= 0) {
            std::memcpy(nb->image, copies[c].image, NODE_MEM_BYTES);
            copies[c].used = ++copy_clock;
        } else {
            get_rec(ix, rec, nb->image);
            node_to_memory(nb->image, ix.key_len);
        }
        nb->owner = &ix;
        nb->version = ix.version;
        nb->rec = rec;
        nb->dirty = 0;
        if (c >= 0) {
            // Checked when it was read; the file has only grown since, so
            // its children still lie inside it.
            assert(node_sound(ix, nb));
        } else {
            check_node(ix, nb);
            if (node_leftmost(nb) != 0) keep_copy(&ix, rec, nb->image);
        }
    }
    touch(hit);
    return buffer(hit);
}

NodeBuffer* new_node(IndexFile& ix, int32_t& rec) {
    const int n = take_victim();
    NodeBuffer* nb = buffer(n);
    nb->owner = nullptr;
    rec = new_rec(ix);
    // A record taken from the free list is no longer the node it was.
    const int c = find_copy(&ix, rec);
    if (c >= 0) drop_copy(c);
    nb->owner = &ix;
    nb->version = ix.version;
    nb->rec = rec;
    nb->dirty = 0;
    touch(n);
    return nb;
}

void mark_dirty(NodeBuffer* nb) { nb->dirty = 1; }

void flush_index(IndexFile& ix) {
    // Nothing of a read-only index is written (nothing in it can change).
    if (ix.read_only || ix.handle < 0) return;
    if (buffers)
        for (int n = 1; n <= NODE_BUFFERS; ++n)
            if (buffer(n)->owner == &ix && buffer(n)->dirty) write_back(buffer(n));
    // The header as close would leave it: the live root, and the record
    // positions in use when the run added some.
    ix.root = ix.live_root;
    if (ix.next_rec != ix.opened_count) ix.saved_count = ix.next_rec;
    write_header(ix);
}

void close_index(IndexFile& ix) {
    flush_index(ix);
    if (buffers) {
        for (int n = 1; n <= NODE_BUFFERS; ++n) {
            NodeBuffer* nb = buffer(n);
            if (nb->owner != &ix) continue;
            // Invariant: flushed, unless the index is read-only, where
            // what a buffer holds has no file to go to.
            assert(!nb->dirty || ix.read_only || ix.handle < 0);
            nb->owner = nullptr;
            nb->dirty = 0;
        }
    }
    forget_copies(&ix);
    ix.root = ix.live_root;
    ix.depth = 0;
    close_file(ix);
}

void start_index_version(IndexFile& ix) {
    if (buffers) {
        for (int n = 1; n <= NODE_BUFFERS; ++n) {
            NodeBuffer* nb = buffer(n);
            if (nb->owner != &ix) continue;
            if (nb->dirty && nb->version == ix.version && ix.handle >= 0 && !ix.read_only)
                write_back(nb);
            nb->owner = nullptr;
            nb->dirty = 0;
        }
    }
    forget_copies(&ix);
    ix.version = ++last_version;
    if (ix.version == 0) ix.version = ++last_version;
}
