// The finder's loops on 32-byte vectors (AVX2). Built for AVX2; the
// dispatch runs it only where the processor has it.
#include "search/scan/finder_isa.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace {

struct V32 {
    static constexpr int W = 32;
    using reg = __m256i;
    static reg splat(uint8_t c) { return _mm256_set1_epi8(char(c)); }
    static reg load(const uint8_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    static void store(uint8_t* p, reg x) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x); }
    static uint32_t eq_mask(reg a, reg b) {
        return uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, b)));
    }
    static uint32_t nonzero_mask(reg x) {
        return ~uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, _mm256_setzero_si256())));
    }
    static reg band(reg a, reg b) { return _mm256_and_si256(a, b); }
    static reg low4(reg x) { return _mm256_and_si256(x, _mm256_set1_epi8(0x0F)); }
    static reg high4(reg x) {
        return _mm256_and_si256(_mm256_srli_epi16(x, 4), _mm256_set1_epi8(0x0F));
    }
    // The table's 16 entries stand twice, once for each 16-byte half (the
    // shuffle looks up within each half).
    static reg table(const uint8_t* t32) { return load(t32); }
    static reg lookup(reg table, reg index) { return _mm256_shuffle_epi8(table, index); }
};

#include "search/scan/finder_kernel.h"

} // namespace

int find_in_avx2(const Finder& f, uint16_t counted, const uint8_t* b, int32_t len, int32_t& from,
                 Found* out, int cap, int64_t* counts, int64_t* flagged) {
    return find_with<V32>(f, counted, b, len, from, out, cap, counts, flagged);
}
#endif
