// Opening and creating indexes, key comparison, look-up and the cursor walks.
#include "store/btree.h"
#include "store/btree_node_search.h"

#include <cassert>
#include <cstring>

namespace {

bool usable_key_length(int k) { return k >= 1 && k <= MAX_KEY_LEN; }

void set_tree_state(IndexFile& ix, int key_len, int duplicates) {
    ix.duplicates = duplicates != 0 ? 1 : 0;
    ix.key_len = static_cast<int16_t>(key_len);
    ix.depth = 0;
}

PathLevel& level(IndexFile& ix, int d) { return ix.path[d - 1]; }

// Appends a level to the cursor path; a path longer than the tree can be
// means the child links loop.
void push_level(IndexFile& ix, int32_t node, int index) {
    if (ix.depth >= PATH_LEVELS)
        record_fatal("\n corrupt index %s rec %d: tree deeper than %d levels", ix.name, node, PATH_LEVELS);
    ix.depth += 1;
    level(ix, ix.depth) = {node, static_cast<int16_t>(index)};
}

// Copies n bytes of an item's key: the whole key, or the prefix inside
// find_prefix.
void take_item(const uint8_t* item, int32_t& data, uint8_t* key, int n) {
    assert(n >= 1 && n <= MAX_KEY_LEN);
    std::memcpy(key, item_key(item), static_cast<size_t>(n));
    data = item_data(item);
}

// The look-up and the walks over the first n key bytes (1..key_len): the
// whole key for the public calls, the prefix for find_prefix.
bool locate(IndexFile& ix, int32_t& data, const uint8_t* key, int n);
bool step_next(IndexFile& ix, int32_t& data, uint8_t* key, int n);
bool step_prev(IndexFile& ix, int32_t& data, uint8_t* key, int n);

} // namespace

