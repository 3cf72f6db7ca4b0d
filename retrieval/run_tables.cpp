#include "retrieval/run_tables.h"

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
    return uint32_t(e[0]) | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16 | uint32_t(e[3]) << 24;
}

int16_t pos_count(int query) {
    const uint8_t* e = pos_entry(query);
    if (e == nullptr) return 0;
    return int16_t(uint16_t(e[4]) | uint16_t(e[5]) << 8);
}

void set_pos(int query, uint32_t offset, int16_t count) {
    uint8_t* e = pos_entry(query);
    if (e == nullptr) return;
    for (int i = 0; i < 4; ++i) e[i] = uint8_t(offset >> (8 * i));
    e[4] = uint8_t(uint16_t(count));
    e[5] = uint8_t(uint16_t(count) >> 8);
}
