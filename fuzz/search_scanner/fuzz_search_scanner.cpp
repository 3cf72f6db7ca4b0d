// The block scanner over arbitrary bytes: the finder finds exactly what a
// plain comparison finds on every instruction set, the one-pattern scan
// exactly the occurrences that lie in a field, a match lies in a value
// exactly where a plain walk of the records says so, the stretches outside
// the values say the same, and one pass over all criteria keeps and counts
// what one criterion after another does, whatever room each criterion has.
// Nothing reads past the block.
//
// Input: byte 0 the number of patterns (1-16, low four bits + 1), whether
// the place carried in is in a field (bit 4) or in a record that counts
// (bit 5), and where its value starts (bits 6-7); byte 1 the key the bytes
// are stored with; byte 2 the counted patterns' bits (and the kind of each
// criterion below, and where the carried record ends); then one length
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

// The places by a plain walk from the rules of the format, apart from the
// engine's: for each position, the last record start and field start at
// or before it, what the record's header says, and where the field's value
// starts. Without an address table a record counts when its length is five
// digits, at least a header and an end byte, and ends inside the block.
struct Walked {
    std::vector<int32_t> last_record, last_field;
    const std::vector<uint8_t>& block;
    StoredMarks marks;
    Walked(const std::vector<uint8_t>& b, const StoredMarks& m)
        : last_record(b.size()), last_field(b.size()), block(b), marks(m) {
        for (size_t p = 0, r = SIZE_MAX, f = SIZE_MAX; p < b.size(); ++p) {
            if (b[p] == m.record_start) r = p;
            if (b[p] == m.field) f = p;
            last_record[p] = r == SIZE_MAX ? -1 : int32_t(r);
            last_field[p] = f == SIZE_MAX ? -1 : int32_t(f);
        }
    }
    uint8_t plain(int64_t p) const {
        return p >= 0 && p < int64_t(block.size()) ? uint8_t(block[size_t(p)] ^ marks.key) : 0;
    }
    struct At {
        bool record = false, field = false, counts = false;
        int64_t end = 0, value = 0;
    };
    At at(int32_t p, const RecordPlace& carried) const {
        At a;
        const int32_t r = last_record[size_t(p)];
        int64_t items = carried.items;
        if (r < 0) {
            a.record = carried.in_record;
            a.counts = carried.counts;
            a.end = carried.end;
        } else {
            a.record = true;
            items = r + 23;
            int64_t length = 0;
            bool digits = true;
            for (int i = 7; i < 12; ++i) {
                const uint8_t c = plain(r + i);
                digits = digits && c >= '0' && c <= '9';
                length = length * 10 + (c - '0');
            }
            bool doc = true;
            for (int i = 1; i < 7; ++i) doc = doc && plain(r + i) >= '0' && plain(r + i) <= '9';
            a.counts = digits && doc && length >= 24 && r + length <= int64_t(block.size());
            a.end = r + length - 1;
        }
        const int32_t f = last_field[size_t(p)];
        if (f > r && f >= items) {
            a.field = true;
            int64_t v = f + 2;
            if (v < int64_t(block.size()) && block[size_t(v)] == marks.subfield) v += 2;
            if (v < int64_t(block.size()) && block[size_t(v)] == marks.occurrence) v += 2;
            a.value = v;
        } else if (f > r) {
            a.field = false; // a field start inside the header is none
        } else if (r < 0) {
            a.field = carried.in_field;
            a.value = carried.value_start;
        }
        return a;
    }
    bool in_field(int32_t p, const RecordPlace& carried) const {
        const At a = at(p, carried);
        return a.record && a.field;
    }
    bool in_value(int32_t p, int n, const RecordPlace& carried) const {
        const At a = at(p, carried);
        return a.record && a.field && a.counts && p >= a.value && p + n <= a.end;
    }
};

void check_places(const std::vector<std::vector<uint8_t>>& pats, const std::vector<uint8_t>& block,
                  const RecordPlace& carried, const PlaceRules& rules, const Walked& walked) {
    const int32_t len = int32_t(block.size());
    struct Stretch {
        int32_t from, to, limit;
    };
    std::vector<Stretch> outside;
    int32_t last_to = 0;
    outside_values(
        block.data(), len, 0, carried, rules, [&](int32_t from, int32_t to, int32_t limit) {
            check(from >= last_to && from < to && to <= len && limit >= from && limit <= len);
            outside.push_back({from, to, limit});
            last_to = to;
        });
    PlaceCursor cursor;
    start_places(cursor, block.data(), len, 0, carried, rules);
    for (int32_t p = 0; p < len; ++p) {
        check(place_to(cursor, p) == walked.in_field(p, carried));
        for (const std::vector<uint8_t>& pat : pats) {
            const int n = int(pat.size());
            if (p + n > len || std::memcmp(block.data() + p, pat.data(), size_t(n)) != 0) continue;
            if (std::any_of(pat.begin(), pat.end(),
                            [&](uint8_t c) { return mark_byte(uint8_t(c ^ rules.marks.key)); }))
                continue;
            const bool want = walked.in_value(p, n, carried);
            check(in_value(cursor.here, p, n) == want);
            // The stretches say nothing of a position after a tag mark.
            if (p > 0 && before_tag_byte(uint8_t(block[size_t(p) - 1] ^ rules.marks.key)))
                continue;
            bool out = false;
            for (const Stretch& st : outside)
                out = out || (p >= st.from && p < st.to && p + n > st.limit);
            check(!out == want);
        }
    }
    // A step back looks the place up afresh.
    RecordPlace out;
    for (int32_t p = len - 1; p >= 0; p -= 1 + p / 7)
        check(place_at(block.data(), len, 0, p, carried, out, rules) ==
              walked.in_field(p, carried));
}

