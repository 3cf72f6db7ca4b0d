#include "retrieval/run_tables.h"

#include "platform/bytes.h"

#include <cstring>

// Allocated at start-up, freed at exit clean-up.
uint8_t* WrkAry = nullptr;
uint8_t* PosAry = nullptr;
// Created at start-up, closed at shutdown.
std::FILE* answer_file = nullptr;
int16_t next_query_number = 1;
QueryFormState query_form;

namespace {
uint8_t* pos_entry(int query) {
    if (PosAry == nullptr || query < 1 || query > MAX_QUERIES) return nullptr;
    return PosAry + (query - 1) * POS_ENTRY_BYTES;
}
} // namespace

uint32_t pos_offset(int query) {
    const uint8_t* e = pos_entry(query);
    if (e == nullptr) return 0;
    return get_u32(e);
}

int16_t pos_count(int query) {
    const uint8_t* e = pos_entry(query);
    if (e == nullptr) return 0;
    return get_le16(e + 4);
}

void set_pos(int query, uint32_t offset, int16_t count) {
    uint8_t* e = pos_entry(query);
    if (e == nullptr) return;
    put_u32(e, offset);
    put_le16(e + 4, count);
}
