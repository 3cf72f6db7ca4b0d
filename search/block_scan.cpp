// The scan of one block for every criterion: one pass with the shared
// finder, or one criterion after another; each match placed in its record
// and field, checked against its criterion, kept or counted.
#include "search/block_scan.h"

#include "charset/packed_digits.h"
#include "common/services.h"
#include "platform/bytes.h"
#include "search/answer_merge.h"
#include "search/scan/scan.h"

#include <cassert>
#include <cstring>
#include <utility>

int16_t hit_row(const Hit& h) {
    return get_le16(h.b + 8);
}

namespace {

Hit make_hit(const Criterion& c, const RecordPlace& place) {
    Hit h;
    pack_from_display(h.b, place.form, 4, '0');
    h.b[2] = place.field;
    h.b[3] = place.subfield;
    set_answer_doc(h.b, parse_number(place.doc, 6, '0'));
    put_le16(h.b + 8, int16_t(c.row));
    return h;
}

// Whether a match of c at position at (placed at place) counts for it.
bool qualifies(const ScanPlan& plan, const Criterion& c, const uint8_t* b, int32_t len, int32_t at,
               const RecordPlace& place) {
    if (c.op != OP_NONE) {
        if (std::memcmp(place.form, c.form, 4) != 0) return false;
        // The value after the tag (and its occurrence pair), up to the
        // first control byte, at most 80 bytes, within the block.
        int32_t v = at + c.tag_len;
        if (v < len && b[v] == plan.marks.occurrence) v += 2;
        uint8_t value[QR_VALUE_LEN];
        int n = 0;
        while (v + n < len && n < QR_VALUE_LEN) {
            const uint8_t plain = uint8_t(b[v + n] ^ plan.marks.key);
            if (plain < 0x20) break;
            value[n++] = plain;
        }
        return operator_qualifies(c, value, n);
    }
    if ((c.flags & CRIT_FORM) && std::memcmp(place.form, c.form, 4) != 0) return false;
    if ((c.flags & CRIT_FIELD) && (place.field != c.field || place.subfield != c.subfield))
        return false;
    return true;
}

// Each criterion scans the block in turn; its hits are kept in criterion
// order, then in block order, while there is room.
void per_criterion(const ScanPlan& plan, const uint8_t* b, int32_t len, const RecordPlace& carried,
                   BlockHits& out) {
    SearchContext ctx;
    for (int k = 0; k < plan.ncrit; ++k) {
        const Criterion& c = plan.crit[k];
        if (c.pattern_len == 0) continue;
        start_scan(ctx, b, len, plan.one[k], carried, plan.marks);
        while (scan_next_match(ctx)) {
            if (!qualifies(plan, c, b, len, ctx.match, ctx.places.here)) continue;
            if (out.kept < out.room)
                out.hits[out.kept++] = make_hit(c, ctx.places.here);
            else
                ++out.more[k];
        }
    }
}

// The finder's batches through the places, in block order: visit(k, at,
// place) for every match of a reported pattern that lies in a field;
// false from visit stops the walk (and the function returns false).
template <class Visit>
bool walk(const ScanPlan& plan, uint16_t counted, const uint8_t* b, int32_t len,
          const RecordPlace& carried, int64_t* counts, Visit&& visit) {
    PlaceCursor places;
    start_places(places, b, len, carried, plan.marks);
    FoundRoom<256> found;
    int32_t from = 0;
    while (from < len) {
        const int got = find_in(plan.all, counted, b, len, from, found, counts);
        // Nearly in order already; in order the places are found walking
        // forward.
        for (int j = 1; j < got; ++j)
            for (int i = j; i > 0 && found.at[i].pos < found.at[i - 1].pos; --i)
                std::swap(found.at[i], found.at[i - 1]);
        for (int j = 0; j < got; ++j) {
            const Found& f = found.at[j];
            if (!place_to(places, f.pos)) continue;
            const int k = plan.of[f.which];
            if (!qualifies(plan, plan.crit[k], b, len, f.pos, places.here)) continue;
            if (!visit(k, places.here)) return false;
        }
    }
    return true;
}

// All the criteria in one pass while the block may keep hits: the block's
// hits in block order into the scratch, then put in criterion order. False
// (out untouched) when they do not all fit.
bool one_pass_kept(const ScanPlan& plan, const uint8_t* b, int32_t len, const RecordPlace& carried,
                   BlockHits& out, ScanScratch& s) {
    int32_t n = 0;
    const bool fits = walk(plan, 0, b, len, carried, nullptr, [&](int k, const RecordPlace& place) {
        if (n >= out.room) return false;
        s.hits[n] = make_hit(plan.crit[k], place);
        s.crit[n++] = uint8_t(k);
        return true;
    });
    if (!fits) return false;
    // Stable, by criterion: the order of one criterion after another.
    int32_t start[MAX_ROWS_PER_QUERY + 1] = {};
    for (int32_t i = 0; i < n; ++i)
        ++start[s.crit[i] + 1];
    for (int k = 0; k < MAX_ROWS_PER_QUERY; ++k)
        start[k + 1] += start[k];
    for (int32_t i = 0; i < n; ++i)
        out.hits[start[s.crit[i]]++] = s.hits[i];
    out.kept = n;
    return true;
}

// Nothing more is kept: every match only counts. Patterns that match
// anywhere in a field are counted by the finder, less those that start
// where no field is; the others are placed and checked one by one.
void one_pass_counted(const ScanPlan& plan, const uint8_t* b, int32_t len,
                      const RecordPlace& carried, BlockHits& out) {
    int64_t counts[MAX_PATTERNS] = {};
    walk(plan, plan.anywhere, b, len, carried, counts, [&](int k, const RecordPlace&) {
        ++out.more[k];
        return true;
    });
    if (plan.anywhere == 0) return;
    for (int j = 0; j < plan.npatterns; ++j)
        out.more[plan.of[j]] += counts[j];
    outside_fields(b, len, carried, plan.marks, [&](int32_t from, int32_t to) {
        for (int32_t p = from; p < to; ++p) {
            for (uint32_t m = plan.anywhere_starting[b[p]]; m != 0; m &= m - 1) {
                const int j = __builtin_ctz(m);
                const int n = plan.all.len[j];
                if (n <= len - p && std::memcmp(b + p, plan.all.pattern[j], size_t(n)) == 0)
                    --out.more[plan.of[j]];
            }
        }
    });
}

} // namespace

