// Little-endian integers in byte arrays: every file format of the station
// keeps its numbers this way, and no byte pointer is ever read as an
// integer pointer.
#pragma once

#include <cstdint>

inline uint16_t get_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t get_u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void put_u16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put_u32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline int16_t get_le16(const uint8_t* p) { return static_cast<int16_t>(get_u16(p)); }
inline int32_t get_le32(const uint8_t* p) { return static_cast<int32_t>(get_u32(p)); }
inline void put_le16(uint8_t* p, int16_t v) { put_u16(p, static_cast<uint16_t>(v)); }
inline void put_le32(uint8_t* p, int32_t v) { put_u32(p, static_cast<uint32_t>(v)); }
