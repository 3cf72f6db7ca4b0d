// Reading a document's packed record through the address table, and
// unpacking it into the fixed-layout document buffer, never reading past
// the record or writing past the buffer.
#include "archive/packed_record.h"

#include "archive/scramble.h"
#include "platform/bytes.h"
#include "platform/platform.h"

#include <bit>
#include <cassert>
#include <chrono>
#include <cstring>
#include <vector>
#include <sys/types.h>

namespace {

const FieldDescriptor* find_descriptor(const PackContext& c, uint8_t field, uint8_t subfield,
                                       uint8_t occurrence) {
    for (int i = 0; i < c.descriptor_count; ++i) {
        const FieldDescriptor& d = c.descriptors[i];
        if (d.field == field && d.subfield == subfield && d.max_occurrences > occurrence) return &d;
    }
    return nullptr;
}

void format_error(PackContext& c) {
    c.format_error = true;
    if (c.quiet) return;
    platform::console_write(1, "\033[1;1HIEDF\a\a");
    platform::read_keystroke();
}

bool text_byte(uint8_t b) { return b > 10 || b == 0; }
bool value_byte(uint8_t b) { return b > 10; }

} // namespace

int32_t unpack_record(PackContext& c) {
    const uint8_t* p = c.packed;
    const int32_t end = c.packed_capacity;
    int32_t pos = PACKED_HEADER_BYTES;
    c.format_error = false;
    for (;;) {
        if (pos >= end) {
            format_error(c);
            break;
        }
        uint8_t b = p[pos];
        if (b == PACK_END) {
            ++pos;
            break;
        }
        if (b != PACK_FIELD || pos + 1 >= end) {
            format_error(c);
            break;
        }
        auto field = static_cast<uint8_t>(p[pos + 1] - PACK_BIAS);
        pos += 2;
        uint8_t subfield = 0, occurrence = 0;
        if (pos + 1 < end && p[pos] == PACK_SUBFIELD) {
            subfield = static_cast<uint8_t>(p[pos + 1] - PACK_BIAS);
            pos += 2;
        }
        if (pos + 1 < end && p[pos] == PACK_OCCURRENCE) {
            occurrence = static_cast<uint8_t>(p[pos + 1] - PACK_BIAS);
            pos += 2;
        }

        const FieldDescriptor* d = find_descriptor(c, field, subfield, occurrence);
        const int32_t target = d ? occurrence_offset(*d, occurrence) : -1;
        const int32_t length = d ? d->length : 0;
        // A place outside the document buffer is treated like a field the
        // form does not describe.
        if (target < 0) {
            while (pos < end && value_byte(p[pos])) ++pos;
            continue;
        }
        // Invariant: the value's place lies inside the document buffer.
        assert(target >= 0 && target + length <= DOCUMENT_BYTES);
        uint8_t* out = c.document + target;
        std::memset(out, ' ', static_cast<size_t>(length));
        int32_t start = pos;
        if (left_aligned_type(d->type)) {
            while (pos < end && pos - start < length && text_byte(p[pos])) ++pos;
            std::memcpy(out, p + start, static_cast<size_t>(pos - start));
        } else {
            while (pos < end && pos - start < length && value_byte(p[pos])) ++pos;
            std::memcpy(out + length - (pos - start), p + start, static_cast<size_t>(pos - start));
        }
        // Invariant: nothing was read past the record.
        assert(pos <= end);
    }
    return pos;
}

int32_t packed_length_field(const uint8_t* header) {
    int32_t n = 0;
    for (int i = 7; i < 12; ++i) {
        if (header[i] < '0' || header[i] > '9') return -1;
        n = n * 10 + (header[i] - '0');
    }
    return n;
}

