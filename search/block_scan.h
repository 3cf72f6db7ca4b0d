// One block of the document data file scanned for every criterion of a
// query: the hits it keeps, in the order in which a scan of one block after
// another and one criterion after another keeps them, and the matches
// beyond counted per criterion.
//
// HitEntry, 10 bytes (SeqAnsrsAry, at most MAX_HITS of them):
//   0 2 form code, packed   2 1 field   3 1 subfield
//   4 4 document number, signed 32-bit little-endian
//   8 2 row index within the query, signed 16-bit little-endian
#pragma once

#include "search/criteria.h"
#include "search/scan/finder.h"
#include "search/scan/places.h"

#include <cstdint>

constexpr int HIT_ENTRY_BYTES = 10;
constexpr int MAX_HITS = 5999;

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
    StoredMarks marks;
    ScanMethod method = ScanMethod::one_pass;
    const Criterion* crit = nullptr;
    int ncrit = 0;
    // The criteria's patterns as the file stores them.
    uint8_t stored[MAX_ROWS_PER_QUERY][QR_VALUE_LEN] = {};
    Finder one[MAX_ROWS_PER_QUERY]; // each criterion with a pattern alone
    Finder all;                     // every criterion with a pattern
    int npatterns = 0;              // in all
    int of[MAX_PATTERNS] = {};      // the criterion of each pattern of all
    // Patterns of all that match anywhere in a field (text criteria without
    // form or field): once nothing more is kept they are counted, less
    // those that start outside the fields, without placing each one.
    uint16_t anywhere = 0;
    uint16_t anywhere_starting[256] = {}; // those patterns by first byte
    ScanPlan() = default;
    ScanPlan(const ScanPlan&) = delete;
    ScanPlan& operator=(const ScanPlan&) = delete;
};
// ranks: byte counts of the stored data, or null; isa: the finder's.
void prepare_plan(ScanPlan& plan, const Criterion* crit, int ncrit, ScanMethod method,
                  const StoredMarks& marks, const ByteRanks* ranks, Isa isa);

// What one block gives.
// Invariant: kept <= room <= MAX_HITS; hits[0, kept) are the first kept
// matches of the block in (criterion, position) order; for each
// criterion, its matches in the block are those kept plus more[k].
struct BlockHits {
    int32_t room = 0; // how many the block may keep, given before the scan
    int32_t kept = 0;
    Hit* hits = nullptr; // room for MAX_HITS
    int64_t more[MAX_ROWS_PER_QUERY] = {};
};

// A thread's own working room for scan_block.
struct ScanScratch {
    Hit hits[MAX_HITS];
    uint8_t crit[MAX_HITS];
};

// Scans the block b[0, len) with the place carried into it. Reads nothing
// outside the block; writes only out and scratch.
void scan_block(const ScanPlan& plan, const uint8_t* b, int32_t len, const RecordPlace& carried,
                BlockHits& out, ScanScratch& scratch);
