// The substring finder against a plain comparison at every position: every
// occurrence of every pattern reported or counted once (and a counted one
// after a flagged byte counted apart as well), on every instruction set
// the processor runs, whatever the room for the results.
#include "search/scan/finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Bytes that make occurrences frequent and overlapping, with the markers of
// the records among them and national letters (above the header bytes).
const uint8_t ALPHABET[] = {'a',  'b',  'a',  'b',  'c',  0xE0, 0xE1,
                            0xE0, 0x01, 0x02, 0x03, 0x20, 0x9E};

std::vector<uint8_t> random_bytes(std::mt19937& rng, size_t n) {
    std::vector<uint8_t> out(n);
    for (uint8_t& b : out)
        b = ALPHABET[rng() % sizeof ALPHABET];
    return out;
}

using Occurrence = std::pair<int32_t, int>; // start, pattern

std::vector<Isa> isas() {
    std::vector<Isa> out;
    for (Isa i : {Isa::bytes, Isa::sse, Isa::avx2})
        if (isa_available(i)) out.push_back(i);
    return out;
}

const char* name(Isa i) {
    return i == Isa::avx2 ? "avx2" : i == Isa::sse ? "sse" : "bytes";
}

// What the finder gives over a whole span, called again and again from
// where it stopped; small: the least room it may be given.
struct FinderRun {
    std::vector<Occurrence> reported;
    std::vector<int64_t> counts;
    std::vector<int64_t> flagged;
    bool progressed = true;
    bool in_window_order = true;
};

FinderRun find_all(const Finder& f, uint16_t counted, const std::vector<uint8_t>& span,
                   bool small) {
    FinderRun r;
    r.counts.assign(size_t(f.count), 0);
    r.flagged.assign(size_t(f.count), 0);
    FoundRoom<MAX_PATTERNS> few;
    FoundRoom<64> more;
    const int32_t n = int32_t(span.size());
    int32_t from = 0;
    int calls = 0;
    while (from < n && calls++ < 1000000) {
        const int32_t before = from;
        const int k = small ? find_in(f, counted, span.data(), n, from, few, r.counts.data(), r.flagged.data())
                            : find_in(f, counted, span.data(), n, from, more, r.counts.data(), r.flagged.data());
        const Found* out = small ? few.at : more.at;
        if (from < before || (k == 0 && from == before && from < n)) {
            r.progressed = false;
            return r;
        }
        for (int i = 0; i < k; ++i)
            r.reported.push_back({out[i].pos, out[i].which});
    }
    // By start, but for the filter's windows (a pattern is at most 255
    // bytes, its window within it).
    for (size_t i = 1; i < r.reported.size(); ++i)
        r.in_window_order =
            r.in_window_order && r.reported[i - 1].first <= r.reported[i].first + 254;
    std::sort(r.reported.begin(), r.reported.end());
    return r;
}

TEST(Finder, FindsEveryOccurrenceOfEveryPatternAsAPlainComparisonDoes) {
    std::mt19937 rng(20240601);
    for (int round = 0; round < 400; ++round) {
        // The span in a buffer of exactly its size, so that a read past it
        // is caught by the sanitizers.
        const size_t size = 1 + rng() % (round % 10 == 0 ? size_t(64000) : 700);
        std::vector<uint8_t> span = random_bytes(rng, size);
        const int n = 1 + int(rng() % MAX_PATTERNS);
        std::vector<std::vector<uint8_t>> pats(static_cast<size_t>(n));
        for (auto& p : pats) {
            const size_t len = 1 + rng() % (rng() % 4 == 0 ? 40 : 5);
            if (rng() % 2 && len <= size) {
                // Taken from the span: found at least once.
                size_t at = rng() % (size - len + 1);
                p.assign(span.begin() + long(at), span.begin() + long(at + len));
            } else {
                p = random_bytes(rng, len);
            }
        }
        if (n > 1 && rng() % 3 == 0) pats[1] = pats[0]; // the same text twice
        const uint8_t* ptr[MAX_PATTERNS];
        uint8_t lens[MAX_PATTERNS];
        for (int k = 0; k < n; ++k) {
            ptr[k] = pats[size_t(k)].data();
            lens[k] = uint8_t(pats[size_t(k)].size());
        }
        ByteRanks ranks;
        rank_bytes(ranks, span.data(), int32_t(size));
        // Some patterns only counted, or all of them, or none.
        const uint16_t all = uint16_t((1u << n) - 1);
        const uint16_t counted = round % 3 == 0 ? all : round % 3 == 1 ? uint16_t(rng() & all) : 0;
        // Bytes after which a counted occurrence is counted apart, in some
        // rounds.
        bool flag[256] = {};
        if (round % 5 < 3) flag[0x02] = flag[0x03] = true;
        if (round % 5 == 1) flag['a'] = true;

        FinderRun want;
        want.counts.assign(size_t(n), 0);
        want.flagged.assign(size_t(n), 0);
        for (int32_t p = 0; p < int32_t(size); ++p)
            for (int k = 0; k < n; ++k)
                if (p + lens[k] <= int32_t(size) &&
                    std::memcmp(span.data() + p, ptr[k], lens[k]) == 0) {
                    if (counted >> k & 1) {
                        ++want.counts[size_t(k)];
                        if (p > 0 && flag[span[size_t(p) - 1]]) ++want.flagged[size_t(k)];
                    } else {
                        want.reported.push_back({p, k});
                    }
                }

        for (Isa isa : isas()) {
            const std::string what = std::string(name(isa)) + ", round " + std::to_string(round);
            Finder f;
            prepare_finder(f, ptr, lens, n, round % 2 ? &ranks : nullptr, isa);
            for (int b = 0; b < 256; ++b) f.flag_after[b] = flag[b];
            const FinderRun got = find_all(f, counted, span, round % 4 == 0);
            ASSERT_TRUE(got.progressed) << what;
            EXPECT_TRUE(got.in_window_order) << what;
            EXPECT_EQ(got.reported, want.reported) << what;
            EXPECT_EQ(got.counts, want.counts) << what;
            EXPECT_EQ(got.flagged, want.flagged) << what;
        }
    }
}

