// The search of one pattern through a block of the document data file:
// every occurrence inside a field, in block order, with the record and the
// field it lies in.
//
// The block is a piece of "VELOR.OVR" as it lies in the file (how blocks
// are cut in search/scan/blocks.h); the pattern is given as the file stores it,
// and the marks by which places are found come with the context's
// PlaceRules.
#pragma once

#include "search/scan/finder.h"
#include "search/scan/places.h"

#include <cstdint>

struct SearchContext {
    const uint8_t* block = nullptr;
    int32_t block_len = 0;
    int32_t pos = 0;                // where the next search starts
    int32_t left = 0;               // bytes from pos to the end of the block
    const Finder* finder = nullptr; // of one pattern
    uint8_t pattern_len = 0;
    // The last match: its position and where it lies (plain bytes).
    int32_t match = -1;
    uint8_t doc[6] = {};
    uint8_t form[4] = {};
    uint8_t field = 0;
    uint8_t subfield = 0;
    // The place of the last match, from which the next match's place is
    // found by looking only at the bytes after it; at the block's start,
    // the place carried from the blocks before.
    PlaceCursor places;
    // Occurrences found ahead of the last match.
    FoundRoom<MAX_PATTERNS> found;
    int found_count = 0;
    int found_next = 0;
    int32_t find_from = 0;
};

// Puts the context on a block that starts at offset base of the file, with
// a finder of one pattern (kept by pointer); carried: the place at the
// block's start.
void start_scan(SearchContext& ctx, const uint8_t* block, int32_t block_len, int64_t base,
                const Finder& finder, const RecordPlace& carried, const PlaceRules& rules);

// True when a further occurrence of the pattern lies wholly in the rest of
// the block, inside a field of a record; every occurrence is found once, in
// block order, overlapping ones included. The context then names the
// match's position, document number, form code, field and subfield, and
// the next call searches from the byte after the match's first byte.
// Occurrences outside any field (a record header, bytes before the first
// record) are passed over; whether one lies in a value the place says
// (in_value in search/places.h).
bool scan_next_match(SearchContext& ctx);
