// The work of the answer search, apart from the screen: compile the rows of
// a query, scan the document data file, collect and group the hits, take
// the answer sets of reference rows, combine the rows' lists and count the
// documents. search_answers is the screen around it; the query tool, the
// benchmark and the tests call it directly. (The hit layout is in
// search/block_scan.h, the hooks in search/hooks.h.)
#pragma once

#include "search/answer_file.h"
#include "search/answer_merge.h"
#include "search/criteria.h"
#include "search/hooks.h"

#include <cstdint>
#include <string>
#include <vector>

// A limit that keeps everything.
constexpr int32_t NO_LIMIT = INT32_MAX;

// One query as the engine takes it: its rows and the files it reads.
struct SearchQuery {
    const uint8_t* rows = nullptr; // row_count consecutive QueryRows
    int row_count = 0;             // 1 to MAX_ROWS_PER_QUERY (more are left out)
    std::string data_path;         // the document data file "VELOR.OVR"
    std::string rba_path;          // the address table "RBA.dat"
    AnswerSets sets;               // the stored answer sets reference rows read
    // Each row keeps a list of its own: a search row its first hit_limit
    // hits in file order, a reference row the first reference_limit
    // entries of its set; what lies beyond is counted, not kept.
    int32_t hit_limit = MAX_HITS;
    int32_t reference_limit = MAX_ANSWERS;
};

struct SearchOutcome {
    int rows = 0;
    // Per row: its list (answer entries of 9 bytes in document order),
    // its count as shown (list entries plus those beyond its limit), and
    // whether its limit cut it.
    std::vector<uint8_t> list[MAX_ROWS_PER_QUERY];
    int64_t row_count[MAX_ROWS_PER_QUERY] = {};
    bool cut[MAX_ROWS_PER_QUERY] = {};
    bool overflow = false;       // some row was cut
    int64_t total_entries = 0;   // entries of all the rows' lists
    std::vector<uint8_t> result; // the combination, in document order
    int32_t result_count = 0;    // its entries
    int32_t documents = 0;       // distinct documents of the result
    bool scanned = false;        // the data file was read
    bool stopped = false;        // the caller asked to stop
    bool invalid_block = false;
    // The data file or the address table could not be opened or read, or
    // the data file changed while it was read: the hits are of no whole
    // archive, and unreadable_path names the file.
    bool unreadable = false;
    std::string unreadable_path;
    bool past_end = false;
    int64_t bytes_scanned = 0;
    int threads = 0; // that scanned the file

    int32_t list_count(int row) const { return int32_t(list[row].size() / ANSWER_ENTRY_BYTES); }
};

SearchOutcome run_search(const SearchQuery& query, const SearchHooks& hooks);

// Runs of equal document number.
int32_t count_documents(const uint8_t* answers, int32_t count);
