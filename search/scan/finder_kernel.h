// The loops of the finder, written once over a vector width.
//
// V gives the width W (16, 32 or 64) and these operations on its
// registers: splat (a byte in every lane), load (unaligned), store
// (unaligned), eq_mask (one bit per lane where two registers agree, lane 0
// in bit 0), nonzero_mask (one bit per lane that is not zero), test_mask
// (nonzero_mask of the two ANDed), band, low4 and high4 (the halves of each
// byte), dec (each byte less one), table (a 16-entry table from its 32-byte
// copy) and lookup (each lane's entry of a table by the lane's value 0-15).
//
// Each instance (finder_sse.cpp, finder_avx2.cpp, finder_avx512.cpp)
// includes this file inside its own anonymous namespace, compiled for its
// processor, so that nothing built for one instruction set is shared with
// another. Included only there; it is not a header of its own.
//
// Both loops sift 64 positions at a time, in groups aligned on the span's
// start. Where something is reported, each candidate is checked and kept
// in turn, and a call stops when the room may run out. Where everything is
// only counted, a stretch of positions is sifted first and its candidates
// noted, then checked in one run without a branch on what each check
// finds (which a processor cannot guess).

constexpr int STEP = 64;

// Writes one group's bits to the maps (p: a multiple of 64).
[[gnu::always_inline]] inline void put_maps(const FinderMaps* maps, int32_t p, uint64_t sifted,
                                            uint64_t marked) {
    if (maps->sifted != nullptr) maps->sifted[p / 64] = sifted;
    if (maps->marked != nullptr) maps->marked[p / 64] = marked;
}

// Verifies the candidates of a filter position: each pattern of the
// position's buckets, compared whole, counted or reported.
struct Verifier {
    const Finder& f;
    uint16_t counted;
    bool reporting; // some pattern is not counted
    const uint8_t* b;
    int32_t len;
    Found* out;
    int cap;
    bool flagging; // counted occurrences after a flag_after byte are counted apart
    // Per pattern.
    int64_t counts[MAX_PATTERNS] = {};
    int64_t flagged[MAX_PATTERNS] = {};
    int got = 0;

    // 1 when the byte before p (inside the span) is one of flag_after.
    [[gnu::always_inline]] int after_flag(int32_t p) const {
        return int(p > 0) & int(f.flag_after[b[p > 0 ? p - 1 : 0]]);
    }

    [[gnu::always_inline]] bool matches(int k, int32_t p) const {
        const int n = f.len[k];
        if (p < 0 || p + 16 > len) {
            return p >= 0 && n != 0 && p + n <= len &&
                   __builtin_memcmp(b + p, f.pattern[k], size_t(n)) == 0;
        }
        uint64_t w0, w1;
        __builtin_memcpy(&w0, b + p, 8);
        __builtin_memcpy(&w1, b + p + 8, 8);
        bool eq = (((w0 ^ f.head[k][0]) & f.head_mask[k][0]) |
                   ((w1 ^ f.head[k][1]) & f.head_mask[k][1])) == 0;
        // A longer pattern may run past the span although its head does not.
        if (n > 16)
            eq = eq && n <= len - p &&
                 __builtin_memcmp(b + p + 16, f.pattern[k] + 16, size_t(n - 16)) == 0;
        return eq & (n != 0);
    }

    // At filter position i: pattern k starting window[k] bytes before.
    [[gnu::always_inline]] void one(int k, int32_t i) {
        const int32_t p = i - f.window[k];
        if (!matches(k, p)) return;
        if ((counted >> k & 1) != 0) {
            ++counts[k];
            if (flagging) flagged[k] += after_flag(p);
        } else {
            out[got++] = Found{p, uint8_t(k)};
        }
    }

    // False (nothing done) when out may lack room for every pattern, so
    // that the position is taken up again by the next call. buckets: a bit
    // for each pattern that is a candidate at i.
    [[gnu::always_inline]] bool at(int32_t i, uint32_t buckets) {
        if (cap - got < f.count) return false;
        for (; buckets != 0; buckets &= buckets - 1) one(__builtin_ctz(buckets), i);
        return true;
    }
};

