// B-tree indexes of order 60 over record files: a fixed-length binary key
// (1 to 12 bytes) maps to a data record number. A duplicate index accepts
// equal keys; the data record number then breaks the tie.
//
// An index file is a record file (record_file.h) of record length
// 966 + 120k, k the key length. Record 0 is the header, whose root field holds
// the root node's record number (0 = empty tree). Every other record is a
// node, on disk (little-endian, s = k + 8):
//
//   offset          size  meaning
//   0               2     int16 item count m, 0..120
//   2               4     int32 leftmost child (keys below item 1), 0 = none
//   6 + s*(i-1)     s     item i, i = 1..120 (all slots present):
//     +0            4       int32 data record number
//     +4            4       int32 right child (keys between item i and i+1)
//     +8            k       key
//
// In the node cache the same node is widened to a fixed item stride of 20
// bytes (NODE_MEM_BYTES in all): count at 0, leftmost child at 2, item i at
// 6 + 20*(i-1) with data number +0, right child +4, key +8 (12 bytes, bytes
// past k undefined). A leaf has 0 in every child field.
//
// Invariants: items of a node ascend strictly under compare_keys; all leaves
// lie at one depth; every node but the root holds 60..120 items.
//
// Corrupt input never runs past a buffer or loops: a node count above 120, a
// child outside the file or a path deeper than PATH_LEVELS ends the program
// through record_fatal with a message naming the index file.
//
// Dirty nodes reach the disk when their buffer is taken for another node,
// at flush_index and at close_index; the header at flush_index and
// close_index. An index built whole (bulk_load) is written straight to its
// file, past the cache.
#pragma once

#include "store/record_file.h"

#include <cassert>
#include <cstdint>
#include <vector>

constexpr int MAX_KEY_LEN = 12;
constexpr int NODE_ITEMS = 120;
constexpr int HALF_ITEMS = 60;
constexpr int PATH_LEVELS = 5;
constexpr int MEM_ITEM_BYTES = 20;
constexpr int NODE_HEAD_BYTES = 6;
constexpr int NODE_MEM_BYTES = NODE_HEAD_BYTES + NODE_ITEMS * MEM_ITEM_BYTES; // 2406
constexpr int NODE_BUFFERS = 8;
// Clean copies of inner nodes kept beside the buffers (btree_cache.cpp):
// the levels above the leaves of an index of a million keys fit in them,
// in about 300 KB.
constexpr int INNER_COPIES = 128;
// Items per node of a tree built whole: room for a sixth more before a node
// splits, and every node well inside 60..120.
constexpr int BULK_FILL = 100;

// Record length of a node with key length k.
constexpr int node_record_length(int k) { return 966 + 120 * k; }

struct PathLevel {
    int32_t node = 0;  // record number
    int16_t index = 0; // current item (deepest level) or the item descended right of
};

struct IndexFile : RecordFile {
    uint8_t duplicates = 0; // 1 = equal keys allowed
    int16_t key_len = 0;    // 1..12
    int32_t live_root = 0;  // authoritative while open; header root at close
    int16_t depth = 0;      // valid levels in path, 0 = no current position
    PathLevel path[PATH_LEVELS];
    // Which opening of a file this is (btree_cache.cpp): every node the
    // cache holds carries the version of the opening it was read under.
    uint32_t version = 0;
};

struct NodeBuffer {
    uint8_t image[NODE_MEM_BYTES]; // memory layout, see above
    IndexFile* owner;              // null when free
    uint32_t version;              // the owner's version it was read or made under
    int32_t rec;                   // the node's record in the owner's file
    uint8_t dirty;                 // nonzero when the image differs from disk
};

// Sets up the eight shared node buffers and the recency list; marks the
// layer initialised. Runs once at start-up.
void init_index();
// Drops the node cache and marks the layer uninitialised (tests and the
// end of a tool). Dirty buffers are lost: close indexes first.
void done_index();

// op_ok as left by create_file / open_file; false as well when k is outside
// 1..12.
void create_index(IndexFile& ix, const char* path, int key_len, int duplicates);
// The same on a new, empty file open as fd (a durable write's temporary),
// which the index then owns (create_file_on); name is for the messages.
void create_new_index(IndexFile& ix, int fd, const char* name, int key_len, int duplicates);
void open_index(IndexFile& ix, const char* path, int key_len, int duplicates);
// Writes back this index's dirty nodes, the header root, and closes.
void close_index(IndexFile& ix);
// Writes back this index's dirty nodes, keeping them cached, and its
// header with the live root: the file is then the whole tree as it stands,
// for the checker or a reader that comes after a kill. Nothing for a
// read-only index.
void flush_index(IndexFile& ix);

