// The block scanner over arbitrary bytes: the finder finds exactly what a
// plain comparison finds on every instruction set, the one-pattern scan
// exactly the occurrences that lie in a field, the stretches outside the
// fields are exactly the positions the places call so, and one pass over
// all criteria keeps and counts what one criterion after another does,
// whatever room the block has. Nothing reads past the block.
//
// Input: byte 0 the number of patterns (1-16, low four bits + 1) and
// whether the place carried in is in a field (bit 4) or in a record (bit
// 5); byte 1 the key the bytes are stored with; byte 2 the counted
// patterns' bits (and the kind of each criterion below); then one length
// byte per pattern (1-32), the patterns, and the rest is the block.
#include "search/block_scan.h"
#include "search/scan/blocks.h"
#include "search/scan/scan.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

using Occurrence = std::pair<int32_t, int>;

void check_finder(const std::vector<std::vector<uint8_t>>& pats, uint16_t counted,
                  const std::vector<uint8_t>& block, const ByteRanks& ranks) {
    const int n = int(pats.size());
    const int32_t len = int32_t(block.size());
    const uint8_t* ptr[MAX_PATTERNS];
    uint8_t lens[MAX_PATTERNS];
    for (int k = 0; k < n; ++k) {
        ptr[k] = pats[size_t(k)].data();
        lens[k] = uint8_t(pats[size_t(k)].size());
    }
    std::vector<Occurrence> want;
    std::vector<int64_t> want_counts(size_t(n), 0);
    for (int32_t p = 0; p < len; ++p)
        for (int k = 0; k < n; ++k)
            if (p + lens[k] <= len && std::memcmp(block.data() + p, ptr[k], lens[k]) == 0) {
                if (counted >> k & 1)
                    ++want_counts[size_t(k)];
                else
                    want.push_back({p, k});
            }
    for (Isa isa : {Isa::bytes, Isa::sse, Isa::avx2}) {
        if (!isa_available(isa)) continue;
        Finder f;
        prepare_finder(f, ptr, lens, n, &ranks, isa);
        std::vector<Occurrence> got;
        std::vector<int64_t> counts(size_t(n), 0);
        FoundRoom<MAX_PATTERNS> room;
        int32_t from = 0;
        while (from < len) {
            const int32_t before = from;
            const int k = find_in(f, counted, block.data(), len, from, room, counts.data());
            check(from >= before && (k > 0 || from > before || from >= len));
            for (int i = 0; i < k; ++i) {
                check(room.at[i].pos >= 0 && room.at[i].pos + lens[room.at[i].which] <= len);
                got.push_back({room.at[i].pos, room.at[i].which});
            }
        }
        std::sort(got.begin(), got.end());
        check(got == want && counts == want_counts);
    }
}

// The places by a plain forward walk: the last record start and field
// start at or before each position, and what they say.
struct Walked {
    std::vector<int32_t> last_record, last_field;
    Walked(const std::vector<uint8_t>& block, const StoredMarks& marks)
        : last_record(block.size()), last_field(block.size()) {
        for (size_t p = 0, r = SIZE_MAX, f = SIZE_MAX; p < block.size(); ++p) {
            if (block[p] == marks.record_start) r = p;
            if (block[p] == marks.field) f = p;
            last_record[p] = r == SIZE_MAX ? -1 : int32_t(r);
            last_field[p] = f == SIZE_MAX ? -1 : int32_t(f);
        }
    }
    bool in_field(int32_t p, const RecordPlace& carried) const {
        const int32_t r = last_record[size_t(p)], f = last_field[size_t(p)];
        if (r >= 0) return f > r;
        return carried.in_record && (carried.in_field || f >= 0);
    }
};

void check_places(const std::vector<uint8_t>& block, const RecordPlace& carried,
                  const StoredMarks& marks, const Walked& walked) {
    const int32_t len = int32_t(block.size());
    std::vector<bool> outside(block.size(), false);
    int32_t last_to = 0;
    outside_fields(block.data(), len, carried, marks, [&](int32_t from, int32_t to) {
        check(from >= last_to && from < to && to <= len);
        for (int32_t p = from; p < to; ++p)
            outside[size_t(p)] = true;
        last_to = to;
    });
    PlaceCursor cursor;
    start_places(cursor, block.data(), len, carried, marks);
    for (int32_t p = 0; p < len; ++p) {
        const bool in = walked.in_field(p, carried);
        check(in == !outside[size_t(p)]);
        check(place_to(cursor, p) == in);
    }
    // A step back looks the place up afresh.
    RecordPlace out;
    for (int32_t p = len - 1; p >= 0; p -= 1 + p / 7)
        check(place_at(block.data(), len, p, carried, out, marks) == walked.in_field(p, carried));
}

