// One block of the document data file scanned for every criterion of a
// query: the hits it keeps, in the order in which a scan of one block after
// another and one criterion after another keeps them, and the matches
// beyond each criterion's room counted.
//
// HitEntry, 10 bytes (SeqAnsrsAry):
//   0 2 form code, packed   2 1 field   3 1 subfield
//   4 4 document number, signed 32-bit little-endian
//   8 2 row index within the query, signed 16-bit little-endian
#pragma once

#include "search/criteria.h"
#include "search/scan/finder.h"
#include "search/scan/places.h"

#include <cstdint>
#include <vector>

constexpr int HIT_ENTRY_BYTES = 10;
// The hits a search row keeps (the rest are only counted), as the station
// runs it; the engine takes its limit as a parameter.
constexpr int32_t MAX_HITS = 5999;

struct Hit {
    uint8_t b[HIT_ENTRY_BYTES];
};
static_assert(sizeof(Hit) == HIT_ENTRY_BYTES);
int16_t hit_row(const Hit& h);

// How a block is scanned; both keep the same hits and counts. One pass
// looks for all the criteria at once; per criterion, each criterion scans
// the block in turn and each match is placed (the plain way, kept as the
// reference of the other).
enum class ScanMethod { one_pass, per_criterion };

static_assert(MAX_ROWS_PER_QUERY <= MAX_PATTERNS, "one finder holds every criterion of a query");

// What the scan of every block looks for. Prepared once per search, then
// only read (shared by the threads of the scan); holds the criteria by
// pointer and its finders point into its own patterns, so it stays where
// it was prepared.
struct ScanPlan {
    PlaceRules rules; // the marks, and which records count
    ScanMethod method = ScanMethod::one_pass;
    const Criterion* crit = nullptr;
    int ncrit = 0;
    // The criteria's patterns as the file stores them.
    uint8_t stored[MAX_ROWS_PER_QUERY][QR_VALUE_LEN] = {};
    bool searched[MAX_ROWS_PER_QUERY] = {}; // the criterion has a pattern it looks for
    Finder one[MAX_ROWS_PER_QUERY]; // each criterion with a pattern alone
    Finder all;                     // every criterion with a pattern
    int npatterns = 0;              // in all
    int of[MAX_PATTERNS] = {};      // the criterion of each pattern of all
    // Patterns of all that match in any value (text criteria without form
    // or field): once their criterion keeps nothing more they are counted,
    // less those that lie outside the values, without placing each one.
    uint16_t anywhere = 0;
    uint16_t anywhere_starting[256] = {}; // those patterns by first byte
    // Their distinct first bytes (as stored), for a quick look at short
    // stretches.
    uint8_t first_bytes[MAX_PATTERNS] = {};
    int nfirst = 0;
    ScanPlan() = default;
    ScanPlan(const ScanPlan&) = delete;
    ScanPlan& operator=(const ScanPlan&) = delete;
};
// ranks: byte counts of the stored data, or null; isa: the finder's. A
// text criterion whose pattern holds a mark byte finds nothing (no value
// holds one).
void prepare_plan(ScanPlan& plan, const Criterion* crit, int ncrit, ScanMethod method,
                  const PlaceRules& rules, const ByteRanks* ranks, Isa isa);

// What one block gives.
// Invariant: for each criterion k, kept[k] <= room[k], and its matches in
// the block are kept[k] plus more[k]; hits holds the kept ones, those of
// criterion 0 first, then 1 and so on, each criterion's in block order:
// the first matches of the block.
struct BlockHits {
    int32_t room[MAX_ROWS_PER_QUERY] = {}; // given before the scan
    int32_t kept[MAX_ROWS_PER_QUERY] = {};
    std::vector<Hit> hits;
    int64_t more[MAX_ROWS_PER_QUERY] = {};
};

// A thread's own working room for scan_block (kept from block to block),
// and what the last block it scanned found: criteria with no room left
// whose matches came densely there (together, at least DENSE_MATCHES) have
// them counted in the next block rather than placed one by one (the same
// count either way).
constexpr int64_t DENSE_MATCHES = 128;
struct ScanScratch {
    std::vector<Hit> hits;
    std::vector<uint8_t> crit;
    int64_t seen[MAX_ROWS_PER_QUERY] = {}; // matches per criterion in the last block
};

// Scans the block b[0, len), which starts at offset base of the file, with
// the place carried into it. Reads nothing outside the block; writes only
// out and scratch.
void scan_block(const ScanPlan& plan, const uint8_t* b, int32_t len, int64_t base,
                const RecordPlace& carried, BlockHits& out, ScanScratch& scratch);
