// The answer work file "$$$Ansrs" and PosAry: every searched query's
// answer set, appended to the file, and per query number its offset and
// count. The run owns them (screens/run_state.h) for its whole length;
// they are the only link between a search and the later statistics,
// summaries and reference rows. Every function here works on the sets it
// is given.
//
// PosAry entry, 8 bytes: unsigned 32-bit byte offset into the answer work
// file, signed 32-bit entry count (0: not searched). The count is wider
// than one answer array: each row of a query keeps a list of its own, so
// a combination may hold more entries than any one row.
#pragma once

#include "search/query_row.h"

#include <cstdint>
#include <cstdio>

constexpr int POS_ENTRY_BYTES = 8;

// The answer sets of a run as the engine is given them: the work file and
// its PosAry (MAX_QUERIES entries). Either may be null: then no query has
// stored answers and nothing can be stored.
struct AnswerSets {
    std::FILE* file = nullptr;    // "$$$Ansrs"
    uint8_t* positions = nullptr; // PosAry: entry q - 1 for query q (pos_*)
};

// PosAry access by query number (1-70); out of range reads as empty.
uint32_t pos_offset(const AnswerSets& sets, int query);
int32_t pos_count(const AnswerSets& sets, int query);
void set_pos(const AnswerSets& sets, int query, uint32_t offset, int32_t count);

// Appends count entries to the answer work file and records their offset
// and count under the query number; false (nothing recorded) when the
// entries could not be written.
bool save_answer_set(const AnswerSets& sets, int query, const uint8_t* answers, int32_t count);

// Reads the query's stored answers into out, at most room of them; the
// number read (0 for a query that is unknown, not searched or unreadable).
int32_t read_answer_set(const AnswerSets& sets, int query, uint8_t* out, int32_t room);
