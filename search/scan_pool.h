// The scan of the whole document data file on the cores it pays to use:
// the file taken in ranges of many blocks, each by one worker, and the
// blocks' hits taken in file order on the calling thread, so that what is
// kept and counted is exactly what a scan of one block after another keeps
// and counts.
//
// A worker reads its range (mapped, or with a read of its own), cuts its
// blocks from the place where the blocks of the range before end (handed
// on from range to range; a worker that waits for a late one cuts the
// ranges between itself: the cut looks only at the ends of the windows),
// and scans them through scan_block. The calling thread takes the results
// in file order and calls the hooks: progress at most every progress_ms
// (after every block with 0), and while a progress call is slow to return
// (a question to the operator) the workers wait for its answer. Esc
// (progress returning true), an invalid block and a fault stop every
// worker within one block. No more threads than the scan can use: eight at
// most (past them the memory sets the pace), as many as the other work now
// running leaves cores idle, and fewer on the read path, where each byte is
// copied.
#pragma once

#include "search/block_scan.h"
#include "search/hooks.h"

#include <cstdint>
#include <string>
#include <vector>

// What the scan of the file gives.
struct ScanTotals {
    int32_t kept[MAX_ROWS_PER_QUERY] = {}; // per criterion: hits put into the caller's list
    int64_t more[MAX_ROWS_PER_QUERY] = {}; // per criterion: matches not kept
    int64_t consumed = 0;                  // bytes of the blocks taken
    bool opened = false;
    bool stopped = false; // the caller asked to stop
    bool invalid_block = false;
    bool unreadable = false; // a read failed, or the file changed while it was read
    bool past_end = false;
    int threads = 0; // that scanned
};

// The cores this process may run on (its CPU affinity), at least 1.
int available_cores();

// Scans path for crit[0, ncrit) and appends the kept hits to hits: for
// each criterion its first limit matches in file order (limit >= 0), the
// rest counted. Only the records check lets count (its file length is
// the file's as it is opened). Hooks as in SearchHooks.
ScanTotals scan_data_file(const std::string& path, const Criterion* crit, int ncrit, int32_t limit,
                          const RecordCheck& check, std::vector<Hit>& hits,
                          const SearchHooks& hooks);
