// The finder's loops on 64-byte vectors (AVX-512 with its byte and word
// instructions, and the compression of words of VBMI2). Built for them; the dispatch runs it only
// where the processor has them.
#include "search/scan/finder_isa.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace {

struct V64 {
    static constexpr int W = 64;
    using reg = __m512i;
    static reg splat(uint8_t c) { return _mm512_set1_epi8(char(c)); }
    static reg load(const uint8_t* p) { return _mm512_loadu_si512(p); }
    static void store(uint8_t* p, reg x) { _mm512_storeu_si512(p, x); }
    static uint64_t eq_mask(reg a, reg b) { return _mm512_cmpeq_epi8_mask(a, b); }
    static uint64_t nonzero_mask(reg x) { return _mm512_test_epi8_mask(x, x); }
    static uint64_t test_mask(reg a, reg b) { return _mm512_test_epi8_mask(a, b); }
    static reg dec(reg x) { return _mm512_sub_epi8(x, _mm512_set1_epi8(1)); }
    static reg band(reg a, reg b) { return _mm512_and_si512(a, b); }
    static reg low4(reg x) { return _mm512_and_si512(x, _mm512_set1_epi8(0x0F)); }
    static reg high4(reg x) {
        return _mm512_and_si512(_mm512_srli_epi16(x, 4), _mm512_set1_epi8(0x0F));
    }
    // The table's 16 entries in each 16-byte quarter (the shuffle looks up
    // within each quarter).
    static reg table(const uint8_t* t32) {
        alignas(64) uint8_t four[64];
        for (int i = 0; i < 64; ++i)
            four[i] = t32[i % 16];
        return _mm512_load_si512(four);
    }
    static reg lookup(reg table, reg index) { return _mm512_shuffle_epi8(table, index); }
    // The positions of the set bits of m, base added, to o, by two word
    // compressions (VBMI2); returns the end. Writes 32 places beyond it.
    static uint16_t* positions(uint16_t* o, uint64_t m, int32_t base) {
        const __m512i first = _mm512_add_epi16(
            _mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14,
                             13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0),
            _mm512_set1_epi16(short(base)));
        _mm512_storeu_si512(o, _mm512_maskz_compress_epi16(__mmask32(m), first));
        o += __builtin_popcount(uint32_t(m));
        _mm512_storeu_si512(
            o, _mm512_maskz_compress_epi16(__mmask32(m >> 32),
                                           _mm512_add_epi16(first, _mm512_set1_epi16(32))));
        return o + __builtin_popcount(uint32_t(m >> 32));
    }
};

#include "search/scan/finder_kernel.h"

} // namespace

int find_in_avx512(const Finder& f, uint16_t counted, const uint8_t* b, int32_t len,
                   int32_t& from, Found* out, int cap, int64_t* counts, int64_t* flagged,
                   const FinderMaps* maps) {
    return find_with<V64>(f, counted, b, len, from, out, cap, counts, flagged, maps);
}
#endif