// Unsigned bytewise comparison of n bytes: -1 / +1 on the first difference;
// when equal, dx - dy if dup (saturated to int32), else 0.
int32_t compare_keys(const uint8_t* x, const uint8_t* y, int32_t dx, int32_t dy, int dup, int n);

// Pre (all look-ups): key holds key_len bytes. Each returns its outcome and
// leaves it in op_ok.
bool locate_key(IndexFile& ix, int32_t& data, const uint8_t* key);
bool find_key(IndexFile& ix, int32_t& data, uint8_t* key);
bool find_prefix(IndexFile& ix, int32_t& data, uint8_t* key, int prefix);
bool next_key(IndexFile& ix, int32_t& data, uint8_t* key);
bool prev_key(IndexFile& ix, int32_t& data, uint8_t* key);

// The node at record rec of ix in the cache. Valid until the victim choice
// reaches it again (at most eight fetches later).
NodeBuffer* fetch_node(IndexFile& ix, int32_t rec);
// A fresh node record (free list first) and buffer; the image is not cleared.
NodeBuffer* new_node(IndexFile& ix, int32_t& rec);
void mark_dirty(NodeBuffer* nb);

// Inserts (key, data). op_ok false, nothing changed, when an equal item is
// present (unique: equal key; duplicate: equal key and data). Clears the
// cursor.
bool insert_key(IndexFile& ix, int32_t data, const uint8_t* key);

// A (key, data record number) pair for bulk_load, held as two numbers that
// order exactly as compare_keys orders a duplicate index: the key bytes
// unsigned (zeros past the key length), then the data number signed.
struct BulkItem {
    uint64_t high; // key bytes 1-8, the first in the top byte
    uint64_t low;  // key bytes 9-12 in the top half; data number + 2^31 below
};
// Pre: key holds key_len (1..12) bytes.
BulkItem bulk_item(const uint8_t* key, int key_len, int32_t data);
// Writes the tree of items into ix bottom-up: the leaves in key order, then
// each level above, every node BULK_FILL items or as near as the count
// allows (60..120, the root 1..120), all leaves at one depth; sets the live
// root. Sorts items first; of equal keys a duplicate index keeps all in
// data-number order, a unique one only the lowest data number.
// Pre: ix was just created (no node yet) and is writable.
void bulk_load(IndexFile& ix, std::vector<BulkItem>& items);

// Access to a node image in memory layout; i is 1-based.
// Invariant: a slot lies inside the image (1 <= i <= 120); a count set is
// one the node can hold (0..120). A count read from disk is checked by
// fetch_node before anything walks it.
inline int node_count(const NodeBuffer* nb) { return get_le16(nb->image); }
inline void set_node_count(NodeBuffer* nb, int m) {
    assert(m >= 0 && m <= NODE_ITEMS);
    put_le16(nb->image, static_cast<int16_t>(m));
}
inline int32_t node_leftmost(const NodeBuffer* nb) { return get_le32(nb->image + 2); }
inline void set_node_leftmost(NodeBuffer* nb, int32_t r) { put_le32(nb->image + 2, r); }
inline uint8_t* node_item(NodeBuffer* nb, int i) {
    assert(i >= 1 && i <= NODE_ITEMS);
    return nb->image + NODE_HEAD_BYTES + (i - 1) * MEM_ITEM_BYTES;
}
inline const uint8_t* node_item(const NodeBuffer* nb, int i) {
    assert(i >= 1 && i <= NODE_ITEMS);
    return nb->image + NODE_HEAD_BYTES + (i - 1) * MEM_ITEM_BYTES;
}
inline int32_t item_data(const uint8_t* item) { return get_le32(item); }
inline int32_t item_right(const uint8_t* item) { return get_le32(item + 4); }
inline void set_item_data(uint8_t* item, int32_t d) { put_le32(item, d); }
inline void set_item_right(uint8_t* item, int32_t r) { put_le32(item + 4, r); }
inline uint8_t* item_key(uint8_t* item) { return item + 8; }
inline const uint8_t* item_key(const uint8_t* item) { return item + 8; }

// Layout conversion over all 120 slots of an image of NODE_MEM_BYTES.
void node_to_disk(uint8_t* image, int key_len);
void node_to_memory(uint8_t* image, int key_len);

// ix is about to stand for a file (again) at open and create: what the
// cache holds of it belongs to the file it stood for before, and goes
// (dirty nodes written back first, while ix still has that file open). It
// gets a version of its own, which every node cached from now on carries:
// a look-up only ever meets nodes read under the opening it works in, so
// a file replaced by a new copy and opened again is never read as a mix
// of both.
void start_index_version(IndexFile& ix);

// Tests: the cache's buffers and recency list (buffer numbers 1..8, least
// recently used first).
NodeBuffer* node_buffer(int n);
const uint8_t* recency_list();