TEST(Finder, OccurrencesAtTheEdgesOfTheSpanAndAcrossTheVectorWidths) {
    // Each pattern stands once at a position that falls at a lane boundary
    // or at the span's very start or end; the span is exactly as long as
    // it needs to be.
    struct Case {
        const char* name;
        std::string pattern;
        size_t size;
        size_t at;
    };
    const Case cases[] = {
        {"one byte at the end", "q", 100, 99},
        {"at the start", "qrs", 100, 0},
        {"ending at the last byte", "qrs", 64, 61},
        {"across a 16-byte lane", "qrstuv", 90, 13},
        {"across a 32-byte lane", "qrstuvwxyz", 90, 28},
        {"across the 64-byte step", "qrstuvwxyz", 200, 60},
        {"longer than the head", "qrstuvwxyz0123456789qrstuvwxyz", 300, 250},
        {"filling the span", "qrstuvwxyz0123456789", 20, 0},
        {"span shorter than a lane", "qr", 5, 3},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> span(c.size, '.');
        std::memcpy(span.data() + c.at, c.pattern.data(), c.pattern.size());
        const uint8_t* ptr[2] = {reinterpret_cast<const uint8_t*>(c.pattern.data()),
                                 reinterpret_cast<const uint8_t*>("absent")};
        const uint8_t lens[2] = {uint8_t(c.pattern.size()), 6};
        ByteRanks ranks;
        rank_bytes(ranks, span.data(), int32_t(span.size()));
        for (Isa isa : isas()) {
            for (int n : {1, 2}) {
                Finder f;
                prepare_finder(f, ptr, lens, n, &ranks, isa);
                const FinderRun got = find_all(f, 0, span, false);
                EXPECT_EQ(got.reported, (std::vector<Occurrence>{{int32_t(c.at), 0}}))
                    << c.name << ", " << name(isa) << ", " << n << " patterns";
            }
        }
    }
}

TEST(Finder, APatternThatRunsPastTheEndOfTheSpanIsNoOccurrence) {
    // The whole pattern stands in memory, but the span given ends 12 bytes
    // into it: its first 16 bytes lie in the span, the rest does not.
    const std::string pattern = "QZqrstuvwxyz0123456789abcdefgh"; // 30 bytes
    std::vector<uint8_t> memory(200, '.');
    std::memcpy(memory.data() + 150, pattern.data(), pattern.size());
    const int32_t span = 150 + 20;
    // Ranks that make its first two bytes the rarest, so that one pattern
    // is sifted by bytes inside the span too.
    ByteRanks ranks;
    for (uint32_t& c : ranks.count) c = 1000;
    ranks.count[uint8_t('Q')] = ranks.count[uint8_t('Z')] = 1;
    const uint8_t* ptr[2] = {reinterpret_cast<const uint8_t*>(pattern.data()),
                             reinterpret_cast<const uint8_t*>("absent")};
    const uint8_t lens[2] = {uint8_t(pattern.size()), 6};
    const std::vector<uint8_t> in_span(memory.begin(), memory.begin() + span);
    for (Isa isa : isas()) {
        for (int n : {1, 2}) {
            Finder f;
            prepare_finder(f, ptr, lens, n, &ranks, isa);
            for (uint16_t counted : {uint16_t(0), uint16_t((1u << n) - 1)}) {
                FoundRoom<64> room;
                int64_t counts[2] = {};
                int32_t from = 0;
                int reported = 0;
                while (from < span) reported += find_in(f, counted, memory.data(), span, from, room, counts);
                EXPECT_EQ(reported + counts[0], 0) << name(isa) << ", " << n << " patterns, counted " << counted;
            }
            // And in a buffer of exactly the span, for the sanitizers.
            const FinderRun r = find_all(f, 0, in_span, false);
            EXPECT_TRUE(r.reported.empty()) << name(isa) << ", " << n << " patterns";
        }
    }
}

} // namespace