void check_one_pattern(const std::vector<uint8_t>& pat, const std::vector<uint8_t>& block,
                       const RecordPlace& carried, const PlaceRules& rules, const ByteRanks& ranks,
                       const Walked& walked) {
    const int32_t len = int32_t(block.size());
    const uint8_t* p = pat.data();
    const uint8_t n = uint8_t(pat.size());
    Finder f;
    prepare_finder(f, &p, &n, 1, &ranks, best_isa());
    SearchContext ctx;
    start_scan(ctx, block.data(), len, 0, f, carried, rules);
    std::vector<int32_t> got;
    while (scan_next_match(ctx)) {
        const int32_t r = walked.last_record[size_t(ctx.match)];
        if (r >= 0 && r + 6 < len)
            check(ctx.doc[5] == uint8_t(block[size_t(r) + 6] ^ rules.marks.key));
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
                      const PlaceRules& rules, const ByteRanks& ranks) {
    const StoredMarks& marks = rules.marks;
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
    prepare_plan(one, crit, n, ScanMethod::one_pass, rules, &ranks, best_isa());
    prepare_plan(each, crit, n, ScanMethod::per_criterion, rules, &ranks, best_isa());
    static ScanScratch* scratch = new ScanScratch;
    // The same room for every criterion, and rooms that differ; criteria
    // without room counted by the finder (after a dense block) or placed.
    for (int32_t room : {MAX_HITS, 7, 1, 0, -1, -2}) {
        BlockHits a, b;
        for (int k = 0; k < MAX_ROWS_PER_QUERY; ++k) {
            a.room[k] = b.room[k] = room >= 0 ? room : (k * 5) % 4;
            scratch->seen[k] = room == -2 || (room == 0) ? DENSE_MATCHES : 0;
        }
        scan_block(one, block.data(), len, 0, carried, a, *scratch);
        scan_block(each, block.data(), len, 0, carried, b, *scratch);
        check(std::equal(a.kept, a.kept + MAX_ROWS_PER_QUERY, b.kept));
        for (int k = 0; k < MAX_ROWS_PER_QUERY; ++k) check(a.kept[k] <= a.room[k]);
        check(a.hits.size() == b.hits.size() &&
              (a.hits.empty() ||
               std::memcmp(a.hits.data(), b.hits.data(), a.hits.size() * sizeof(Hit)) == 0));
        check(std::equal(a.more, a.more + n, b.more));
        for (int k = 0; k < n; ++k) check(a.more[k] >= 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const int n = 1 + (data[0] & 15);
    RecordPlace carried;
    carried.in_field = (data[0] & 0x10) != 0;
    carried.in_record = (data[0] & 0x20) != 0;
    carried.counts = carried.in_record;
    carried.items = -20;
    carried.value_start = data[0] >> 6;
    std::memcpy(carried.doc, "000042", 6);
    std::memcpy(carried.form, "  12", 4);
    PlaceRules rules;
    rules.marks = stored_marks(data[1]);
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
    // The carried record ends somewhere in the block or past it; the block
    // is the whole file.
    carried.end = (int64_t(data[2]) * 37) % int64_t(block.size() + 40);
    rules.check.file_length = int64_t(block.size());
    ByteRanks ranks;
    rank_bytes(ranks, block.data(), int32_t(block.size()));

    check_finder(pats, uint16_t(counted & ((1u << n) - 1)), block, ranks);
    const Walked walked(block, rules.marks);
    check_places(pats, block, carried, rules, walked);
    check_one_pattern(pats[0], block, carried, rules, ranks, walked);
    check_block_scan(pats, data[2], block, carried, rules, ranks);
    int32_t cut = 0;
    cut_window(block.data(), int32_t(block.size()), rules.marks, cut);
    check(cut >= 0 && cut <= int32_t(block.size()));
    return 0;
}