namespace {

// One whole read of the table's length entries into bytes.
bool read_table_once(int fd, uint8_t* bytes, size_t want) {
    size_t got = 0;
    if (platform::file_seek(fd, 0, SEEK_SET) != 0) return false;
    while (got < want) {
        const long r = platform::file_read(fd, bytes + got, want - got);
        if (r <= 0) return false;
        got += size_t(r);
    }
    return true;
}

// A table written to in the last moments may have been read while a write
// was under way. Its writer puts each batch of addresses in one write, so a
// read that two reads in a row agree on holds whole batches only.
constexpr int64_t RECENT_NS = int64_t(2) * 1000000000;
constexpr int MOST_READS = 50;

} // namespace

bool read_address_table(const std::string& path, AddressTable& out) {
    out = AddressTable{};
    const int fd = platform::file_open(path, platform::OPEN_READ);
    if (fd < 0) return false;
    const int64_t length = platform::file_length(fd);
    bool ok = length >= 0 && length / 4 <= INT32_MAX;
    if (ok) {
        const int32_t count = int32_t(length / 4);
        // Read over as it comes: no pass to clear it first. Exactly count
        // entries (a table of none still gives a pointer, so that it is a
        // table that names no document): a read past the end is caught by
        // the sanitizers, not taken from an entry no file gave.
        std::unique_ptr<int32_t[]> entries(new int32_t[size_t(count)]);
        auto* bytes = reinterpret_cast<uint8_t*>(entries.get());
        const size_t want = size_t(count) * 4;
        ok = read_table_once(fd, bytes, want);
        const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
        if (ok && want > 0 && now - platform::file_identity(fd).modified_ns < RECENT_NS) {
            std::vector<uint8_t> again(want);
            for (int n = 0; ok && n < MOST_READS; ++n) {
                ok = read_table_once(fd, again.data(), want);
                if (!ok || std::memcmp(again.data(), bytes, want) == 0) break;
                std::memcpy(bytes, again.data(), want);
            }
        }
        // As the file stores them, whatever the host's byte order.
        if constexpr (std::endian::native != std::endian::little)
            for (int32_t i = 0; ok && i < count; ++i)
                entries[size_t(i)] = get_le32(bytes + 4 * size_t(i));
        if (ok) {
            out.entries = std::move(entries);
            out.count = count;
        }
    }
    platform::file_close(fd);
    return ok;
}

int32_t read_address(int rba, int32_t doc_no) {
    if (doc_no < 0) return -1;
    int64_t at = int64_t{doc_no} * 4;
    uint8_t entry[4];
    if (platform::file_seek(rba, at, SEEK_SET) != at || platform::file_read(rba, entry, 4) != 4)
        return -1;
    return get_le32(entry);
}

int32_t read_record_at(std::FILE* data, int32_t address, uint8_t* packed, int32_t capacity) {
    if (address < 0 || capacity < PACKED_MIN_BYTES) return 0;
    if (fseeko(data, 0, SEEK_END) != 0) return 0;
    off_t file_length = ftello(data);
    if (file_length < 0 || address + off_t{PACKED_HEADER_BYTES} > file_length) return 0;
    if (fseeko(data, address, SEEK_SET) != 0 || std::fread(packed, 1, PACKED_HEADER_BYTES, data) !=
                                                    static_cast<size_t>(PACKED_HEADER_BYTES))
        return 0;
    descramble_block(packed, PACKED_HEADER_BYTES);
    int32_t length = packed_length_field(packed);
    if (length < PACKED_MIN_BYTES || length > capacity || address + off_t{length} > file_length)
        return 0;
    assert(length <= capacity);
    if (fseeko(data, address, SEEK_SET) != 0 ||
        std::fread(packed, 1, static_cast<size_t>(length), data) != static_cast<size_t>(length))
        return 0;
    descramble_block(packed, static_cast<size_t>(length));
    return length;
}

int32_t read_packed_record(int rba, std::FILE* data, uint8_t* packed, uint8_t* document,
                           int32_t doc_no, int32_t capacity) {
    std::memset(document, ' ', DOCUMENT_BYTES);
    int32_t address = read_address(rba, doc_no);
    if (address == -1) return 0;
    return read_record_at(data, address, packed, capacity);
}
