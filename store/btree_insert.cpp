// Insertion with node splitting and growth at the root.
#include "store/btree.h"
#include "store/btree_node_search.h"

#include <cstring>

namespace {

// Working state of one insertion; no meaning between calls.
uint8_t pending[MEM_ITEM_BYTES]; // u: the item carried upwards
uint8_t median[MEM_ITEM_BYTES];  // v: the item a split pushes up
bool grow = false;
uint8_t search_key[MAX_KEY_LEN];
int32_t search_data = 0;

void copy_item(uint8_t* to, const uint8_t* from) { std::memmove(to, from, MEM_ITEM_BYTES); }

void put_into(IndexFile& ix, int32_t a, int r) {
    NodeBuffer* na = fetch_node(ix, a);
    const int m = node_count(na);
    if (m < NODE_ITEMS) {
        set_node_count(na, m + 1);
        for (int i = m + 1; i >= r + 2; --i) copy_item(node_item(na, i), node_item(na, i - 1));
        copy_item(node_item(na, r + 1), pending);
        grow = false;
    } else {
        int32_t nb_rec = 0;
        NodeBuffer* nb = new_node(ix, nb_rec);
        if (r <= HALF_ITEMS) {
            if (r == HALF_ITEMS) {
                copy_item(median, pending);
            } else {
                copy_item(median, node_item(na, HALF_ITEMS));
                for (int i = HALF_ITEMS; i >= r + 2; --i) copy_item(node_item(na, i), node_item(na, i - 1));
                copy_item(node_item(na, r + 1), pending);
            }
            for (int i = 1; i <= HALF_ITEMS; ++i) copy_item(node_item(nb, i), node_item(na, HALF_ITEMS + i));
        } else {
            r -= HALF_ITEMS;
            copy_item(median, node_item(na, HALF_ITEMS + 1));
            for (int i = 1; i <= r - 1; ++i) copy_item(node_item(nb, i), node_item(na, HALF_ITEMS + 1 + i));
            copy_item(node_item(nb, r), pending);
            for (int i = r + 1; i <= HALF_ITEMS; ++i) copy_item(node_item(nb, i), node_item(na, HALF_ITEMS + i));
        }
        set_node_count(na, HALF_ITEMS);
        set_node_count(nb, HALF_ITEMS);
        set_node_leftmost(nb, item_right(median));
        set_item_right(median, nb_rec);
        copy_item(pending, median);
        mark_dirty(nb);
    }
    mark_dirty(na);
}

void insert_in(IndexFile& ix, int32_t a, int depth) {
    if (a == 0) {
        grow = true;
        std::memset(pending, 0, sizeof pending);
        set_item_data(pending, search_data);
        set_item_right(pending, 0);
        std::memcpy(item_key(pending), search_key, static_cast<size_t>(ix.key_len));
        return;
    }
    if (depth > PATH_LEVELS)
        record_fatal("\n corrupt index %s rec %d: tree deeper than %d levels", ix.name, a, PATH_LEVELS);
    const NodeBuffer* na = fetch_node(ix, a);
    const NodeSearch s = search_node(na, search_key, search_data, ix.duplicates, ix.key_len);
    if (s.found) {
        op_ok = false;
        grow = false;
        return;
    }
    insert_in(ix, child_at(na, s.at), depth + 1);
    if (grow) put_into(ix, a, s.at);
}

} // namespace

bool insert_key(IndexFile& ix, int32_t data, const uint8_t* key) {
    ix.depth = 0;
    // An index opened read-only stays as it is on the medium.
    if (ix.read_only || ix.key_len < 1 || ix.key_len > MAX_KEY_LEN) {
        op_ok = false;
        return false;
    }
    std::memcpy(search_key, key, static_cast<size_t>(ix.key_len));
    search_data = data;
    op_ok = true;
    grow = false;
    insert_in(ix, ix.live_root, 1);
    if (grow) {
        const int32_t old_root = ix.live_root;
        NodeBuffer* root = new_node(ix, ix.live_root);
        set_node_count(root, 1);
        set_node_leftmost(root, old_root);
        copy_item(node_item(root, 1), pending);
        mark_dirty(root);
        grow = false;
    }
    ix.depth = 0;
    return op_ok;
}
