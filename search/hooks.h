// What the answer search asks of its caller while it runs, and how the
// caller wants it to run: the engine's side of its interface to the search
// screen (and to the benchmark and the tests).
#pragma once

#include "search/block_scan.h"
#include "search/criteria.h"
#include "search/scan/blocks.h"

#include <cstdint>
#include <functional>

enum class ScanNotice {
    invalid_block, // a full block with no record start and no 08h mark
    past_end,      // more bytes consumed than the file length + 10
};

// Every member may be left as it is; the functions may be empty. They are
// called on the thread that called the search, never on a worker.
struct SearchHooks {
    ScanMethod method = ScanMethod::one_pass;
    // Threads that scan: 0 takes as many as pay, no more than the cores
    // that the other work running now leaves idle.
    int threads = 0;
    BlockSource source = BlockSource::mapped;
    Isa isa = best_isa(); // the finder's instruction set
    DictLookup lookup;
    std::function<void(int64_t length)> scan_started; // the data file's length
    // In file order, as the blocks are taken: the bytes consumed so far;
    // true stops the reading (the hits so far are kept). Called at most
    // every progress_ms while the file is read, and once at its end; with
    // progress_ms 0, after every block.
    std::function<bool(int64_t consumed)> progress;
    int progress_ms = 25;
    std::function<void(ScanNotice)> notice; // reading then stops
    std::function<void()> scan_finished;
};
