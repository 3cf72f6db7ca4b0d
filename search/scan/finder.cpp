// The substring finder: the choice of filter bytes from the data's byte
// counts, the filter tables, the byte-by-byte loop, and the dispatch to
// the vector loops the processor runs.
#include "search/scan/finder.h"

#include "search/scan/finder_isa.h"

#include <cassert>
#include <cstring>

void rank_bytes(ByteRanks& ranks, const uint8_t* bytes, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        ++ranks.count[bytes[i]];
}

bool isa_available(Isa isa) {
#if defined(__x86_64__)
    static const bool ssse3 = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                             __builtin_cpu_supports("popcnt");
    static const bool avx512 = avx2 && __builtin_cpu_supports("avx512f") &&
                               __builtin_cpu_supports("avx512bw") &&
                               __builtin_cpu_supports("avx512vbmi2");
    switch (isa) {
    case Isa::bytes:
        return true;
    case Isa::sse:
        return ssse3;
    case Isa::avx2:
        return avx2;
    case Isa::avx512:
        return avx512;
    }
    return false;
#else
    return isa == Isa::bytes;
#endif
}

Isa best_isa() {
    if (isa_available(Isa::avx512)) return Isa::avx512;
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

// The offset of the three bytes in a row that the data holds least often,
// within the pattern's first MAX_WINDOW + 3 bytes.
int rarest_window(const uint8_t* pattern, int len, const ByteRanks* ranks) {
    if (ranks == nullptr || len <= 3) return 0;
    int best = 0;
    double best_score = 0;
    for (int w = 0; w + 3 <= len && w <= MAX_WINDOW; ++w) {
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

// The bucket bit of pattern k in the three filter tables of its set, its
// window at w.
void add_to_filter(Finder& f, int k, int w) {
    const uint8_t* pattern = f.pattern[k];
    const int len = f.len[k];
    const uint8_t bit = uint8_t(1u << (k % SET_BUCKETS));
    uint8_t(&lo)[3][32] = f.lo[k / SET_BUCKETS];
    uint8_t(&hi)[3][32] = f.hi[k / SET_BUCKETS];
    for (int t = 0; t < 3; ++t) {
        for (int half = 0; half < 32; half += 16) {
            // A pattern shorter than the filter lets any byte pass where it
            // has none.
            if (w + t < len) {
                lo[t][half + (pattern[w + t] & 15)] |= bit;
                hi[t][half + (pattern[w + t] >> 4)] |= bit;
            } else {
                for (int i = 0; i < 16; ++i) {
                    lo[t][half + i] |= bit;
                    hi[t][half + i] |= bit;
                }
            }
        }
    }
}

// The maps of the group of 64 positions that holds p, without a filter:
// every position sifted.
void bytes_maps(const Finder& f, const uint8_t* b, int32_t len, int32_t p, const FinderMaps& maps) {
    const int32_t g = p - p % 64;
    const int n = len - g < 64 ? int(len - g) : 64;
    uint64_t marked = 0;
    for (int i = 0; i < n; ++i)
        marked |= uint64_t(b[g + i] == f.mark) << i;
    if (maps.sifted != nullptr) maps.sifted[g / 64] = n == 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1;
    if (maps.marked != nullptr) maps.marked[g / 64] = marked;
}

// Every position from from on, each pattern compared there whole.
int find_bytes(const Finder& f, uint16_t counted, const uint8_t* b, int32_t len, int32_t& from,
               Found* out, int cap, int64_t* counts, int64_t* flagged, const FinderMaps* maps) {
    const bool reporting = counted != uint16_t((1u << f.count) - 1);
    int got = 0;
    for (int32_t p = from; p < len; ++p) {
        if (maps != nullptr && (p == from || p % 64 == 0)) bytes_maps(f, b, len, p, *maps);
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
    f.sets = (f.count + SET_BUCKETS - 1) / SET_BUCKETS;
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
        pick_pair(f, patterns[0], lens[0], ranks);
    } else {
        for (int k = 0; k < f.count; ++k) {
            f.window[k] = uint8_t(rarest_window(patterns[k], lens[k], ranks));
            if (f.window[k] > f.reach) f.reach = f.window[k];
            add_to_filter(f, k, f.window[k]);
        }
    }
    for (int k = 0; k < f.count; ++k) {
        FinderCheck& c = f.checks[k];
        c.which = uint8_t(k);
        for (int w = 0; w < 2; ++w) {
            c.head[w] = f.head[k][w];
            c.mask[w] = f.head_mask[k][w];
        }
        c.window = f.window[k];
        c.longer = f.len[k] > 16;
    }
}

// Pre: cap >= MAX_PATTERNS (the room of FoundRoom), so that every
// position's matches fit into an empty output and each call goes on.
int finder_detail::find_in(const Finder& f, uint16_t counted, const uint8_t* b, int32_t len,
                           int32_t& from, Found* out, int cap, int64_t* counts, int64_t* flagged,
                           const FinderMaps* maps) {
    assert(cap >= MAX_PATTERNS);
    if (f.count == 0 || from >= len) {
        from = len;
        return 0;
    }
    if (from < 0) from = 0;
    switch (f.isa) {
#if defined(__x86_64__)
    case Isa::avx512:
        return find_in_avx512(f, counted, b, len, from, out, cap, counts, flagged, maps);
    case Isa::avx2:
        return find_in_avx2(f, counted, b, len, from, out, cap, counts, flagged, maps);
    case Isa::sse: return find_in_sse(f, counted, b, len, from, out, cap, counts, flagged, maps);
#endif
    default: return find_bytes(f, counted, b, len, from, out, cap, counts, flagged, maps);
    }
}
