// Record places: the record and the field in effect at a position of a
// block of the document data file, found from its record-start and
// field-start bytes as the file stores them (record layout in
// archive/packed_record.h, scrambling in archive/scramble.h).
#pragma once

#include "archive/packed_record.h"

#include <cstdint>
#include <cstring>

// The archive's marks as bytes of a file that stores every byte XORed with
// key: the scan looks at the file as it lies and scrambles the marks
// instead of the data.
struct StoredMarks {
    uint8_t key = 0;
    uint8_t record_start = PACK_RECORD_START;
    uint8_t field = PACK_FIELD;
    uint8_t subfield = PACK_SUBFIELD;
    uint8_t occurrence = PACK_OCCURRENCE;
    uint8_t block_mark = PACK_BLOCK_MARK;
};
constexpr StoredMarks stored_marks(uint8_t key) {
    return {key,
            uint8_t(PACK_RECORD_START ^ key),
            uint8_t(PACK_FIELD ^ key),
            uint8_t(PACK_SUBFIELD ^ key),
            uint8_t(PACK_OCCURRENCE ^ key),
            uint8_t(PACK_BLOCK_MARK ^ key)};
}

// Where a block is: the record and the field in effect at a position, in
// plain bytes. Carried from one block to the next, so that a match in a
// block that begins inside a record (after a cut at an 08h mark) still
// finds its record.
struct RecordPlace {
    bool in_record = false; // a record start was seen
    bool in_field = false;  // a field start was seen after it
    uint8_t doc[6] = {};    // ASCII digits
    uint8_t form[4] = {};   // digit characters, leading zeros as spaces
    uint8_t field = 0;
    uint8_t subfield = 0;
};

// The place at position p of a block of len bytes (p included), given the
// place at its start; true when p lies in a field of a record. Header bytes
// past the block read as zero.
bool place_at(const uint8_t* block, int32_t len, int32_t p, const RecordPlace& carried,
              RecordPlace& out, const StoredMarks& marks);

// The place at the end of bytes [0, n), given the place before them.
RecordPlace place_after(const uint8_t* block, int32_t n, const RecordPlace& before,
                        const StoredMarks& marks);

// Places at positions visited mostly in ascending order, each step forward
// looking only at the bytes since the last one.
struct PlaceCursor {
    const uint8_t* block = nullptr;
    int32_t block_len = 0;
    StoredMarks marks;
    RecordPlace carried; // at the block's start
    RecordPlace here;    // the place at position at
    int32_t at = -1;
};
void start_places(PlaceCursor& c, const uint8_t* block, int32_t block_len,
                  const RecordPlace& carried, const StoredMarks& marks);
// Moves to position p (a step back looks the place up afresh); true when p
// lies in a field of a record.
bool place_to(PlaceCursor& c, int32_t p);

// The stretches [from, to) of a block whose positions lie in no field of a
// record, in ascending order: before the first record start (unless the
// place carried in is in a field), and from each record start to its first
// field start. A position p is in a field exactly when place_at says so.
template <class Visit>
void outside_fields(const uint8_t* block, int32_t len, const RecordPlace& carried,
                    const StoredMarks& marks, Visit&& visit) {
    auto next_of = [&](int32_t from, int32_t to, uint8_t value) {
        if (from >= to) return to;
        const void* hit = std::memchr(block + from, value, size_t(to - from));
        return hit ? int32_t(static_cast<const uint8_t*>(hit) - block) : to;
    };
    int32_t s = next_of(0, len, marks.record_start);
    if (!carried.in_record) {
        if (s > 0) visit(0, s);
    } else if (!carried.in_field) {
        const int32_t f = next_of(0, s, marks.field);
        if (f > 0) visit(0, f);
    }
    while (s < len) {
        const int32_t next = next_of(s + 1, len, marks.record_start);
        visit(s, next_of(s + 1, next, marks.field));
        s = next;
    }
}
