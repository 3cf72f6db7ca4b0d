// Bisection inside one node, shared by the look-ups and the insertion.
#pragma once

#include "store/btree.h"

struct NodeSearch {
    bool found; // true: item `at` equals the search key
    int at;     // found: the item; else the number of items below the key
};

// Compares with compare_keys(x, item key, dx, item data, dup, n).
NodeSearch search_node(const NodeBuffer* nb, const uint8_t* x, int32_t dx, int dup, int n);
// The subtree left of item 1 (r = 0) or right of item r.
int32_t child_at(const NodeBuffer* nb, int r);
