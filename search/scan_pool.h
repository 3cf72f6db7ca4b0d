// The scan of the whole document data file on every core: the blocks cut
// one after another on the calling thread, scanned by a pool of workers,
// and their hits taken in file order, so that what is kept and counted is
// exactly what a scan of one block after another keeps and counts.
//
// The calling thread cuts the blocks, takes the workers' results in file
// order (calling the hooks), and scans blocks itself when it has nothing
// else to do; with one core it is the only thread. Esc (progress returning
// true), an invalid block and a fault stop every worker within one block.
// Mapped files are brought in ahead of the workers on every core and given
// back behind the blocks already taken, so that the memory the scan holds
// stays small whatever the file's size.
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
