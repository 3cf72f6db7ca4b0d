// Record places: the record and the field in effect at a position of a
// block of the document data file, found from its record-start and
// field-start bytes as the file stores them (record layout in
// archive/packed_record.h, scrambling in archive/scramble.h), and whether
// a match there lies in a value of a record that counts.
#pragma once

#include "archive/packed_record.h"

#include <algorithm>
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

// A plain byte no value holds (1 to 10): a pattern with one finds nothing.
constexpr bool mark_byte(uint8_t plain) { return plain >= 1 && plain <= 10; }

// Which records count: those whose document's entry in the address table
// (as it stood when the scan began) gives exactly the record's offset, and
// whose length (five digits, at least a header and an end byte) ends
// inside the data file as long as it was then. An edited document's old
// record, one written but not yet addressed, and one cut short therefore
// count for nothing. Without a table (address null) every record whose
// length is sound counts.
struct RecordCheck {
    const int32_t* address = nullptr; // entry of document n at address[n]
    int32_t count = 0;
    int64_t file_length = INT64_MAX;
};

// What the places are found with.
struct PlaceRules {
    StoredMarks marks;
    RecordCheck check;
};

// Where a block is: the record and the field in effect at a position, in
// plain bytes. Carried from one block to the next, so that a match in a
// block that begins inside a record (after a cut at an 08h mark) still
// finds its record. Positions named here are offsets in the data file.
struct RecordPlace {
    bool in_record = false; // a record start was seen
    bool in_field = false;  // a field start after its header was seen
    bool counts = false;    // the record counts (RecordCheck)
    uint8_t doc[6] = {};    // ASCII digits
    uint8_t form[4] = {};   // digit characters, leading zeros as spaces
    uint8_t field = 0;
    uint8_t subfield = 0;
    int64_t items = 0;       // the record's first item (past its header)
    int64_t end = 0;         // the record's end byte, as its length gives it
    int64_t value_start = 0; // the field's first value byte, past its tags
};

// Whether n bytes at offset at lie wholly in the value of the field of a
// record that counts: after the field's tags and before the record's end
// byte. (A pattern without mark bytes cannot run on into the next tag.)
inline bool in_value(const RecordPlace& p, int64_t at, int n) {
    return p.counts && p.in_field && at >= p.value_start && at + n <= p.end;
}
// Whether a tag found at offset at is the field start of a record that
// counts.
inline bool at_counted_tag(const RecordPlace& p, int64_t at) {
    return p.counts && p.in_field && at < p.end;
}

// The place at position p of a block of len bytes that starts at offset
// base of the file (p included), given the place at its start; true when p
// lies in a field of a record. Header bytes past the block read as zero.
bool place_at(const uint8_t* block, int32_t len, int64_t base, int32_t p,
              const RecordPlace& carried, RecordPlace& out, const PlaceRules& rules);

// The place at the end of bytes [0, n), given the place before them.
RecordPlace place_after(const uint8_t* block, int32_t n, int64_t base, const RecordPlace& before,
                        const PlaceRules& rules);

// Places at positions visited mostly in ascending order, each step forward
// looking only at the bytes since the last one.
struct PlaceCursor {
    const uint8_t* block = nullptr;
    int32_t block_len = 0;
    int64_t base = 0;
    PlaceRules rules;
    RecordPlace carried; // at the block's start
    RecordPlace here;    // the place at position at
    int32_t at = -1;
};
void start_places(PlaceCursor& c, const uint8_t* block, int32_t block_len, int64_t base,
                  const RecordPlace& carried, const PlaceRules& rules);
// Moves to position p (a step back looks the place up afresh); true when p
// lies in a field of a record.
bool place_to(PlaceCursor& c, int32_t p);

// The header of the record that starts at position s of the block, as a
// place (in no field yet).
RecordPlace record_at(const uint8_t* block, int32_t len, int64_t base, int32_t s,
                      const PlaceRules& rules);