// One pattern: the lanes whose two filter bytes are the pattern's.
template <class V> struct PairSift {
    static constexpr bool BUCKETS = false;
    static constexpr int GROUP_BYTES = 0; // writes no bucket bytes
    int o1, o2;
    typename V::reg v1, v2;
    explicit PairSift(const Finder& f)
        : o1(f.pair_first), o2(f.pair_second), v1(V::splat(f.pattern[0][o1])),
          v2(V::splat(f.pattern[0][o2])) {}
    int reach() const { return o1 > o2 ? o1 : o2; }
    // The 64 positions from at; reads at[0 .. 63 + reach()].
    [[gnu::always_inline]] uint64_t sift(const uint8_t* at, uint8_t*) const {
        constexpr int W = V::W;
        // The first filter byte alone rules out most stretches.
        uint64_t any = 0;
        for (int r = 0; r < STEP / W; ++r)
            any |= uint64_t(V::eq_mask(V::load(at + r * W + o1), v1)) << (r * W);
        if (any == 0) return 0;
        uint64_t second = 0;
        for (int r = 0; r < STEP / W; ++r)
            second |= uint64_t(V::eq_mask(V::load(at + r * W + o2), v2)) << (r * W);
        return any & second;
    }
};

// Several patterns: per lane the buckets whose three filter bytes all
// match, each byte looked up by its two halves, in SETS sets of eight
// buckets (the loads and halves shared). The bucket bytes of a group of 64
// positions are written set after set, 64 bytes each.
template <class V, int SETS> struct BucketSift {
    static constexpr bool BUCKETS = true;
    static constexpr int GROUP_BYTES = SETS * STEP; // the bucket bytes of a group
    typename V::reg lo[SETS][3], hi[SETS][3];
    explicit BucketSift(const Finder& f) {
        for (int s = 0; s < SETS; ++s)
            for (int t = 0; t < 3; ++t) {
                lo[s][t] = V::table(f.lo[s][t]);
                hi[s][t] = V::table(f.hi[s][t]);
            }
    }
    int reach() const { return 2; }
    // The 64 positions from at, their bucket bytes into buckets[0,
    // GROUP_BYTES); reads at[0 .. 65].
    [[gnu::always_inline]] uint64_t sift(const uint8_t* at, uint8_t* buckets) const {
        constexpr int W = V::W;
        uint64_t m = 0;
        for (int r = 0; r < STEP / W; ++r) {
            typename V::reg x[SETS];
            for (int s = 0; s < SETS; ++s) x[s] = V::splat(0xFF);
            for (int t = 0; t < 3; ++t) {
                const typename V::reg y = V::load(at + r * W + t);
                const typename V::reg l = V::low4(y), h = V::high4(y);
                for (int s = 0; s < SETS; ++s)
                    x[s] = V::band(x[s], V::band(V::lookup(lo[s][t], l), V::lookup(hi[s][t], h)));
            }
            for (int s = 0; s < SETS; ++s) {
                V::store(buckets + s * STEP + r * W, x[s]);
                m |= uint64_t(V::nonzero_mask(x[s])) << (r * W);
            }
        }
        return m;
    }
    // The candidates at lane j of a group whose bucket bytes are at buckets:
    // bit k for pattern k.
    [[gnu::always_inline]] static uint32_t which(const uint8_t* buckets, int j) {
        uint32_t w = buckets[j];
        if (SETS > 1) w |= uint32_t(buckets[STEP + j]) << SET_BUCKETS;
        return w;
    }
    // The lanes of the group with more than one candidate.
    [[gnu::always_inline]] static uint64_t several(const uint8_t* buckets) {
        constexpr int W = V::W;
        uint64_t m = 0;
        for (int r = 0; r < STEP / W; ++r) {
            const typename V::reg x = V::load(buckets + r * W);
            uint64_t more = V::test_mask(x, V::dec(x));
            if (SETS > 1) {
                const typename V::reg y = V::load(buckets + STEP + r * W);
                more |= V::test_mask(y, V::dec(y)) | (V::nonzero_mask(x) & V::nonzero_mask(y));
            }
            m |= more << (r * W);
        }
        return m;
    }
};

// The lanes of 64 positions from at that hold the byte of mark.
template <class V>
[[gnu::always_inline]] inline uint64_t marked_at(const uint8_t* at, typename V::reg mark) {
    uint64_t m = 0;
    for (int r = 0; r < STEP / V::W; ++r)
        m |= uint64_t(V::eq_mask(V::load(at + r * V::W), mark)) << (r * V::W);
    return m;
}

// Lanes at most the filter's reach past the span's end read zeros from a
// copy; a pattern that needs a byte there cannot lie wholly in the span,
// and the verifier looks only at the span itself.
constexpr int TAIL_BYTES = STEP + 256;

