#include "retrieval/search_scan.h"

#include "docview/packed_record.h"
#include "docview/scramble.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

const uint8_t* last_of(const uint8_t* from, int32_t n, uint8_t value) {
    if (n <= 0) return nullptr;
    return static_cast<const uint8_t*>(memrchr(from, value, size_t(n)));
}

// Fills the document number and form code from the record start at s;
// bytes past the block read as zero.
void take_header(RecordPlace& place, const uint8_t* block, int32_t len, int32_t s) {
    for (int i = 0; i < 6; ++i) place.doc[i] = s + 1 + i < len ? block[s + 1 + i] : 0;
    for (int i = 0; i < 4; ++i) place.form[i] = s + 12 + i < len ? block[s + 12 + i] : 0;
    place.in_record = true;
    place.in_field = false;
}

void take_field(RecordPlace& place, const uint8_t* block, int32_t len, int32_t q) {
    place.field = q + 1 < len ? uint8_t(block[q + 1] - PACK_BIAS) : 0;
    place.subfield = 0;
    if (q + 3 < len && block[q + 2] == PACK_SUBFIELD) place.subfield = uint8_t(block[q + 3] - PACK_BIAS);
    place.in_field = true;
}

// The record and field at position p (p included).
bool place_at(const uint8_t* block, int32_t len, int32_t p, const RecordPlace& carried, RecordPlace& out) {
    out = carried;
    const uint8_t* s = last_of(block, p + 1, PACK_RECORD_START);
    int32_t field_from = 0;
    if (s != nullptr) {
        field_from = int32_t(s - block) + 1;
        take_header(out, block, len, field_from - 1);
    }
    const uint8_t* q = last_of(block + field_from, p + 1 - field_from, PACK_FIELD);
    if (q != nullptr) take_field(out, block, len, int32_t(q - block));
    return out.in_record && out.in_field;
}

// Moves the known place forward to position p (p > here_at).
bool advance_place(SearchContext& c, int32_t p) {
    int32_t from = c.here_at + 1;
    const uint8_t* s = last_of(c.block + from, p + 1 - from, PACK_RECORD_START);
    if (s != nullptr) {
        from = int32_t(s - c.block) + 1;
        take_header(c.here, c.block, c.block_len, from - 1);
    }
    const uint8_t* q = last_of(c.block + from, p + 1 - from, PACK_FIELD);
    if (q != nullptr) take_field(c.here, c.block, c.block_len, int32_t(q - c.block));
    c.here_at = p;
    return c.here.in_record && c.here.in_field;
}

// ---------------------------------------------------------------- finder
// The first start p in [from, last] at which the pattern occurs. The two
// filter bytes (at offsets o1 and o2 of the pattern) sift candidates, the
// whole pattern decides.
using Finder = int32_t (*)(const uint8_t* b, int32_t from, int32_t last, const uint8_t* pat, int len, int o1,
                           int o2);

[[maybe_unused]] int32_t find_scalar(const uint8_t* b, int32_t from, int32_t last, const uint8_t* pat, int len, int o1, int o2) {
    const uint8_t c1 = pat[o1];
    int32_t p = from;
    while (p <= last) {
        const uint8_t* hit = static_cast<const uint8_t*>(std::memchr(b + p + o1, c1, size_t(last - p + 1)));
        if (hit == nullptr) return -1;
        p = int32_t(hit - b) - o1;
        if (b[p + o2] == pat[o2] && std::memcmp(b + p, pat, size_t(len)) == 0) return p;
        ++p;
    }
    return -1;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) inline uint32_t pair_mask(const uint8_t* at, int o1, int o2, __m256i v1,
                                                           __m256i v2) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + o1));
    __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + o2));
    return uint32_t(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, v1), _mm256_cmpeq_epi8(c, v2))));
}

