// Record places: the record and the field in effect at a position of a
// block, walked back to from the position.
#include "search/scan/places.h"

namespace {

const uint8_t* last_of(const uint8_t* from, int32_t n, uint8_t value) {
    if (n <= 0) return nullptr;
    return static_cast<const uint8_t*>(memrchr(from, value, size_t(n)));
}

// Fills the document number and form code from the record start at s;
// bytes past the block read as zero.
void take_header(RecordPlace& place, const uint8_t* block, int32_t len, int32_t s, uint8_t key) {
    for (int i = 0; i < 6; ++i)
        place.doc[i] = s + 1 + i < len ? uint8_t(block[s + 1 + i] ^ key) : 0;
    for (int i = 0; i < 4; ++i)
        place.form[i] = s + 12 + i < len ? uint8_t(block[s + 12 + i] ^ key) : 0;
    place.in_record = true;
    place.in_field = false;
}

void take_field(RecordPlace& place, const uint8_t* block, int32_t len, int32_t q,
                const StoredMarks& m) {
    place.field = q + 1 < len ? uint8_t((block[q + 1] ^ m.key) - PACK_BIAS) : 0;
    place.subfield = 0;
    if (q + 3 < len && block[q + 2] == m.subfield)
        place.subfield = uint8_t((block[q + 3] ^ m.key) - PACK_BIAS);
    place.in_field = true;
}

// Moves a known place at position at forward to position p (p > at).
bool advance(const uint8_t* block, int32_t len, RecordPlace& here, int32_t& at, int32_t p,
             const StoredMarks& m) {
    int32_t from = at + 1;
    const uint8_t* s = last_of(block + from, p + 1 - from, m.record_start);
    if (s != nullptr) {
        from = int32_t(s - block) + 1;
        take_header(here, block, len, from - 1, m.key);
    }
    const uint8_t* q = last_of(block + from, p + 1 - from, m.field);
    if (q != nullptr) take_field(here, block, len, int32_t(q - block), m);
    at = p;
    return here.in_record && here.in_field;
}

} // namespace

bool place_at(const uint8_t* block, int32_t len, int32_t p, const RecordPlace& carried,
              RecordPlace& out, const StoredMarks& marks) {
    out = carried;
    int32_t at = -1;
    return advance(block, len, out, at, p, marks);
}

RecordPlace place_after(const uint8_t* block, int32_t n, const RecordPlace& before,
                        const StoredMarks& marks) {
    RecordPlace out;
    if (n <= 0) return before;
    place_at(block, n, n - 1, before, out, marks);
    return out;
}

void start_places(PlaceCursor& c, const uint8_t* block, int32_t block_len,
                  const RecordPlace& carried, const StoredMarks& marks) {
    c.block = block;
    c.block_len = block_len;
    c.marks = marks;
    c.carried = carried;
    c.here = carried;
    c.at = -1;
}

bool place_to(PlaceCursor& c, int32_t p) {
    if (p < c.at) {
        // Back: looked up afresh from the block's start.
        c.at = p;
        return place_at(c.block, c.block_len, p, c.carried, c.here, c.marks);
    }
    return advance(c.block, c.block_len, c.here, c.at, p, c.marks);
}