// The bytes of the group at p as the sift reads them: the span itself, or
// near its end a copy padded with zeros.
[[gnu::always_inline]] inline const uint8_t* group_at(const uint8_t* b, int32_t len, int32_t p,
                                                       int reach, uint8_t* tail) {
    if (p + STEP + reach <= len) return b + p;
    const int32_t have = len - p < TAIL_BYTES ? len - p : TAIL_BYTES;
    __builtin_memset(tail, 0, TAIL_BYTES);
    __builtin_memcpy(tail, b + p, size_t(have));
    return tail;
}

// The positions of the set bits of m, base added, to o; returns the end.
// Writes eight places whatever their number (room must be left for them).
[[gnu::always_inline]] inline uint16_t* flatten(uint16_t* o, uint64_t m, int32_t base) {
    const int n = __builtin_popcountll(m);
    for (int j = 0; j < 8; ++j) {
        o[j] = uint16_t(base + __builtin_ctzll(m | uint64_t(1) << 63));
        m &= m - 1;
    }
    for (int j = 8; j < n; ++j) {
        o[j] = uint16_t(base + __builtin_ctzll(m));
        m &= m - 1;
    }
    return o + n;
}

// flatten, or the instance's own where it has one.
template <class V>
[[gnu::always_inline]] inline uint16_t* positions_of(uint16_t* o, uint64_t m, int32_t base) {
    if constexpr (requires { V::positions(o, m, base); })
        return V::positions(o, m, base);
    else
        return flatten(o, m, base);
}
// Room positions_of may write past the places it gives.
constexpr int POSITIONS_SLACK = 32;

// Every pattern counted: each stretch of SUB positions sifted, its
// candidates noted in two lists (every candidate, for its lowest
// pattern; those of more than one pattern, for the others), then each list
// checked. Counts and flagged counts are kept together, the flagged in the
// upper half (a span holds fewer than 2^31 positions).
template <class V, class S>
void count_loop(const Finder& f, const uint8_t* b, int32_t len, int32_t from, int64_t* counts,
                int64_t* flagged, const FinderMaps* maps) {
    constexpr int SUB = 4096;
    constexpr int GROUP = S::BUCKETS ? S::GROUP_BYTES : 1;
    static const uint8_t NO_FLAGS[256] = {};
    const uint8_t* flags = flagged != nullptr ? f.flag_after : NO_FLAGS;
    const S sift(f);
    const typename V::reg mark = V::splat(f.mark);
    uint64_t tally[MAX_PATTERNS] = {};
    alignas(64) uint8_t bits[SUB / STEP * GROUP];
    uint16_t all[SUB + POSITIONS_SLACK], more[SUB + POSITIONS_SLACK];
    alignas(64) uint8_t tail[TAIL_BYTES];

    // An occurrence checked in full: where the fast check would read
    // outside the span, and for the other patterns of a position.
    Verifier v{f, uint16_t((1u << f.count) - 1), false, b, len, nullptr, 0, flagged != nullptr};
    auto check_whole = [&](int k, int32_t p) {
        const uint64_t e = v.matches(k, p);
        tally[k] += e | uint64_t(e & uint64_t(v.after_flag(p))) << 32;
    };
    // The buckets of candidate j of the stretch.
    auto buckets_of = [&](int j) -> uint32_t {
        if constexpr (S::BUCKETS)
            return S::which(bits + j / STEP * GROUP, j % STEP);
        else
            return 1;
    };
    int32_t s0 = from - from % STEP;
    const uint64_t first = ~uint64_t(0) << (from - s0);
    while (s0 < len) {
        const int32_t s1 = s0 + SUB < len ? s0 + SUB : len;
        uint16_t *a = all, *m = more;
        for (int32_t p = s0; p < s1; p += STEP) {
            const uint8_t* at = group_at(b, len, p, sift.reach(), tail);
            uint8_t* group = bits + (p - s0) / STEP * GROUP;
            uint64_t c = sift.sift(at, group);
            const int32_t left = len - p;
            if (left < STEP) c &= (uint64_t(1) << left) - 1;
            if (maps != nullptr) {
                uint64_t k = marked_at<V>(at, mark);
                if (left < STEP) k &= (uint64_t(1) << left) - 1;
                put_maps(maps, p, c, k);
            }
            if (p < from) c &= first;
            if (c == 0) continue;
            a = positions_of<V>(a, c, p - s0);
            if constexpr (S::BUCKETS) {
                const uint64_t several = S::several(group) & c;
                if (several != 0) m = positions_of<V>(m, several, p - s0);
            }
        }
        for (const uint16_t* at = all; at != a; ++at) {
            const int32_t i = s0 + *at;
            const FinderCheck& c = f.checks[__builtin_ctz(buckets_of(*at))];
            const int32_t p = i - c.window;
            // From 1 (the byte before is read) to 16 bytes before the end.
            if (p < 1 || p > len - 17) {
                check_whole(c.which, p);
                continue;
            }
            uint64_t w0, w1;
            __builtin_memcpy(&w0, b + p, 8);
            __builtin_memcpy(&w1, b + p + 8, 8);
            uint64_t e = (((w0 ^ c.head[0]) & c.mask[0]) | ((w1 ^ c.head[1]) & c.mask[1])) == 0;
            if (c.longer) {
                const int n = f.len[c.which];
                e &= uint64_t(n <= len - p && __builtin_memcmp(b + p + 16, f.pattern[c.which] + 16,
                                                               size_t(n - 16)) == 0);
            }
            tally[c.which] += e | uint64_t(e & flags[b[p - 1]]) << 32;
        }
        for (const uint16_t* at = more; at != m; ++at) {
            uint32_t buckets = buckets_of(*at);
            for (buckets &= buckets - 1; buckets != 0; buckets &= buckets - 1) {
                const int k = __builtin_ctz(buckets);
                check_whole(k, s0 + *at - f.window[k]);
            }
        }
        s0 = s1;
    }
    for (int j = 0; j < f.count; ++j) {
        counts[j] += int64_t(tally[j] & 0xFFFFFFFFu);
        if (flagged != nullptr) flagged[j] += int64_t(tally[j] >> 32);
    }
}