void check_one_pattern(const std::vector<uint8_t>& pat, const std::vector<uint8_t>& block,
                       const RecordPlace& carried, const StoredMarks& marks, const ByteRanks& ranks,
                       const Walked& walked) {
    const int32_t len = int32_t(block.size());
    const uint8_t* p = pat.data();
    const uint8_t n = uint8_t(pat.size());
    Finder f;
    prepare_finder(f, &p, &n, 1, &ranks, best_isa());
    SearchContext ctx;
    start_scan(ctx, block.data(), len, f, carried, marks);
    std::vector<int32_t> got;
    while (scan_next_match(ctx)) {
        const int32_t r = walked.last_record[size_t(ctx.match)];
        if (r >= 0 && r + 6 < len) check(ctx.doc[5] == uint8_t(block[size_t(r) + 6] ^ marks.key));
        got.push_back(ctx.match);
    }
    std::vector<int32_t> want;
    for (int32_t q = 0; q + n <= len; ++q)
        if (std::memcmp(block.data() + q, p, n) == 0 && walked.in_field(q, carried))
            want.push_back(q);
    check(got == want);
}

// The criteria made from the patterns: by the bits of kinds, a text
// anywhere, a text in form "  12", or an operator on the pattern as a tag.
void check_block_scan(const std::vector<std::vector<uint8_t>>& pats, uint8_t kinds,
                      const std::vector<uint8_t>& block, const RecordPlace& carried,
                      const StoredMarks& marks, const ByteRanks& ranks) {
    const int n = std::min(int(pats.size()), MAX_ROWS_PER_QUERY);
    Criterion crit[MAX_ROWS_PER_QUERY];
    for (int k = 0; k < n; ++k) {
        Criterion& c = crit[k];
        c.row = k;
        const std::vector<uint8_t>& pat = pats[size_t(k)];
        c.pattern_len = uint8_t(std::min<size_t>(pat.size(), QR_VALUE_LEN));
        for (int i = 0; i < c.pattern_len; ++i)
            c.pattern[i] = uint8_t(pat[size_t(i)] ^ marks.key);
        const int kind = (kinds >> (k % 4 * 2)) & 3;
        if (kind == 1) {
            c.flags = CRIT_FORM;
            std::memcpy(c.form, "  12", 4);
        } else if (kind == 2) {
            c.op = OP_LESS;
            std::memcpy(c.form, "  12", 4);
            c.tag_len = uint8_t(std::min<int>(c.pattern_len, 4));
            std::memset(c.compare, ' ', QR_VALUE_LEN);
        }
    }
    const int32_t len = int32_t(block.size());
    ScanPlan one, each;
    prepare_plan(one, crit, n, ScanMethod::one_pass, marks, &ranks, best_isa());
    prepare_plan(each, crit, n, ScanMethod::per_criterion, marks, &ranks, best_isa());
    static std::vector<Hit> hits_one(MAX_HITS), hits_each(MAX_HITS);
    static ScanScratch* scratch = new ScanScratch;
    for (int32_t room : {MAX_HITS, 7, 1, 0}) {
        BlockHits a, b;
        a.room = b.room = room;
        a.hits = hits_one.data();
        b.hits = hits_each.data();
        scan_block(one, block.data(), len, carried, a, *scratch);
        scan_block(each, block.data(), len, carried, b, *scratch);
        check(a.kept == b.kept && a.kept <= room);
        check(std::memcmp(a.hits, b.hits, size_t(a.kept) * sizeof(Hit)) == 0);
        check(std::equal(a.more, a.more + n, b.more));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const int n = 1 + (data[0] & 15);
    RecordPlace carried;
    carried.in_field = (data[0] & 0x10) != 0;
    carried.in_record = (data[0] & 0x20) != 0;
    std::memcpy(carried.doc, "000042", 6);
    std::memcpy(carried.form, "  12", 4);
    const StoredMarks marks = stored_marks(data[1]);
    const uint16_t counted = uint16_t(data[2] | data[2] << 8);
    size_t at = 3;
    if (size < at + size_t(n)) return 0;
    std::vector<std::vector<uint8_t>> pats;
    size_t need = 0;
    for (int k = 0; k < n; ++k)
        need += 1 + data[at + size_t(k)] % 32;
    if (size < at + size_t(n) + need) return 0;
    size_t from = at + size_t(n);
    for (int k = 0; k < n; ++k) {
        const size_t len = 1 + data[at + size_t(k)] % 32;
        pats.emplace_back(data + from, data + from + len);
        from += len;
    }
    // The block in a buffer of exactly its size, so that any read past it
    // is caught.
    std::vector<uint8_t> block(data + from, data + size);
    if (block.empty() || block.size() > size_t(BLOCK_BYTES)) return 0;
    ByteRanks ranks;
    rank_bytes(ranks, block.data(), int32_t(block.size()));

    check_finder(pats, uint16_t(counted & ((1u << n) - 1)), block, ranks);
    const Walked walked(block, marks);
    check_places(block, carried, marks, walked);
    check_one_pattern(pats[0], block, carried, marks, ranks, walked);
    check_block_scan(pats, data[2], block, carried, marks, ranks);
    int32_t cut = 0;
    cut_window(block.data(), int32_t(block.size()), marks, cut);
    check(cut >= 0 && cut <= int32_t(block.size()));
    return 0;
}
