// Combining two answer lists, each in non-decreasing document order, into
// one, keeping the (form, field, subfield) detail of every entry.
//
// An entry is an AnswerEntry of 9 bytes (search/query_row.h): packed form code,
// field, subfield, signed 32-bit little-endian document number, a zero
// byte. Its key is its first four bytes.
#pragma once

#include "platform/bytes.h"
#include "search/query_row.h"

#include <cstdint>
#include <cstring>
#include <vector>

inline int32_t answer_doc(const uint8_t* entry) { return get_le32(entry + 4); }
inline void set_answer_doc(uint8_t* entry, int32_t doc) { put_le32(entry + 4, doc); }
inline bool same_answer_key(const uint8_t* x, const uint8_t* y) {
    return std::memcmp(x, y, 4) == 0;
}

// The walks themselves. Pre: out has room for na + nb entries and overlaps
// neither input. Return the number of entries written.
//
// or: every entry of both lists in document order, except that an entry of
// b meeting an entry of a with the same document and key is dropped.
int or_merge_walk(const uint8_t* a, int na, const uint8_t* b, int nb, uint8_t* out);
// and: a document found in only one list is dropped; for a document in
// both, all its entries from both lists are kept, except that where the two
// lists meet pairwise with the same key only b's entry is kept.
int and_merge_walk(const uint8_t* a, int na, const uint8_t* b, int nb, uint8_t* out);

// The merges of the search: each row's list is whole, so the running
// result grows with the rows of the query. a and b hold whole entries;
// the result is a new list.
std::vector<uint8_t> and_merge(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);
std::vector<uint8_t> or_merge(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);
