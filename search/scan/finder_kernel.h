// The loops of the finder, written once over a vector width.
//
// V gives the width W and these operations on its registers: splat (a
// byte in every lane), load (unaligned), store (unaligned), eq_mask (one
// bit per lane where two registers agree, lane 0 in bit 0), nonzero_mask
// (one bit per lane that is not zero), band, low4 and high4 (the halves of
// each byte), table (a 16-entry table from its 32-byte copy) and lookup
// (each lane's entry of a table by the lane's value 0-15).
//
// Each instance (finder_sse.cpp, finder_avx2.cpp) includes this file inside
// its own anonymous namespace, compiled for its processor, so that nothing
// built for one instruction set is shared with another. Included only
// there; it is not a header of its own.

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
    // Per pattern, and one more for the place of no pattern.
    int64_t counts[MAX_PATTERNS + 1] = {};
    int64_t flagged[MAX_PATTERNS + 1] = {};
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
    // that the position is taken up again by the next call.
    [[gnu::always_inline]] bool at(int32_t i, uint32_t buckets) {
        if (!reporting) {
            // Every pattern counted: no branch on whether each matches
            // (which a processor cannot guess), the place of no pattern
            // counting what never matches.
            for (; buckets != 0; buckets &= buckets - 1) {
                const uint8_t* two = f.members[__builtin_ctz(buckets)];
                const int32_t p0 = i - f.window[two[0]], p1 = i - f.window[two[1]];
                const int m0 = matches(two[0], p0), m1 = matches(two[1], p1);
                counts[two[0]] += m0;
                counts[two[1]] += m1;
                if (flagging) {
                    flagged[two[0]] += m0 & after_flag(p0);
                    flagged[two[1]] += m1 & after_flag(p1);
                }
            }
            return true;
        }
        if (cap - got < f.count) return false;
        while (buckets != 0) {
            const uint8_t* two = f.members[__builtin_ctz(buckets)];
            buckets &= buckets - 1;
            one(two[0], i);
            if (two[1] != MAX_PATTERNS) one(two[1], i);
        }
        return true;
    }
};

// One pattern: the lanes whose two filter bytes are the pattern's.
template <class V> struct PairSift {
    static constexpr bool BUCKETS = false;
    int o1, o2;
    typename V::reg v1, v2;
    explicit PairSift(const Finder& f)
        : o1(f.pair_first), o2(f.pair_second), v1(V::splat(f.pattern[0][o1])),
          v2(V::splat(f.pattern[0][o2])) {}
    int reach() const { return o1 > o2 ? o1 : o2; }
    // The 2W positions from at; reads at[0 .. 2W - 1 + reach()].
    [[gnu::always_inline]] uint64_t sift(const uint8_t* at, uint8_t*) const {
        constexpr int W = V::W;
        // The first filter byte alone rules out most stretches.
        const uint64_t any = uint64_t(V::eq_mask(V::load(at + o1), v1)) |
                             uint64_t(V::eq_mask(V::load(at + W + o1), v1)) << W;
        if (any == 0) return 0;
        return any & (uint64_t(V::eq_mask(V::load(at + o2), v2)) |
                      uint64_t(V::eq_mask(V::load(at + W + o2), v2)) << W);
    }
};

// Several patterns: per lane the buckets whose three filter bytes all
// match, each byte looked up by its two halves.
template <class V> struct BucketSift {
    static constexpr bool BUCKETS = true;
    typename V::reg lo[3], hi[3];
    explicit BucketSift(const Finder& f) {
        for (int t = 0; t < 3; ++t) {
            lo[t] = V::table(f.lo[t]);
            hi[t] = V::table(f.hi[t]);
        }
    }
    int reach() const { return 2; }
    [[gnu::always_inline]] typename V::reg bits(const uint8_t* at) const {
        typename V::reg m = V::splat(0xFF);
        for (int t = 0; t < 3; ++t) {
            const typename V::reg x = V::load(at + t);
            m = V::band(m, V::band(V::lookup(lo[t], V::low4(x)), V::lookup(hi[t], V::high4(x))));
        }
        return m;
    }
    // The 2W positions from at, their bucket bits into buckets[0, 2W);
    // reads at[0 .. 2W + 1].
    [[gnu::always_inline]] uint64_t sift(const uint8_t* at, uint8_t* buckets) const {
        constexpr int W = V::W;
        const typename V::reg x = bits(at), y = bits(at + W);
        V::store(buckets, x);
        V::store(buckets + W, y);
        return uint64_t(V::nonzero_mask(x)) | uint64_t(V::nonzero_mask(y)) << W;
    }
};

// Lanes at most the filter's reach past the span's end read zeros from a
// copy; a pattern that needs a byte there cannot lie wholly in the span,
// and the verifier looks only at the span itself.
constexpr int TAIL_BYTES = 2 * 32 + 256;

template <class V, class S>
int find_loop(const Finder& f, uint16_t counted, const uint8_t* b, int32_t len, int32_t& from,
              Found* out, int cap, int64_t* counts, int64_t* flagged) {
    constexpr int L = 2 * V::W;
    const S sift(f);
    const int reach = sift.reach();
    Verifier v{f,   counted,           counted != uint16_t((1u << f.count) - 1), b, len, out,
               cap, flagged != nullptr};
    // The counts of the calls' patterns, to the caller's arrays.
    auto hand_over = [&] {
        for (int j = 0; j < f.count; ++j) {
            if ((counted >> j & 1) == 0) continue;
            counts[j] += v.counts[j];
            if (flagged != nullptr) flagged[j] += v.flagged[j];
        }
    };
    alignas(32) uint8_t bits[L];
    int32_t p = from;
    // Invariant: one stretch reads b[p .. p + L - 1 + reach], inside the
    // span.
    for (; p + L + reach <= len; p += L) {
        for (uint64_t m = sift.sift(b + p, bits); m != 0; m &= m - 1) {
            const int k = __builtin_ctzll(m);
            if (!v.at(p + k, S::BUCKETS ? bits[k] : 1u)) {
                from = p + k;
                hand_over();
                return v.got;
            }
        }
    }
    for (; p < len; p += L) {
        alignas(32) uint8_t tail[TAIL_BYTES] = {};
        const int32_t have = len - p < TAIL_BYTES ? len - p : TAIL_BYTES;
        __builtin_memcpy(tail, b + p, size_t(have));
        uint64_t m = sift.sift(tail, bits);
        if (len - p < L) m &= (uint64_t(1) << (len - p)) - 1;
        for (; m != 0; m &= m - 1) {
            const int k = __builtin_ctzll(m);
            if (!v.at(p + k, S::BUCKETS ? bits[k] : 1u)) {
                from = p + k;
                hand_over();
                return v.got;
            }
        }
    }
    from = len;
    hand_over();
    return v.got;
}

// The instance's entry: the pair filter for one pattern, the buckets for
// several.
template <class V>
int find_with(const Finder& f, uint16_t counted, const uint8_t* b, int32_t len, int32_t& from,
              Found* out, int cap, int64_t* counts, int64_t* flagged) {
    if (f.count == 1)
        return find_loop<V, PairSift<V>>(f, counted, b, len, from, out, cap, counts, flagged);
    return find_loop<V, BucketSift<V>>(f, counted, b, len, from, out, cap, counts, flagged);
}