int32_t compare_keys(const uint8_t* x, const uint8_t* y, int32_t dx, int32_t dy, int dup, int n) {
    for (int i = 0; i < n; ++i)
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    if (!dup) return 0;
    const int64_t diff = static_cast<int64_t>(dx) - dy;
    if (diff > INT32_MAX) return INT32_MAX;
    if (diff < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(diff);
}

NodeSearch search_node(const NodeBuffer* nb, const uint8_t* x, int32_t dx, int dup, int n) {
    const int m = node_count(nb);
    int left = 1, right = m, j = 0;
    while (right >= left) {
        j = (left + right) / 2;
        const int32_t cmp = compare_keys(x, item_key(node_item(nb, j)), dx, item_data(node_item(nb, j)), dup, n);
        if (cmp <= 0) right = j - 1;
        if (cmp >= 0) left = j + 1;
    }
    if (left - right > 1) return {true, j};
    return {false, right};
}

int32_t child_at(const NodeBuffer* nb, int r) { return r == 0 ? node_leftmost(nb) : item_right(node_item(nb, r)); }

void create_index(IndexFile& ix, const char* path, int key_len, int duplicates) {
    if (!usable_key_length(key_len)) {
        op_ok = false;
        return;
    }
    start_index_version(ix);
    create_file(ix, path, node_record_length(key_len));
    if (!op_ok) return;
    set_tree_state(ix, key_len, duplicates);
    ix.live_root = 0;
}

void create_new_index(IndexFile& ix, int fd, const char* name, int key_len, int duplicates) {
    if (!usable_key_length(key_len)) {
        op_ok = false;
        return;
    }
    start_index_version(ix);
    create_file_on(ix, fd, name, node_record_length(key_len));
    if (!op_ok) return;
    set_tree_state(ix, key_len, duplicates);
    ix.live_root = 0;
}

void open_index(IndexFile& ix, const char* path, int key_len, int duplicates) {
    if (!usable_key_length(key_len)) {
        op_ok = false;
        return;
    }
    start_index_version(ix);
    open_file(ix, path, node_record_length(key_len));
    if (!op_ok) return;
    set_tree_state(ix, key_len, duplicates);
    ix.live_root = ix.root;
}

bool locate_key(IndexFile& ix, int32_t& data, const uint8_t* key) {
    return locate(ix, data, key, ix.key_len);
}

bool next_key(IndexFile& ix, int32_t& data, uint8_t* key) {
    return step_next(ix, data, key, ix.key_len);
}

bool prev_key(IndexFile& ix, int32_t& data, uint8_t* key) {
    return step_prev(ix, data, key, ix.key_len);
}

namespace {

bool locate(IndexFile& ix, int32_t& data, const uint8_t* key, int n) {
    op_ok = false;
    ix.depth = 0;
    int32_t a = ix.live_root;
    while (a != 0 && !op_ok) {
        push_level(ix, a, 0);
        const NodeBuffer* nb = fetch_node(ix, a);
        const NodeSearch s = search_node(nb, key, 0, ix.duplicates, n);
        if (s.found) {
            data = item_data(node_item(nb, s.at));
            op_ok = true;
        }
        level(ix, ix.depth).index = static_cast<int16_t>(s.at);
        a = child_at(nb, s.at);
    }
    if (!op_ok && ix.depth > 0) {
        while (ix.depth >= 2 && level(ix, ix.depth).index == 0) ix.depth -= 1;
        if (level(ix, ix.depth).index == 0) ix.depth = 0;
    }
    return op_ok;
}

bool step_next(IndexFile& ix, int32_t& data, uint8_t* key, int n) {
    int32_t a;
    if (ix.depth > 0) {
        const NodeBuffer* nb = fetch_node(ix, level(ix, ix.depth).node);
        a = child_at(nb, level(ix, ix.depth).index);
    } else {
        a = ix.live_root;
    }
    while (a != 0) {
        push_level(ix, a, 0);
        a = node_leftmost(fetch_node(ix, a));
    }
    if (ix.depth == 0) {
        op_ok = false;
        return false;
    }
    const NodeBuffer* nb = fetch_node(ix, level(ix, ix.depth).node);
    while (ix.depth > 1 && level(ix, ix.depth).index >= node_count(nb)) {
        ix.depth -= 1;
        nb = fetch_node(ix, level(ix, ix.depth).node);
    }
    PathLevel& at = level(ix, ix.depth);
    if (at.index < node_count(nb)) {
        at.index += 1;
        take_item(node_item(nb, at.index), data, key, n);
    } else {
        ix.depth = 0;
    }
    op_ok = ix.depth != 0;
    return op_ok;
}

bool step_prev(IndexFile& ix, int32_t& data, uint8_t* key, int n) {
    int32_t a;
    if (ix.depth > 0) {
        PathLevel& at = level(ix, ix.depth);
        const NodeBuffer* nb = fetch_node(ix, at.node);
        at.index -= 1;
        a = at.index >= 0 ? child_at(nb, at.index) : 0;
    } else {
        a = ix.live_root;
    }
    while (a != 0) {
        const NodeBuffer* nb = fetch_node(ix, a);
        const int m = node_count(nb);
        push_level(ix, a, m);
        a = child_at(nb, m);
    }
    if (ix.depth == 0) {
        op_ok = false;
        return false;
    }
    const NodeBuffer* nb = fetch_node(ix, level(ix, ix.depth).node);
    while (ix.depth > 1 && level(ix, ix.depth).index <= 0) {
        ix.depth -= 1;
        nb = fetch_node(ix, level(ix, ix.depth).node);
    }
    const PathLevel& at = level(ix, ix.depth);
    if (at.index > 0) {
        take_item(node_item(nb, at.index), data, key, n);
    } else {
        ix.depth = 0;
    }
    op_ok = ix.depth != 0;
    return op_ok;
}

} // namespace

bool find_key(IndexFile& ix, int32_t& data, uint8_t* key) {
    locate_key(ix, data, key);
    if (op_ok || !ix.duplicates) return op_ok;
    uint8_t wanted[MAX_KEY_LEN];
    std::memcpy(wanted, key, static_cast<size_t>(ix.key_len));
    next_key(ix, data, key);
    op_ok = op_ok && std::memcmp(key, wanted, static_cast<size_t>(ix.key_len)) == 0;
    return op_ok;
}

bool find_prefix(IndexFile& ix, int32_t& data, uint8_t* key, int prefix) {
    // A prefix longer than the key would compare bytes past it.
    if (prefix < 1 || prefix > ix.key_len) prefix = ix.key_len;
    if (locate(ix, data, key, prefix)) return true;
    // The next item, with only the prefix's bytes copied.
    return step_next(ix, data, key, prefix);
}