// Some pattern reported: each candidate checked and kept or counted in
// turn.
template <class V, class S>
int report_loop(const Finder& f, uint16_t counted, const uint8_t* b, int32_t len, int32_t& from,
                Found* out, int cap, int64_t* counts, int64_t* flagged, const FinderMaps* maps) {
    const S sift(f);
    const typename V::reg mark = V::splat(f.mark);
    Verifier v{f, counted, true, b, len, out, cap, flagged != nullptr};
    alignas(64) uint8_t bits[FINDER_SETS * STEP];
    alignas(64) uint8_t tail[TAIL_BYTES];
    const int32_t start = from;
    from = len;
    for (int32_t p = start - start % STEP; p < len && from == len; p += STEP) {
        const uint8_t* at = group_at(b, len, p, sift.reach(), tail);
        uint64_t m = sift.sift(at, bits);
        const int32_t left = len - p;
        if (left < STEP) m &= (uint64_t(1) << left) - 1;
        if (maps != nullptr) {
            uint64_t k = marked_at<V>(at, mark);
            if (left < STEP) k &= (uint64_t(1) << left) - 1;
            put_maps(maps, p, m, k);
        }
        if (p < start) m &= ~uint64_t(0) << (start - p);
        for (; m != 0; m &= m - 1) {
            const int k = __builtin_ctzll(m);
            uint32_t buckets = 1;
            if constexpr (S::BUCKETS) buckets = S::which(bits, k);
            if (!v.at(p + k, buckets)) {
                from = p + k;
                break;
            }
        }
    }
    for (int j = 0; j < f.count; ++j) {
        if ((counted >> j & 1) == 0) continue;
        counts[j] += v.counts[j];
        if (flagged != nullptr) flagged[j] += v.flagged[j];
    }
    return v.got;
}

// The instance's entry: the pair filter for one pattern, the buckets for
// several; the counting loop when nothing is reported.
template <class V>
int find_with(const Finder& f, uint16_t counted, const uint8_t* b, int32_t len, int32_t& from,
              Found* out, int cap, int64_t* counts, int64_t* flagged, const FinderMaps* maps) {
    const bool reporting = counted != uint16_t((1u << f.count) - 1);
    if (!reporting) {
        if (f.count == 1)
            count_loop<V, PairSift<V>>(f, b, len, from, counts, flagged, maps);
        else if (f.sets == 1)
            count_loop<V, BucketSift<V, 1>>(f, b, len, from, counts, flagged, maps);
        else
            count_loop<V, BucketSift<V, 2>>(f, b, len, from, counts, flagged, maps);
        from = len;
        return 0;
    }
    if (f.count == 1)
        return report_loop<V, PairSift<V>>(f, counted, b, len, from, out, cap, counts, flagged, maps);
    if (f.sets == 1)
        return report_loop<V, BucketSift<V, 1>>(f, counted, b, len, from, out, cap, counts, flagged,
                                                maps);
    return report_loop<V, BucketSift<V, 2>>(f, counted, b, len, from, out, cap, counts, flagged,
                                            maps);
}
