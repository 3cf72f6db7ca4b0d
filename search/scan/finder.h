// The substring finder of the search: every occurrence of up to
// MAX_PATTERNS patterns in a span of bytes, in one pass, knowing nothing of
// what the bytes mean (the scan gives it the patterns as the file stores
// them).
//
// A filter sifts the positions and the whole pattern decides. One pattern
// is sifted by two of its bytes (the rarest in the data); several by three
// bytes in a row of each pattern, looked up by their low and high halves
// in small tables with a bucket bit for each pattern: one set of tables
// for up to eight patterns, two for more, so that a candidate names the
// one pattern to check. The loops are
// written once over a vector width (finder_kernel.h) and built for 16-byte
// vectors (SSE2 with SSSE3's byte shuffle), 32-byte ones (AVX2) and 64-byte
// ones (AVX-512 BW); a byte-by-byte loop stands where the processor has
// none of them, and is the reference of the others.
#pragma once

#include <cstdint>

constexpr int MAX_PATTERNS = 16;
// The bucket bits of one set of filter tables: pattern k is bit k % 8 of
// set k / 8.
constexpr int SET_BUCKETS = 8;
constexpr int FINDER_SETS = MAX_PATTERNS / SET_BUCKETS;
// The farthest into a pattern its three filter bytes of several begin, so
// that a filter position lies at most this far after the pattern's start.
constexpr int MAX_WINDOW = 16;

// 256 counts of a sample of the data, rarest bytes being the best filter.
struct ByteRanks {
    uint32_t count[256] = {};
};
// Counts the bytes of a sample (the first block scanned is a fair one).
void rank_bytes(ByteRanks& ranks, const uint8_t* bytes, int32_t n);

// The instruction sets the finder is built for.
enum class Isa : uint8_t { bytes, sse, avx2, avx512 };
// True when the processor runs it (bytes always).
bool isa_available(Isa isa);
// The widest this processor runs.
Isa best_isa();

// How an occurrence found by the filter is checked when only counted: the
// first 16 bytes of the pattern (as head and head_mask below), how far
// before the filter position it starts, and which pattern it is.
struct FinderCheck {
    uint64_t head[2] = {};
    uint64_t mask[2] = {};
    int32_t window = 0;
    uint8_t which = 0;
    bool longer = false; // more than 16 bytes: the rest compared apart
};

// The patterns and the filter made from them. Prepared once; afterwards
// only read, so one finder serves every thread of a scan.
struct Finder {
    Isa isa = Isa::bytes;
    int count = 0;
    const uint8_t* pattern[MAX_PATTERNS] = {};
    uint8_t len[MAX_PATTERNS] = {};
    // The first 16 bytes of each pattern as two words in the host's byte
    // order (compared with span bytes loaded the same way), and the masks
    // of the bytes the pattern has.
    uint64_t head[MAX_PATTERNS][2] = {};
    uint64_t head_mask[MAX_PATTERNS][2] = {};
    // Where the filter looks, from the pattern's start: a pattern is a
    // candidate at filter position i when it would start at i - window.
    uint8_t window[MAX_PATTERNS] = {};
    int reach = 0; // the largest window (at most MAX_WINDOW)
    // One pattern: its two filter bytes, pair_first and pair_second bytes
    // in (window 0).
    uint8_t pair_first = 0;
    uint8_t pair_second = 0;
    // Several: per set and per byte of the three-byte filter the bucket
    // bits by the low and by the high half of the byte, the 16 entries
    // twice (one copy for each half of a 32-byte register).
    int sets = 1; // (count + 7) / 8
    alignas(32) uint8_t lo[FINDER_SETS][3][32] = {};
    alignas(32) uint8_t hi[FINDER_SETS][3][32] = {};
    // The check of each pattern.
    FinderCheck checks[MAX_PATTERNS];
    // Bytes after which a counted occurrence is also counted apart (in
    // flagged, when find_in is given one); none unless the caller sets them.
    uint8_t flag_after[256] = {};
    // The byte whose places FinderMaps::marked gives.
    uint8_t mark = 0;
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

// What find_in may also write, a bit for each position it sifts (bit i of
// word i / 64): sifted, where the filter let a candidate through (an
// occurrence of pattern k at q has its bit at q + window[k], so none starts
// in [a, b) when no bit lies in [a, b + reach)); marked, where the byte is
// the finder's mark. The words of every group of 64 positions from 0 that
// a call looks at are written whole (none is read), those past the span's
// end as zeros: after the calls from 0 to len, words [0, (len + 63) / 64)
// hold every position of the span.
struct FinderMaps {
    uint64_t* sifted = nullptr;
    uint64_t* marked = nullptr;
};
constexpr int32_t map_words(int32_t len) { return (len + 63) / 64; }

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
// With maps, both are written as FinderMaps says (each of len's words
// must have room).
namespace finder_detail {
int find_in(const Finder& f, uint16_t counted, const uint8_t* b, int32_t len, int32_t& from,
            Found* out, int cap, int64_t* counts, int64_t* flagged, const FinderMaps* maps);
}
template <int CAP>
int find_in(const Finder& f, uint16_t counted, const uint8_t* b, int32_t len, int32_t& from,
            FoundRoom<CAP>& out, int64_t* counts, int64_t* flagged = nullptr,
            const FinderMaps* maps = nullptr) {
    return finder_detail::find_in(f, counted, b, len, from, out.at, CAP, counts, flagged, maps);
}
