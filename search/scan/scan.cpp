// The search of one pattern through a block: the finder's occurrences,
// each placed in its record and field.
#include "search/scan/scan.h"

#include <cassert>

// Steps through one pattern's occurrences in a block, returning those that lie in a field of a
// record. find_in fills ctx.found a batch at a time, and find_from keeps the point where the next
// batch resumes. The place cursor set up here then gives each occurrence its record and field. The
// finder is kept by address, so it must outlive the scan.
void start_scan(SearchContext& ctx, const uint8_t* block, int32_t block_len, int64_t base,
                const Finder& finder, const RecordPlace& carried, const PlaceRules& rules) {
    assert(finder.count == 1);
    ctx.block = block;
    ctx.block_len = block_len;
    ctx.pos = 0;
    ctx.left = block_len;
    ctx.finder = &finder;
    ctx.pattern_len = finder.len[0];
    ctx.match = -1;
    ctx.found_count = ctx.found_next = 0;
    ctx.find_from = 0;
    start_places(ctx.places, block, block_len, base, carried, rules);
}

bool scan_next_match(SearchContext& ctx) {
    for (;;) {
        if (ctx.found_next == ctx.found_count) {
            if (ctx.find_from >= ctx.block_len) {
                ctx.pos = ctx.block_len;
                ctx.left = 0;
                return false;
            }
            ctx.found_count = find_in(*ctx.finder, 0, ctx.block, ctx.block_len, ctx.find_from,
                                      ctx.found, nullptr);
            ctx.found_next = 0;
            // A batch may come back empty, so both tests run again before an entry is read.
            continue;
        }
        const int32_t p = ctx.found.at[ctx.found_next++].pos;
        ctx.pos = p + 1;
        ctx.left = ctx.block_len - ctx.pos;
        // Whether the record counts is not tested here; that stays readable in ctx.places.here.
        if (!place_to(ctx.places, p)) continue;
        const RecordPlace& here = ctx.places.here;
        ctx.match = p;
        std::memcpy(ctx.doc, here.doc, 6);
        std::memcpy(ctx.form, here.form, 4);
        ctx.field = here.field;
        ctx.subfield = here.subfield;
        return true;
    }
}
