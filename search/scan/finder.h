// The substring finder of the search: every occurrence of up to
// MAX_PATTERNS patterns in a span of bytes, in one pass, knowing nothing of
// what the bytes mean (the scan gives it the patterns as the file stores
// them).
//
// A filter sifts the positions and the whole pattern decides. One pattern
// is sifted by two of its bytes (the rarest in the data); several by three
// bytes in a row of each pattern, looked up by their low and high halves
// in small tables of eight buckets of at most two patterns. The loops are
// written once over a vector width (finder_kernel.h) and built for 16-byte
// vectors (SSE2 with SSSE3's byte shuffle) and 32-byte ones (AVX2); a
// byte-by-byte loop stands where the processor has neither, and is the
// reference of the other two.
#pragma once

#include <cstdint>

constexpr int MAX_PATTERNS = 16;
constexpr int FINDER_BUCKETS = 8;

// 256 counts of a sample of the data, rarest bytes being the best filter.
struct ByteRanks {
    uint32_t count[256] = {};
};
// Counts the bytes of a sample (the first block scanned is a fair one).
void rank_bytes(ByteRanks& ranks, const uint8_t* bytes, int32_t n);

// The instruction sets the finder is built for.
enum class Isa : uint8_t { bytes, sse, avx2 };
// True when the processor runs it (bytes always).
bool isa_available(Isa isa);
// The widest this processor runs.
Isa best_isa();

// The patterns and the filter made from them. Prepared once; afterwards
// only read, so one finder serves every thread of a scan.
struct Finder {
    Isa isa = Isa::bytes;
    int count = 0;
    // Entry MAX_PATTERNS is no pattern (length 0, never matches): it fills
    // the second place of a bucket with one pattern.
    const uint8_t* pattern[MAX_PATTERNS + 1] = {};
    uint8_t len[MAX_PATTERNS + 1] = {};
    // The first 16 bytes of each pattern as two words in the host's byte
    // order (compared with span bytes loaded the same way), and the masks
    // of the bytes the pattern has.
    uint64_t head[MAX_PATTERNS + 1][2] = {};
    uint64_t head_mask[MAX_PATTERNS + 1][2] = {};
    // Where the filter looks, from the pattern's start: a pattern is a
    // candidate at filter position i when it would start at i - window.
    uint8_t window[MAX_PATTERNS + 1] = {};
    // One pattern: its two filter bytes, pair_first and pair_second bytes
    // in (window 0).
    uint8_t pair_first = 0;
    uint8_t pair_second = 0;
    // Several: bucket members, and per byte of the three-byte filter the
    // bucket bits by the low and by the high half of the byte, the 16
    // entries twice (one copy for each half of a 32-byte register).
    uint8_t members[FINDER_BUCKETS][2] = {};
    alignas(32) uint8_t lo[3][32] = {};
    alignas(32) uint8_t hi[3][32] = {};
    // Bytes after which a counted occurrence is also counted apart (in
    // flagged, when find_in is given one); none unless the caller sets them.
    uint8_t flag_after[256] = {};
};

// Pre: 1 <= n <= MAX_PATTERNS; each pattern 1 to 255 bytes, kept by
// pointer for the finder's life. ranks (or null) tell the rare bytes; isa
// must be available.
void prepare_finder(Finder& f, const uint8_t* const* patterns, const uint8_t* lens, int n,
                    const ByteRanks* ranks, Isa isa);

struct Found {
    int32_t pos;   // where the pattern starts
    uint8_t which; // its index in the finder
};
// Where find_in puts the occurrences it reports: room for the matches of
// every pattern at one position at least, so that each call goes on.
template <int CAP> struct FoundRoom {
    static_assert(CAP >= MAX_PATTERNS, "room for every pattern at one position");
    Found at[CAP];
};

// The occurrences of the patterns in b[0, len) whose filter positions lie
// at from or later, in the order of those positions: by start for one
// pattern, and for several a start may lie up to 254 bytes before one
// reported earlier. Each lies wholly in the span. Patterns with their bit
// in counted add 1 to counts[which] (counts has count entries) and are not
// reported; the others go to out until it may lack room for every pattern
// at the next position. Returns how many went to out; from becomes the
// position to go on from (len when done). Over the calls from 0 to the end
// every occurrence, overlapping ones included, is reported or counted
// exactly once. With flagged (count entries), a counted occurrence whose
// byte before it (in the span) is one of f.flag_after adds 1 there too.
namespace finder_detail {
int find_in(const Finder& f, uint16_t counted, const uint8_t* b, int32_t len, int32_t& from,
            Found* out, int cap, int64_t* counts, int64_t* flagged);
}
template <int CAP>
int find_in(const Finder& f, uint16_t counted, const uint8_t* b, int32_t len, int32_t& from,
            FoundRoom<CAP>& out, int64_t* counts, int64_t* flagged = nullptr) {
    return finder_detail::find_in(f, counted, b, len, from, out.at, CAP, counts, flagged);
}
