// Small shared services: national-digit numbers, blank trimming, the
// free-handle probe and table-entry reads.
#include "common/services.h"

#include "charset/blank.h"
#include "platform/bytes.h"
#include "platform/platform.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>

void format_number(uint8_t* field, int32_t value, int width, char flag) {
    if (width <= 0) return;
    std::memset(field, ' ', static_cast<size_t>(width));
    char text[16];
    int len = std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    if (flag == '1')
        for (int i = 0; i < len; ++i) text[i] = static_cast<char>(text[i] + 80);
    len = std::min(len, width); // more digits than room: the leading ones stay
    assert(len >= 0 && len <= width);
    std::memcpy(field + width - len, text, static_cast<size_t>(len));
}

int32_t parse_number(const uint8_t* field, int width, char flag) {
    width = std::clamp(width, 0, 19);
    char scratch[20];
    std::memset(scratch, ' ', sizeof scratch);
    scratch[width] = '\0';
    if (flag == '1') {
        for (int i = width - 1; i >= 0; --i)
            if (field[i] >= 'P') scratch[i] = static_cast<char>(field[i] - 80);
    } else {
        std::memcpy(scratch, field, static_cast<size_t>(width));
    }
    const char* p = scratch;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    uint64_t v = 0; // wraps like the 32-bit conversion it stands for
    while (*p >= '0' && *p <= '9') v = v * 10 + static_cast<uint64_t>(*p++ - '0');
    if (negative) v = 0 - v;
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

int skip_blanks(const uint8_t* field, int width) {
    int count = std::max(width, 0);
    while (count > 0 && is_blank(field[width - count])) --count;
    return count;
}

int trim_length(const uint8_t* field, int width) {
    int count = std::max(width, 0);
    while (count > 0 && is_blank(field[count - 1])) --count;
    return count;
}

int free_handle() { return platform::lowest_free_handle(); }

int32_t read_entry(int handle, int32_t index) {
    if (index < 0) return -1;
    if (platform::file_seek(handle, int64_t{index} * 4, SEEK_SET) < 0) return -1;
    uint8_t b[4];
    if (platform::file_read(handle, b, sizeof b) != 4) return -1;
    return get_le32(b);
}