__attribute__((target("avx2"))) int32_t find_avx2(const uint8_t* b, int32_t from, int32_t last,
                                                  const uint8_t* pat, int len, int o1, int o2) {
    const __m256i v1 = _mm256_set1_epi8(char(pat[o1]));
    const __m256i v2 = _mm256_set1_epi8(char(pat[o2]));
    int32_t p = from;
    // Loads reach b[p + 63 + o2] <= b[last + len - 1], the block's last byte.
    // The rarer byte alone rules out most stretches of 64.
    for (; p + 63 <= last; p += 64) {
        __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + p + o1));
        __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + p + o1 + 32));
        __m256i any = _mm256_or_si256(_mm256_cmpeq_epi8(a0, v1), _mm256_cmpeq_epi8(a1, v1));
        if (_mm256_testz_si256(any, any)) continue;
        for (int half = 0; half < 64; half += 32) {
            uint32_t m = pair_mask(b + p + half, o1, o2, v1, v2);
            while (m != 0) {
                int k = __builtin_ctz(m);
                if (std::memcmp(b + p + half + k, pat, size_t(len)) == 0) return p + half + k;
                m &= m - 1;
            }
        }
    }
    for (; p + 31 <= last; p += 32) {
        uint32_t m = pair_mask(b + p, o1, o2, v1, v2);
        while (m != 0) {
            int k = __builtin_ctz(m);
            if (std::memcmp(b + p + k, pat, size_t(len)) == 0) return p + k;
            m &= m - 1;
        }
    }
    for (; p <= last; ++p)
        if (b[p + o1] == pat[o1] && b[p + o2] == pat[o2] && std::memcmp(b + p, pat, size_t(len)) == 0) return p;
    return -1;
}

// Every occurrence in [from, last], counted without stopping at each.
__attribute__((target("avx2"))) int64_t count_avx2(const uint8_t* b, int32_t from, int32_t last,
                                                   const uint8_t* pat, int len, int o1, int o2) {
    const __m256i v1 = _mm256_set1_epi8(char(pat[o1]));
    const __m256i v2 = _mm256_set1_epi8(char(pat[o2]));
    int64_t n = 0;
    int32_t p = from;
    for (; p + 63 <= last; p += 64) {
        uint32_t m0 = pair_mask(b + p, o1, o2, v1, v2);
        uint32_t m1 = pair_mask(b + p + 32, o1, o2, v1, v2);
        if ((m0 | m1) == 0) continue;
        uint64_t m = uint64_t(m1) << 32 | m0;
        while (m != 0) {
            int k = __builtin_ctzll(m);
            n += std::memcmp(b + p + k, pat, size_t(len)) == 0;
            m &= m - 1;
        }
    }
    for (; p <= last; ++p)
        n += b[p + o1] == pat[o1] && b[p + o2] == pat[o2] && std::memcmp(b + p, pat, size_t(len)) == 0;
    return n;
}

int32_t find_sse2(const uint8_t* b, int32_t from, int32_t last, const uint8_t* pat, int len, int o1, int o2) {
    const __m128i v1 = _mm_set1_epi8(char(pat[o1]));
    const __m128i v2 = _mm_set1_epi8(char(pat[o2]));
    int32_t p = from;
    for (; p + 15 <= last; p += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + p + o1));
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + p + o2));
        uint32_t m = uint32_t(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, v1), _mm_cmpeq_epi8(c, v2))));
        while (m != 0) {
            int k = __builtin_ctz(m);
            if (std::memcmp(b + p + k, pat, size_t(len)) == 0) return p + k;
            m &= m - 1;
        }
    }
    for (; p <= last; ++p)
        if (b[p + o1] == pat[o1] && b[p + o2] == pat[o2] && std::memcmp(b + p, pat, size_t(len)) == 0) return p;
    return -1;
}

__attribute__((target("avx2"))) void xor_avx2(uint8_t* bytes, int32_t n) {
    const __m256i k = _mm256_set1_epi8(char(DOCUMENT_XOR));
    int32_t i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i* at = reinterpret_cast<__m256i*>(bytes + i);
        _mm256_storeu_si256(at, _mm256_xor_si256(_mm256_loadu_si256(at), k));
    }
    for (; i < n; ++i) bytes[i] ^= DOCUMENT_XOR;
}

Finder pick_finder() { return __builtin_cpu_supports("avx2") ? find_avx2 : find_sse2; }
#else
Finder pick_finder() { return find_scalar; }
#endif

const Finder finder = pick_finder();

int32_t find_from(const SearchContext& c, int32_t from) {
    const int32_t last = c.block_len - c.pattern_len;
    if (c.pattern_len == 0 || from > last) return -1;
    if (c.pattern_len == 1) {
        const void* hit = std::memchr(c.block + from, c.pattern[0], size_t(last - from + 1));
        return hit ? int32_t(static_cast<const uint8_t*>(hit) - c.block) : -1;
    }
    return finder(c.block, from, last, c.pattern, c.pattern_len, c.rare1, c.rare2);
}

} // namespace

void rank_bytes(ByteRanks& ranks, const uint8_t* bytes, int32_t n) {
    for (int32_t i = 0; i < n; ++i) ++ranks.count[bytes[i]];
}

