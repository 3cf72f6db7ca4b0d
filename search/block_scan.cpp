// The scan of one block for every criterion: one pass with the shared
// finder, or one criterion after another; each match placed in its record
// and field, checked against its criterion, kept or counted.
#include "search/block_scan.h"

#include "charset/packed_digits.h"
#include "common/services.h"
#include "platform/bytes.h"
#include "search/answer_merge.h"
#include "search/scan/scan.h"

#include <algorithm>
#include <cassert>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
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

// Whether a match of c at position at of the block (placed at place)
// counts for it: a text lies wholly in a value, a tag is a field start, of
// a record that counts.
bool qualifies(const ScanPlan& plan, const Criterion& c, const uint8_t* b, int32_t len,
               int64_t base, int32_t at, const RecordPlace& place) {
    const StoredMarks& m = plan.rules.marks;
    if (c.op != OP_NONE) {
        if (!at_counted_tag(place, base + at)) return false;
        if (std::memcmp(place.form, c.form, 4) != 0) return false;
        // The value after the tag (and its occurrence pair), up to the
        // first control byte, at most 80 bytes, within the block and the
        // record.
        int32_t v = at + c.tag_len;
        if (v < len && b[v] == m.occurrence) v += 2;
        const int32_t limit = int32_t(std::min<int64_t>(len, place.end - base));
        if (c.op == OP_EQUAL) return equal_qualifies(c, b, v, limit, m.key);
        uint8_t value[QR_VALUE_LEN];
        int n = 0;
        while (v + n < limit && n < QR_VALUE_LEN) {
            const uint8_t plain = uint8_t(b[v + n] ^ m.key);
            if (plain < 0x20) break;
            value[n++] = plain;
        }
        return operator_qualifies(c, value, n);
    }
    if (!in_value(place, base + at, c.pattern_len)) return false;
    if ((c.flags & CRIT_FORM) && std::memcmp(place.form, c.form, 4) != 0) return false;
    if ((c.flags & CRIT_FIELD) && (place.field != c.field || place.subfield != c.subfield))
        return false;
    return true;
}

// Each criterion scans the block in turn; its hits are kept in criterion
// order, then in block order, while it has room.
void per_criterion(const ScanPlan& plan, const uint8_t* b, int32_t len, int64_t base,
                   const RecordPlace& carried, BlockHits& out) {
    SearchContext ctx;
    for (int k = 0; k < plan.ncrit; ++k) {
        const Criterion& c = plan.crit[k];
        if (plan.npatterns == 0 || !plan.searched[k]) continue;
        start_scan(ctx, b, len, base, plan.one[k], carried, plan.rules);
        while (scan_next_match(ctx)) {
            if (!qualifies(plan, c, b, len, base, ctx.match, ctx.places.here)) continue;
            if (out.kept[k] < out.room[k]) {
                out.hits.push_back(make_hit(c, ctx.places.here));
                ++out.kept[k];
            } else {
                ++out.more[k];
            }
        }
    }
}

// The finder's batches through the places, in block order: visit(k, at,
// place) for every match of a reported pattern that counts for its
// criterion.
template <class Visit>
void walk(const ScanPlan& plan, uint16_t counted, const uint8_t* b, int32_t len, int64_t base,
          const RecordPlace& carried, int64_t* counts, int64_t* flagged, Visit&& visit) {
    PlaceCursor places;
    start_places(places, b, len, base, carried, plan.rules);
    FoundRoom<256> found;
    int32_t from = 0;
    while (from < len) {
        const int got = find_in(plan.all, counted, b, len, from, found, counts, flagged);
        // Nearly in order already; in order the places are found walking
        // forward.
        for (int j = 1; j < got; ++j)
            for (int i = j; i > 0 && found.at[i].pos < found.at[i - 1].pos; --i)
                std::swap(found.at[i], found.at[i - 1]);
        for (int j = 0; j < got; ++j) {
            const Found& f = found.at[j];
            if (!place_to(places, f.pos)) continue;
            const int k = plan.of[f.which];
            if (!qualifies(plan, plan.crit[k], b, len, base, f.pos, places.here)) continue;
            visit(k, f.pos, places.here);
        }
    }
}

