// The finder's loops on 16-byte vectors: SSE2, and SSSE3's byte shuffle
// for the table look-ups of several patterns. Built for SSSE3 and POPCNT;
// the dispatch runs it only where the processor has them.
#include "search/scan/finder_isa.h"

#if defined(__x86_64__)
#include <tmmintrin.h>

namespace {

struct V16 {
    static constexpr int W = 16;
    using reg = __m128i;
    static reg splat(uint8_t c) { return _mm_set1_epi8(char(c)); }
    static reg load(const uint8_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    static void store(uint8_t* p, reg x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x); }
    static uint32_t eq_mask(reg a, reg b) {
        return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
    }
    static uint32_t nonzero_mask(reg x) {
        return ~uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_setzero_si128()))) & 0xFFFFu;
    }
    static reg band(reg a, reg b) { return _mm_and_si128(a, b); }
    static reg low4(reg x) { return _mm_and_si128(x, _mm_set1_epi8(0x0F)); }
    static reg high4(reg x) { return _mm_and_si128(_mm_srli_epi16(x, 4), _mm_set1_epi8(0x0F)); }
    static reg table(const uint8_t* t32) { return load(t32); }
    static reg lookup(reg table, reg index) { return _mm_shuffle_epi8(table, index); }
};

#include "search/scan/finder_kernel.h"

} // namespace

int find_in_sse(const Finder& f, uint16_t counted, const uint8_t* b, int32_t len, int32_t& from,
                Found* out, int cap, int64_t* counts, int64_t* flagged) {
    return find_with<V16>(f, counted, b, len, from, out, cap, counts, flagged);
}
#endif