// The first value byte of the field item that starts at position q: past
// the field tag, and the subfield and occurrence pairs that follow it
// (bytes past the block are taken for none).
int32_t value_start_at(const uint8_t* block, int32_t len, int32_t q, const StoredMarks& marks);

// Whether a plain byte stands before the first value byte of a field
// item, or before another byte of its tags: 02h, 03h and 04h. Every
// position inside a field's tags at which a pattern without mark bytes
// can start follows one of them.
inline bool before_tag_byte(uint8_t plain) {
    return plain == PACK_FIELD || plain == PACK_SUBFIELD || plain == PACK_OCCURRENCE;
}

// The positions of a block at which no match lies in a value, leaving out
// those that follow a tag mark (before_tag_byte), in ascending stretches:
// visit(from, to, limit) says that a match starting in [from, to) does not
// count when it reaches past limit (an offset in the block; from itself
// where no match starting there counts). So a match of a pattern without
// mark bytes at p, when the byte before p is no tag mark, counts exactly
// when in_value says so for the place at p, unless a visit names p and the
// match reaches past its limit. The stretches: what lies before the first
// record start (the rest of the record carried in), the header of each
// record up to its first field start (or the rest of the carried field's
// tags), a record that does not count, the bytes from a record's end byte
// to the next record, and the last stretch before the end byte when that
// byte is no mark (a length that is wrong).
// One look per record, none per field: a field's tags, where the places of
// tag marks are, are left to the caller.
template <class Visit>
void outside_values(const uint8_t* block, int32_t len, int64_t base, const RecordPlace& carried,
                    const PlaceRules& rules, Visit&& visit) {
    const StoredMarks& m = rules.marks;
    auto next_of = [&](int32_t from, int32_t to, uint8_t value) {
        if (from >= to) return to;
        const void* hit = std::memchr(block + from, value, size_t(to - from));
        return hit ? int32_t(static_cast<const uint8_t*>(hit) - block) : to;
    };
    auto rel = [&](int64_t at, int32_t lo, int32_t hi) {
        return int32_t(std::clamp<int64_t>(at - base, lo, hi));
    };
    // Stretches where nothing starting counts that follow one another are
    // given as one (the end of one record and the header of the next).
    int32_t whole_from = 0, whole_to = 0;
    auto flush = [&] {
        if (whole_to > whole_from) visit(whole_from, whole_to, whole_from);
        whole_from = whole_to;
    };
    auto whole = [&](int32_t from, int32_t to) {
        if (from != whole_to) flush();
        if (from != whole_to) whole_from = from;
        whole_to = to;
    };
    // The part [from, to) of one record, the place before from given.
    auto part = [&](int32_t from, int32_t to, const RecordPlace& here) {
        if (from >= to) return;
        if (!here.in_record || !here.counts) {
            whole(from, to);
            return;
        }
        const int32_t end = rel(here.end, from, to);
        // Before the first field start: the header, or what the carried
        // place leaves of it.
        int32_t fields = from;
        if (!here.in_field) {
            // Most often the first item stands right after the header.
            fields = rel(here.items, from, end);
            if (fields < end && block[fields] != m.field) fields = next_of(fields, end, m.field);
            if (fields > from) whole(from, fields);
        } else if (base + from < here.value_start) {
            // The rest of the carried field's tags.
            fields = rel(here.value_start, from, end);
            if (fields > from) whole(from, fields);
        }
        if (end < to && !mark_byte(uint8_t(block[end] ^ m.key)) && end > fields) {
            flush(); // the stretch before it first
            visit(std::max(fields, end - 255), end, end);
        }
        if (end < to) whole(end, to);
    };
    int32_t s = next_of(0, len, m.record_start);
    part(0, s, carried);
    while (s < len) {
        const int32_t next = next_of(s + 1, len, m.record_start);
        part(s, next, record_at(block, len, base, s, rules));
        s = next;
    }
    flush();
}