// Whether a byte of [from, to) is the first byte of a pattern that matches
// in any value; false is sure, true may be so. Most stretches are a
// header's few bytes, where no pattern starts.
inline bool may_start_in(const ScanPlan& plan, const uint8_t* b, int32_t len, int32_t from,
                         int32_t to) {
#if defined(__SSE2__)
    if (len >= 16) {
        for (int32_t at = from; at < to; at += 16) {
            // Sixteen bytes inside the block that hold [at, min(at + 16, to)).
            const int32_t load = std::min(at, len - 16);
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + load));
            __m128i any = _mm_setzero_si128();
            for (int i = 0; i < plan.nfirst; ++i)
                any = _mm_or_si128(any, _mm_cmpeq_epi8(x, _mm_set1_epi8(char(plan.first_bytes[i]))));
            uint32_t mask = uint32_t(_mm_movemask_epi8(any));
            // Only the lanes of [at, to).
            mask >>= at - load;
            const int32_t lanes = std::min(16 - (at - load), to - at);
            if (lanes < 32 && (mask & ((1u << lanes) - 1)) != 0) return true;
        }
        return false;
    }
#endif
    (void)plan;
    (void)b;
    (void)len;
    (void)from;
    (void)to;
    return true;
}

// The occurrences of the counted patterns in [from, to), not after a tag
// mark, taken off their criteria's counts: a long stretch with nothing of
// it counting (a record that does not count, the bytes after a record)
// that ends at a mark or at the block's end, counted by the finder (its
// occurrences all end inside it).
[[gnu::noinline]] void uncount_stretch(const ScanPlan& plan, uint16_t counted, const uint8_t* b,
                                       int32_t from, int32_t to, BlockHits& out) {
    int64_t counts[MAX_PATTERNS] = {}, flagged[MAX_PATTERNS] = {};
    const uint16_t all = uint16_t((1u << plan.npatterns) - 1);
    FoundRoom<MAX_PATTERNS> none;
    for (int32_t at = 0; at < to - from;)
        find_in(plan.all, all, b + from, to - from, at, none, counts, flagged);
    for (uint32_t m = counted; m != 0; m &= m - 1) {
        const int j = __builtin_ctz(m);
        int64_t n = counts[j] - flagged[j];
        // The stretch's first position follows a byte the count above does
        // not see.
        if (from > 0 && plan.all.flag_after[b[from - 1]] != 0 && plan.all.len[j] <= to - from &&
            std::memcmp(b + from, plan.all.pattern[j], plan.all.len[j]) == 0)
            --n;
        out.more[plan.of[j]] -= n;
    }
}

// The occurrences of the counted patterns that start at a position of
// [from, to), not after a tag mark, and reach past limit, taken off their
// criteria's counts.
inline void uncount(const ScanPlan& plan, uint16_t counted, const uint8_t* b, int32_t len,
                    int32_t from, int32_t to, int32_t limit, BlockHits& out) {
    if (to - from >= 64 && limit == from &&
        (to == len || mark_byte(uint8_t(b[to] ^ plan.rules.marks.key)))) {
        uncount_stretch(plan, counted, b, from, to, out);
        return;
    }
    if (!may_start_in(plan, b, len, from, to)) return;
    for (int32_t p = from; p < to; ++p) {
        const uint32_t starting = plan.anywhere_starting[b[p]] & counted;
        if (starting == 0) continue;
        if (p > 0 && plan.all.flag_after[b[p - 1]] != 0) continue;
        for (uint32_t m = starting; m != 0; m &= m - 1) {
            const int j = __builtin_ctz(m);
            const int n = plan.all.len[j];
            if (n <= len - p && p + n > limit &&
                std::memcmp(b + p, plan.all.pattern[j], size_t(n)) == 0)
                --out.more[plan.of[j]];
        }
    }
}

// The counted patterns' matches: the finder's counts, less those outside
// the values, and those after a tag mark placed one by one.
void count_rest(const ScanPlan& plan, uint16_t counted, const uint8_t* b, int32_t len, int64_t base,
                const RecordPlace& carried, const int64_t* counts, const int64_t* flagged,
                BlockHits& out) {
    if (counted == 0) return;
    uint16_t placed = 0; // counted patterns found after a tag mark
    for (int j = 0; j < plan.npatterns; ++j) {
        if ((counted >> j & 1) == 0) continue;
        out.more[plan.of[j]] += counts[j] - flagged[j];
        if (flagged[j] != 0) placed = uint16_t(placed | 1u << j);
    }
    outside_values(b, len, base, carried, plan.rules, [&](int32_t from, int32_t to, int32_t limit) {
        uncount(plan, counted, b, len, from, to, limit, out);
    });
    if (placed == 0) return;
    // Rare: a tag byte that is the first byte of a pattern. Those
    // occurrences are placed; the rest are not counted again.
    bool of_placed[MAX_ROWS_PER_QUERY] = {};
    for (int j = 0; j < plan.npatterns; ++j)
        if (placed >> j & 1) of_placed[plan.of[j]] = true;
    int64_t ignored[MAX_PATTERNS] = {};
    walk(plan, uint16_t(((1u << plan.npatterns) - 1) & ~placed), b, len, base, carried, ignored,
         nullptr, [&](int k, int32_t at, const RecordPlace&) {
             if (of_placed[k] && at > 0 && plan.all.flag_after[b[at - 1]] != 0) ++out.more[k];
         });
}

