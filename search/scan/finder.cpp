// The substring finder: the choice of filter bytes from the data's byte
// counts, the filter tables, the byte-by-byte loop, and the dispatch to
// the vector loops the processor runs.
#include "search/scan/finder.h"

#include "search/scan/finder_isa.h"

#include <cassert>
#include <cstring>
#include <initializer_list>

void rank_bytes(ByteRanks& ranks, const uint8_t* bytes, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        ++ranks.count[bytes[i]];
}

bool isa_available(Isa isa) {
#if defined(__x86_64__)
    static const bool ssse3 = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                             __builtin_cpu_supports("popcnt");
    switch (isa) {
    case Isa::bytes:
        return true;
    case Isa::sse:
        return ssse3;
    case Isa::avx2:
        return avx2;
    }
    return false;
#else
    return isa == Isa::bytes;
#endif
}

Isa best_isa() {
    if (isa_available(Isa::avx2)) return Isa::avx2;
    if (isa_available(Isa::sse)) return Isa::sse;
    return Isa::bytes;
}

namespace {

// The two filter bytes of one pattern: without counts the first and the
// last; with them the rarest position, and the rarest of another byte
// value for the second where the pattern has one.
void pick_pair(Finder& f, const uint8_t* pattern, int len, const ByteRanks* ranks) {
    f.pair_first = 0;
    f.pair_second = uint8_t(len - 1);
    if (ranks == nullptr || len < 2) return;
    int best = 0;
    for (int i = 1; i < len; ++i)
        if (ranks->count[pattern[i]] < ranks->count[pattern[best]]) best = i;
    int second = best == 0 ? 1 : 0;
    for (int i = 0; i < len; ++i) {
        if (i == best) continue;
        const bool differs = pattern[i] != pattern[best];
        const bool second_differs = pattern[second] != pattern[best];
        if ((differs && !second_differs) ||
            (differs == second_differs && ranks->count[pattern[i]] < ranks->count[pattern[second]]))
            second = i;
    }
    f.pair_first = uint8_t(best);
    f.pair_second = uint8_t(second);
}

// The offset of the three bytes in a row that the data holds least often.
int rarest_window(const uint8_t* pattern, int len, const ByteRanks* ranks) {
    if (ranks == nullptr || len <= 3) return 0;
    int best = 0;
    double best_score = 0;
    for (int w = 0; w + 3 <= len; ++w) {
        double score = 1;
        for (int t = 0; t < 3; ++t)
            score *= double(ranks->count[pattern[w + t]]) + 1;
        if (w == 0 || score < best_score) {
            best = w;
            best_score = score;
        }
    }
    return best;
}

// The bucket bit of a pattern in the three filter tables, its window at w.
void add_to_filter(Finder& f, const uint8_t* pattern, int len, int w, uint8_t bit) {
    for (int t = 0; t < 3; ++t) {
        for (int half = 0; half < 32; half += 16) {
            // A pattern shorter than the filter lets any byte pass where it
            // has none.
            if (w + t < len) {
                f.lo[t][half + (pattern[w + t] & 15)] |= bit;
                f.hi[t][half + (pattern[w + t] >> 4)] |= bit;
            } else {
                for (int i = 0; i < 16; ++i) {
                    f.lo[t][half + i] |= bit;
                    f.hi[t][half + i] |= bit;
                }
            }
        }
    }
}

// How often the data holds bytes with these halves (a share of 1), by the
// ranks or evenly without them.
double share_of(const ByteRanks* ranks, const bool lo[16], const bool hi[16]) {
    double total = 0, passing = 0;
    for (int v = 0; v < 256; ++v) {
        const double c = ranks ? double(ranks->count[v]) + 1 : 1;
        total += c;
        if (lo[v & 15] && hi[v >> 4]) passing += c;
    }
    return passing / total;
}

// The share of positions at which a bucket of patterns a and b (b < 0: a
// alone) lets a candidate through.
double bucket_share(const Finder& f, const ByteRanks* ranks, int a, int b) {
    double share = 1;
    for (int t = 0; t < 3; ++t) {
        bool lo[16] = {}, hi[16] = {};
        for (int k : {a, b}) {
            if (k < 0) continue;
            const int at = f.window[k] + t;
            if (at >= f.len[k]) {
                for (int i = 0; i < 16; ++i)
                    lo[i] = hi[i] = true;
            } else {
                lo[f.pattern[k][at] & 15] = hi[f.pattern[k][at] >> 4] = true;
            }
        }
        share *= share_of(ranks, lo, hi);
    }
    return share;
}

// Patterns to buckets: one each while there are buckets enough; beyond
// that the two that let the fewest candidates through together share one
// (the halves of two patterns' bytes also pass in each other's mixes).
void share_buckets(const Finder& f, const ByteRanks* ranks, int* bucket_of) {
    double alone[MAX_PATTERNS];
    double extra[MAX_PATTERNS][MAX_PATTERNS] = {};
    const int shared_buckets = f.count - FINDER_BUCKETS;
    if (shared_buckets > 0) {
        for (int a = 0; a < f.count; ++a)
            alone[a] = bucket_share(f, ranks, a, -1);
        for (int a = 0; a < f.count; ++a)
            for (int b = a + 1; b < f.count; ++b)
                extra[a][b] = bucket_share(f, ranks, a, b) - alone[a] - alone[b];
    }
    bool paired[MAX_PATTERNS] = {};
    int next = 0;
    for (int shared = shared_buckets; shared > 0; --shared) {
        int best_a = -1, best_b = -1;
        for (int a = 0; a < f.count; ++a)
            for (int b = a + 1; b < f.count; ++b)
                if (!paired[a] && !paired[b] &&
                    (best_a < 0 || extra[a][b] < extra[best_a][best_b])) {
                    best_a = a;
                    best_b = b;
                }
        paired[best_a] = paired[best_b] = true;
        bucket_of[best_a] = bucket_of[best_b] = next++;
    }
    for (int k = 0; k < f.count; ++k)
        if (!paired[k]) bucket_of[k] = next++;
    assert(next <= FINDER_BUCKETS);
}

// Every position from from on, each pattern compared there whole.
int find_bytes(const Finder& f, uint16_t counted, const uint8_t* b, int32_t len, int32_t& from,
               Found* out, int cap, int64_t* counts, int64_t* flagged) {
    const bool reporting = counted != uint16_t((1u << f.count) - 1);
    int got = 0;
    for (int32_t p = from; p < len; ++p) {
        if (reporting && cap - got < f.count) {
            from = p;
            return got;
        }
        for (int k = 0; k < f.count; ++k) {
            const int n = f.len[k];
            if (n > len - p || b[p] != f.pattern[k][0] ||
                std::memcmp(b + p, f.pattern[k], size_t(n)) != 0)
                continue;
            if ((counted >> k & 1) != 0) {
                ++counts[k];
                if (flagged != nullptr && p > 0 && f.flag_after[b[p - 1]]) ++flagged[k];
            } else {
                out[got++] = Found{p, uint8_t(k)};
            }
        }
    }
    from = len;
    return got;
}

} // namespace

