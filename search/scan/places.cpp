// Record places: the record and the field in effect at a position of a
// block, walked back to from the position, and whether the record counts.
#include "search/scan/places.h"

namespace {

// Finds the record and field in effect at a block position by searching backward for the last
// record start, then for the last field start after it. The search in advance covers just the
// bytes since the place already known; place_at starts it from the carried place, place_to from
// the cursor's own. A record start replaces the whole place with what record_at reads from the
// header, and a field start then fills in the field part. A cursor needs start_places before
// place_to.
const uint8_t* last_of(const uint8_t* from, int32_t n, uint8_t value) {
    // The range is empty when a record start stands at p itself; a negative n would become a huge
    // size_t.
    if (n <= 0) return nullptr;
    return static_cast<const uint8_t*>(memrchr(from, value, size_t(n)));
}

// The number in n ASCII digits, or -1 when one of them is no digit.
int64_t digits(const uint8_t* p, int n) {
    int64_t v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

bool record_counts(const RecordCheck& c, int64_t doc, int64_t offset, int64_t length) {
    // A header with a non-digit arrives here as -1, so the address table is never indexed with a
    // negative number.
    if (doc < 0 || length < PACKED_MIN_BYTES || offset + length > c.file_length) return false;
    if (c.address == nullptr) return true;
    return doc < c.count && c.address[doc] == offset;
}

void take_field(RecordPlace& place, const uint8_t* block, int32_t len, int64_t base, int32_t q,
                const StoredMarks& m) {
    // A field start inside the header is none.
    if (base + q < place.items) {
        // The mark given is the last one up to the position, so no real field start follows it.
        place.in_field = false;
        return;
    }
    place.field = q + 1 < len ? uint8_t((block[q + 1] ^ m.key) - PACK_BIAS) : 0;
    place.subfield = 0;
    if (q + 3 < len && block[q + 2] == m.subfield)
        place.subfield = uint8_t((block[q + 3] ^ m.key) - PACK_BIAS);
    place.value_start = base + value_start_at(block, len, q, m);
    place.in_field = true;
}

// Moves a known place at position at forward to position p (p > at).
bool advance(const uint8_t* block, int32_t len, int64_t base, RecordPlace& here, int32_t& at,
             int32_t p, const PlaceRules& r) {
    // The byte at at was covered by the step before; with at -1 the search takes in byte 0.
    int32_t from = at + 1;
    const uint8_t* s = last_of(block + from, p + 1 - from, r.marks.record_start);
    if (s != nullptr) {
        // Field marks before the record start belong to the record before. With a start at 40 and
        // p = 90, the second search covers 41 to 90.
        from = int32_t(s - block) + 1;
        here = record_at(block, len, base, from - 1, r);
    }
    const uint8_t* q = last_of(block + from, p + 1 - from, r.marks.field);
    if (q != nullptr) take_field(here, block, len, base, int32_t(q - block), r.marks);
    at = p;
    return here.in_record && here.in_field;
}

} // namespace

RecordPlace record_at(const uint8_t* block, int32_t len, int64_t base, int32_t s,
                      const PlaceRules& rules) {
    RecordPlace place;
    const uint8_t key = rules.marks.key;
    const int64_t offset = base + s;
    int64_t doc = -1, length = -1;
    if (s + PACKED_HEADER_BYTES <= len) {
        const uint8_t* h = block + s;
        for (int i = 0; i < 6; ++i) place.doc[i] = uint8_t(h[1 + i] ^ key);
        for (int i = 0; i < 4; ++i) place.form[i] = uint8_t(h[12 + i] ^ key);
        uint8_t digits5[5];
        for (int i = 0; i < 5; ++i) digits5[i] = uint8_t(h[7 + i] ^ key);
        doc = digits(place.doc, 6);
        length = digits(digits5, 5);
    } else {
        // Header bytes past the block read as zero.
        uint8_t head[PACKED_HEADER_BYTES];
        // Zero is no ASCII digit, so a document number or length cut off by the block's end gives
        // -1 and the record does not count.
        for (int i = 0; i < PACKED_HEADER_BYTES; ++i)
            head[i] = s + i < len ? uint8_t(block[s + i] ^ key) : 0;
        std::memcpy(place.doc, head + 1, 6);
        std::memcpy(place.form, head + 12, 4);
        doc = digits(head + 1, 6);
        length = digits(head + 7, 5);
    }
    // Set even for a record that does not count, so that it still displaces the one before it.
    place.in_record = true;
    place.items = offset + PACKED_HEADER_BYTES;
    // The length includes the start byte: a record at 1000 of length 200 has its end byte at 1199.
    place.end = length > 0 ? offset + length - 1 : offset;
    place.counts = record_counts(rules.check, doc, offset, length);
    return place;
}

int32_t value_start_at(const uint8_t* block, int32_t len, int32_t q, const StoredMarks& marks) {
    // With the field mark at 10, a subfield mark at 12 and an occurrence mark at 14, the value
    // starts at 16; with neither, at 12. The result may lie past len.
    int32_t v = q + 2;
    if (v < len && block[v] == marks.subfield) v += 2;
    if (v < len && block[v] == marks.occurrence) v += 2;
    return v;
}

bool place_at(const uint8_t* block, int32_t len, int64_t base, int32_t p,
              const RecordPlace& carried, RecordPlace& out, const PlaceRules& rules) {
    out = carried;
    int32_t at = -1;
    return advance(block, len, base, out, at, p, rules);
}

RecordPlace place_after(const uint8_t* block, int32_t n, int64_t base, const RecordPlace& before,
                        const PlaceRules& rules) {
    RecordPlace out;
    if (n <= 0) return before;
    place_at(block, n, base, n - 1, before, out, rules);
    return out;
}

void start_places(PlaceCursor& c, const uint8_t* block, int32_t block_len, int64_t base,
                  const RecordPlace& carried, const PlaceRules& rules) {
    c.block = block;
    c.block_len = block_len;
    c.base = base;
    c.rules = rules;
    c.carried = carried;
    c.here = carried;
    c.at = -1;
}

bool place_to(PlaceCursor& c, int32_t p) {
    if (p < c.at) {
        // Back: looked up afresh from the block's start.
        c.at = p;
        // A place cannot be undone step by step, so the search restarts from the carried one.
        return place_at(c.block, c.block_len, c.base, p, c.carried, c.here, c.rules);
    }
    return advance(c.block, c.block_len, c.base, c.here, c.at, p, c.rules);
}