void prepare_plan(ScanPlan& plan, const Criterion* crit, int ncrit, ScanMethod method,
                  const StoredMarks& marks, const ByteRanks* ranks, Isa isa) {
    assert(ncrit >= 0 && ncrit <= MAX_ROWS_PER_QUERY);
    plan.marks = marks;
    plan.method = method;
    plan.crit = crit;
    plan.ncrit = ncrit;
    plan.npatterns = 0;
    plan.anywhere = 0;
    std::memset(plan.anywhere_starting, 0, sizeof plan.anywhere_starting);
    const uint8_t* patterns[MAX_PATTERNS];
    uint8_t lens[MAX_PATTERNS];
    for (int k = 0; k < ncrit; ++k) {
        const Criterion& c = crit[k];
        if (c.pattern_len == 0) continue;
        for (int i = 0; i < c.pattern_len; ++i)
            plan.stored[k][i] = uint8_t(c.pattern[i] ^ marks.key);
        const uint8_t* p = plan.stored[k];
        prepare_finder(plan.one[k], &p, &c.pattern_len, 1, ranks, isa);
        const int j = plan.npatterns++;
        patterns[j] = p;
        lens[j] = c.pattern_len;
        plan.of[j] = k;
        if (c.op == OP_NONE && c.flags == 0) {
            plan.anywhere = uint16_t(plan.anywhere | 1u << j);
            plan.anywhere_starting[p[0]] = uint16_t(plan.anywhere_starting[p[0]] | 1u << j);
        }
    }
    if (plan.npatterns > 0) prepare_finder(plan.all, patterns, lens, plan.npatterns, ranks, isa);
}

void scan_block(const ScanPlan& plan, const uint8_t* b, int32_t len, const RecordPlace& carried,
                BlockHits& out, ScanScratch& scratch) {
    assert(out.room >= 0 && out.room <= MAX_HITS);
    out.kept = 0;
    for (int64_t& m : out.more)
        m = 0;
    if (plan.npatterns == 0 || len <= 0) return;
    if (plan.method == ScanMethod::per_criterion) {
        per_criterion(plan, b, len, carried, out);
        return;
    }
    if (out.room == 0) {
        one_pass_counted(plan, b, len, carried, out);
        return;
    }
    // The block in which the room runs out is scanned again, one criterion
    // after another, so that the same hits are kept.
    if (!one_pass_kept(plan, b, len, carried, out, scratch))
        per_criterion(plan, b, len, carried, out);
}