void prepare_finder(Finder& f, const uint8_t* const* patterns, const uint8_t* lens, int n,
                    const ByteRanks* ranks, Isa isa) {
    assert(n >= 1 && n <= MAX_PATTERNS && isa_available(isa));
    f = Finder{};
    f.isa = isa;
    f.count = n < 1 ? 1 : n > MAX_PATTERNS ? MAX_PATTERNS : n;
    for (auto& two : f.members)
        two[0] = two[1] = MAX_PATTERNS;
    for (int k = 0; k < f.count; ++k) {
        assert(lens[k] >= 1);
        f.pattern[k] = patterns[k];
        f.len[k] = lens[k];
        // In the host's byte order, as the span's bytes are loaded.
        uint8_t head[16] = {}, mask[16] = {};
        for (int i = 0; i < 16 && i < lens[k]; ++i) {
            head[i] = patterns[k][i];
            mask[i] = 0xFF;
        }
        std::memcpy(f.head[k], head, 16);
        std::memcpy(f.head_mask[k], mask, 16);
    }
    if (f.count == 1) {
        f.members[0][0] = 0;
        pick_pair(f, patterns[0], lens[0], ranks);
        return;
    }
    for (int k = 0; k < f.count; ++k)
        f.window[k] = uint8_t(rarest_window(patterns[k], lens[k], ranks));
    int bucket_of[MAX_PATTERNS];
    share_buckets(f, ranks, bucket_of);
    for (int k = 0; k < f.count; ++k) {
        uint8_t* two = f.members[bucket_of[k]];
        two[two[0] == MAX_PATTERNS ? 0 : 1] = uint8_t(k);
        add_to_filter(f, patterns[k], lens[k], f.window[k], uint8_t(1u << bucket_of[k]));
    }
}

// Pre: cap >= MAX_PATTERNS (the room of FoundRoom), so that every
// position's matches fit into an empty output and each call goes on.
int finder_detail::find_in(const Finder& f, uint16_t counted, const uint8_t* b, int32_t len,
                           int32_t& from, Found* out, int cap, int64_t* counts, int64_t* flagged) {
    assert(cap >= MAX_PATTERNS);
    if (f.count == 0 || from >= len) {
        from = len;
        return 0;
    }
    if (from < 0) from = 0;
    switch (f.isa) {
#if defined(__x86_64__)
    case Isa::avx2: return find_in_avx2(f, counted, b, len, from, out, cap, counts, flagged);
    case Isa::sse: return find_in_sse(f, counted, b, len, from, out, cap, counts, flagged);
#endif
    default: return find_bytes(f, counted, b, len, from, out, cap, counts, flagged);
    }
}
