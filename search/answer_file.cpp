// The answer work file and PosAry.
#include "search/answer_file.h"

#include "platform/bytes.h"

#include <cstdint>

namespace {
uint8_t* pos_entry(const AnswerSets& sets, int query) {
    if (sets.positions == nullptr || query < 1 || query > MAX_QUERIES) return nullptr;
    return sets.positions + (query - 1) * POS_ENTRY_BYTES;
}
} // namespace

uint32_t pos_offset(const AnswerSets& sets, int query) {
    const uint8_t* e = pos_entry(sets, query);
    if (e == nullptr) return 0;
    return get_u32(e);
}

int32_t pos_count(const AnswerSets& sets, int query) {
    const uint8_t* e = pos_entry(sets, query);
    if (e == nullptr) return 0;
    return get_le32(e + 4);
}

void set_pos(const AnswerSets& sets, int query, uint32_t offset, int32_t count) {
    uint8_t* e = pos_entry(sets, query);
    if (e == nullptr) return;
    put_u32(e, offset);
    put_le32(e + 4, count);
}

bool save_answer_set(const AnswerSets& sets, int query, const uint8_t* answers, int32_t count) {
    std::FILE* f = sets.file;
    if (f == nullptr || pos_entry(sets, query) == nullptr || count <= 0) return false;
    if (std::fseek(f, 0, SEEK_END) != 0) return false;
    const long offset = std::ftell(f);
    // The offsets are 32-bit: a set that would end past them is not stored.
    if (offset < 0 || uint64_t(offset) + uint64_t(count) * ANSWER_ENTRY_BYTES > UINT32_MAX)
        return false;
    if (std::fwrite(answers, ANSWER_ENTRY_BYTES, size_t(count), f) != size_t(count)) return false;
    if (std::fflush(f) != 0) return false;
    set_pos(sets, query, uint32_t(offset), count);
    return true;
}

int32_t read_answer_set(const AnswerSets& sets, int query, uint8_t* out, int32_t room) {
    if (sets.file == nullptr || pos_entry(sets, query) == nullptr) return 0;
    int32_t count = pos_count(sets, query);
    if (count <= 0 || room <= 0) return 0;
    if (count > room) count = room;
    if (std::fseek(sets.file, long(pos_offset(sets, query)), SEEK_SET) != 0) return 0;
    return int32_t(std::fread(out, ANSWER_ENTRY_BYTES, size_t(count), sets.file));
}