void start_scan(SearchContext& ctx, const uint8_t* block, int32_t block_len, const uint8_t* pattern,
                uint8_t pattern_len, const RecordPlace& carried, const ByteRanks* ranks) {
    ctx.block = block;
    ctx.block_len = block_len;
    ctx.pos = 0;
    ctx.left = block_len;
    ctx.pattern = pattern;
    ctx.pattern_len = pattern_len;
    ctx.match = -1;
    ctx.carried = carried;
    ctx.here = carried;
    ctx.here_at = -1;
    // Without counts the first and last bytes filter; with them the two
    // rarest positions (a different byte value for the second if any).
    ctx.rare1 = 0;
    ctx.rare2 = pattern_len > 0 ? uint8_t(pattern_len - 1) : 0;
    if (ranks == nullptr || pattern_len < 2) return;
    int best = 0;
    for (int i = 1; i < pattern_len; ++i)
        if (ranks->count[pattern[i]] < ranks->count[pattern[best]]) best = i;
    int second = best == 0 ? 1 : 0;
    for (int i = 0; i < pattern_len; ++i) {
        if (i == best) continue;
        bool differs = pattern[i] != pattern[best];
        bool second_differs = pattern[second] != pattern[best];
        if ((differs && !second_differs) ||
            (differs == second_differs && ranks->count[pattern[i]] < ranks->count[pattern[second]]))
            second = i;
    }
    ctx.rare1 = uint8_t(best);
    ctx.rare2 = uint8_t(second);
}

int64_t count_starts(const SearchContext& ctx, int32_t from, int32_t to) {
    int32_t last = std::min(to - 1, ctx.block_len - int32_t(ctx.pattern_len));
    if (ctx.pattern_len == 0 || from > last) return 0;
#if defined(__x86_64__)
    if (ctx.pattern_len >= 2 && __builtin_cpu_supports("avx2"))
        return count_avx2(ctx.block, from, last, ctx.pattern, ctx.pattern_len, ctx.rare1, ctx.rare2);
#endif
    int64_t n = 0;
    for (int32_t p = find_from(ctx, from); p >= 0 && p <= last; p = find_from(ctx, p + 1)) ++n;
    return n;
}

bool scan_next_match(SearchContext& ctx) {
    for (;;) {
        int32_t p = find_from(ctx, ctx.pos);
        if (p < 0) {
            ctx.pos = ctx.block_len;
            ctx.left = 0;
            return false;
        }
        ctx.pos = p + 1;
        ctx.left = ctx.block_len - ctx.pos;
        if (!advance_place(ctx, p)) continue;
        ctx.match = p;
        std::memcpy(ctx.doc, ctx.here.doc, 6);
        std::memcpy(ctx.form, ctx.here.form, 4);
        ctx.field = ctx.here.field;
        ctx.subfield = ctx.here.subfield;
        return true;
    }
}

RecordPlace place_after(const uint8_t* block, int32_t n, const RecordPlace& before) {
    RecordPlace out;
    if (n <= 0) return before;
    place_at(block, n, n - 1, before, out);
    return out;
}

void descramble_fast(uint8_t* bytes, int32_t n) {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) {
        xor_avx2(bytes, n);
        return;
    }
#endif
    descramble_block(bytes, size_t(n));
}

bool open_blocks(BlockReader& r, const std::string& path, uint8_t* buffer) {
    r.buffer = buffer;
    r.next = 0;
    r.fd = platform::file_open(path, platform::OPEN_READ);
    if (r.fd < 0) return false;
    r.length = platform::file_length(r.fd);
    if (r.length < 0) r.length = 0;
    posix_fadvise(r.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
}

void close_blocks(BlockReader& r) {
    if (r.fd >= 0) platform::file_close(r.fd);
    r.fd = -1;
}

BlockRead read_block(BlockReader& r, int32_t& scan_len) {
    scan_len = 0;
    if (r.fd < 0) return BlockRead::end;
    long n = platform::file_read(r.fd, r.buffer, size_t(BLOCK_BYTES));
    if (n <= 0) return BlockRead::end;
    descramble_fast(r.buffer, int32_t(n));
    int32_t len = int32_t(n);
    if (len == BLOCK_BYTES) {
        // The cut falls exactly on the last record start (or, in a stretch
        // longer than a block, on the last 08h mark): the next block begins
        // with that byte. A mark at the very first byte gives no progress.
        const uint8_t* cut = last_of(r.buffer + 1, len - 1, PACK_RECORD_START);
        if (cut == nullptr) cut = last_of(r.buffer + 1, len - 1, PACK_BLOCK_MARK);
        if (cut == nullptr) return BlockRead::invalid;
        len = int32_t(cut - r.buffer);
        if (platform::file_seek(r.fd, r.next + len, SEEK_SET) < 0) return BlockRead::end;
    }
    r.next += len;
    scan_len = len;
    return BlockRead::block;
}
