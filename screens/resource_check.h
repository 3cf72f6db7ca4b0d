// The check, before each search, that the previous searches gave back all
// memory and file handles.
#pragma once

#include <cstdint>

// What the first search of the run found, and each later one that was not
// short of either.
struct ResourceBaseline {
    uint32_t memory = 0; // 0: not recorded yet
    int handle = -2;
};

// At the first search records the baseline; later, warns when free memory
// or the lowest free handle changed, and reports an error when either is
// short. Never fatal.
void check_resources(ResourceBaseline& baseline);