// All the criteria in one pass: the kept hits in block order into the
// scratch, then put in criterion order. Patterns that match in any value,
// of criteria with no room left, are counted by the finder when together
// they matched densely in the last block, less those that lie outside the
// values, and those after a tag mark are placed one by one; the others
// are placed and checked one by one.
void one_pass(const ScanPlan& plan, const uint8_t* b, int32_t len, int64_t base,
              const RecordPlace& carried, BlockHits& out, ScanScratch& s) {
    // The patterns that may be counted; they are, when they came densely
    // enough in the last block to pay for one look at every record.
    uint16_t counted = 0;
    int64_t dense = 0;
    for (int j = 0; j < plan.npatterns; ++j) {
        const int k = plan.of[j];
        if ((plan.anywhere >> j & 1) && out.room[k] == 0) {
            counted = uint16_t(counted | 1u << j);
            dense += s.seen[k];
        }
    }
    if (dense < DENSE_MATCHES) counted = 0;
    int64_t counts[MAX_PATTERNS] = {}, flagged[MAX_PATTERNS] = {};
    s.hits.clear();
    s.crit.clear();
    walk(plan, counted, b, len, base, carried, counts, counted != 0 ? flagged : nullptr,
         [&](int k, int32_t, const RecordPlace& place) {
             if (out.kept[k] < out.room[k]) {
                 s.hits.push_back(make_hit(plan.crit[k], place));
                 s.crit.push_back(uint8_t(k));
                 ++out.kept[k];
             } else {
                 ++out.more[k];
             }
         });
    // Stable, by criterion: the order of one criterion after another.
    size_t start[MAX_ROWS_PER_QUERY + 1] = {};
    for (int k = 0; k < MAX_ROWS_PER_QUERY; ++k) start[k + 1] = start[k] + size_t(out.kept[k]);
    out.hits.resize(s.hits.size());
    for (size_t i = 0; i < s.hits.size(); ++i) out.hits[start[s.crit[i]]++] = s.hits[i];
    count_rest(plan, counted, b, len, base, carried, counts, flagged, out);
    for (int k = 0; k < MAX_ROWS_PER_QUERY; ++k) s.seen[k] = out.kept[k] + out.more[k];
}

} // namespace

void prepare_plan(ScanPlan& plan, const Criterion* crit, int ncrit, ScanMethod method,
                  const PlaceRules& rules, const ByteRanks* ranks, Isa isa) {
    assert(ncrit >= 0 && ncrit <= MAX_ROWS_PER_QUERY);
    plan.rules = rules;
    const StoredMarks& marks = rules.marks;
    plan.method = method;
    plan.crit = crit;
    plan.ncrit = ncrit;
    plan.npatterns = 0;
    plan.anywhere = 0;
    plan.nfirst = 0;
    std::memset(plan.anywhere_starting, 0, sizeof plan.anywhere_starting);
    const uint8_t* patterns[MAX_PATTERNS];
    uint8_t lens[MAX_PATTERNS];
    for (int k = 0; k < ncrit; ++k) {
        const Criterion& c = crit[k];
        plan.searched[k] = false;
        if (c.pattern_len == 0) continue;
        if (c.op == OP_NONE && std::any_of(c.pattern, c.pattern + c.pattern_len,
                                           [](uint8_t x) { return mark_byte(x); }))
            continue;
        plan.searched[k] = true;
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
            if (plan.anywhere_starting[p[0]] == 0) plan.first_bytes[plan.nfirst++] = p[0];
            plan.anywhere_starting[p[0]] = uint16_t(plan.anywhere_starting[p[0]] | 1u << j);
        }
    }
    if (plan.npatterns > 0) {
        prepare_finder(plan.all, patterns, lens, plan.npatterns, ranks, isa);
        // An occurrence after a tag mark may start inside a field's tags.
        for (uint8_t mark : {marks.field, marks.subfield, marks.occurrence})
            plan.all.flag_after[mark] = 1;
    }
}

void scan_block(const ScanPlan& plan, const uint8_t* b, int32_t len, int64_t base,
                const RecordPlace& carried, BlockHits& out, ScanScratch& scratch) {
    out.hits.clear();
    for (int k = 0; k < MAX_ROWS_PER_QUERY; ++k) {
        assert(out.room[k] >= 0);
        out.kept[k] = 0;
        out.more[k] = 0;
    }
    if (plan.npatterns == 0 || len <= 0) return;
    if (plan.method == ScanMethod::per_criterion)
        per_criterion(plan, b, len, base, carried, out);
    else
        one_pass(plan, b, len, base, carried, out, scratch);
}
