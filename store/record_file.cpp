// Record files: header, free list, record I/O by number.
#include "store/record_file.h"

#include "platform/platform.h"

#include <fcntl.h>

#include <cassert>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Read by name after each operation, as the callers' interface has it
// (record_file.h).
bool op_ok = false;

namespace {

// The shared record buffer; lives for the whole run, one for every caller.
uint8_t shared_buffer[SHARED_BUFFER_BYTES];

// Set by init_index once the node cache exists; cleared by done_index: the
// cache is the run's (btree_cache.cpp).
bool initialised = false;

// record_fatal's exit status; set once by a tool at start, for its run.
int fatal_status = 7;
// Set by the program once a failed read no longer needs to end it; whole
// run.
ReadFailureHandler read_failure_handler = nullptr;

void store_name(RecordFile& f, const char* path) {
    std::snprintf(f.name, sizeof f.name, "%s", path);
}

void require_initialised() {
    if (initialised) return;
    platform::read_keystroke();
    platform::console_printf(2, "\nBTREE : Not Initialized. (init_index).");
    platform::exit_program(255);
}

void header_to_bytes(const RecordFile& f, uint8_t* p) {
    put_le32(p + 0, f.free_head);
    put_le32(p + 4, f.free_count);
    put_le32(p + 8, f.root);
    put_le32(p + 12, f.saved_count);
}

void header_from_bytes(RecordFile& f, const uint8_t* p) {
    f.free_head = get_le32(p + 0);
    f.free_count = get_le32(p + 4);
    f.root = get_le32(p + 8);
    f.saved_count = get_le32(p + 12);
}

bool usable_length(int rec_len) { return rec_len >= HEADER_BYTES && rec_len <= SHARED_BUFFER_BYTES; }

// A read that failed: the handler's when there is one, else the fatal
// end. seek: the file could not be positioned at the record.
[[noreturn]] void read_failed(const RecordFile& f, int32_t rec, bool seek) {
    char text[256];
    std::snprintf(text, sizeof text, "\n error on %s file %s rec %d in get_rec",
                  seek ? "seek" : "reading", f.name, rec);
    if (read_failure_handler != nullptr) read_failure_handler(text);
    record_fatal("%s", text);
}

[[noreturn]] void seek_fatal(const RecordFile& f, int32_t rec, const char* op) {
    if (std::strcmp(op, "get_rec") == 0) read_failed(f, rec, true);
    record_fatal("\n error on seek file %s rec %d in %s", f.name, rec, op);
}

// The byte offset of record rec; fatal with the caller's wording when the
// file cannot be positioned there. Offsets are signed 32-bit: anything
// outside is a failed seek.
int64_t record_position(const RecordFile& f, int32_t rec, const char* op) {
    const int64_t pos = static_cast<int64_t>(rec) * f.rec_len;
    if (pos < 0 || pos > INT32_MAX || f.handle < 0) seek_fatal(f, rec, op);
    return pos;
}

// Seeks to record rec; fatal with the caller's wording when that fails.
void seek_record(RecordFile& f, int32_t rec, const char* op) {
    const int64_t pos = record_position(f, rec, op);
    if (platform::file_seek(f.handle, pos, SEEK_SET) != pos) seek_fatal(f, rec, op);
}

// A positioned read whose offset cannot be reached is a seek that failed,
// and says so in its message.
bool unreachable_offset(int err) { return err == ESPIPE || err == EINVAL || err == EOVERFLOW; }

// Reads n bytes at pos, looping over partial transfers; returns the count
// read, or -1 when the first transfer fails.
int64_t read_all_at(int fd, uint8_t* buf, int64_t n, int64_t pos) {
    int64_t done = 0;
    while (done < n) {
        const long got =
            platform::file_read_at(fd, buf + done, static_cast<size_t>(n - done), pos + done);
        if (got < 0 && done == 0) return -1;
        if (got <= 0) break;
        done += got;
    }
    return done;
}
// Moves n bytes at the file position, looping over partial transfers;
// returns the count moved.
int64_t write_all(int fd, const uint8_t* buf, int64_t n) {
    int64_t done = 0;
    while (done < n) {
        const long put = platform::file_write(fd, buf + done, static_cast<size_t>(n - done));
        if (put <= 0) break;
        done += put;
    }
    return done;
}

// Both creations: the new file's header written as record 0.
void start_created(RecordFile& f, int fd, const char* path, int rec_len) {
    f.handle = fd;
    f.rec_len = static_cast<uint16_t>(rec_len);
    store_name(f, path);
    f.read_only = false;
    f.free_head = -1;
    f.free_count = 0;
    f.root = 0;
    f.saved_count = 0;
    std::memset(f.header_record, 0, sizeof f.header_record);
    header_to_bytes(f, f.header_record);
    std::memcpy(shared_buffer, f.header_record, static_cast<size_t>(rec_len));
    put_rec(f, 0, shared_buffer);
    f.next_rec = 1;
    f.opened_count = 0;
    op_ok = true;
}

} // namespace

uint8_t* shared_record_buffer() { return shared_buffer; }
bool store_initialised() { return initialised; }
void set_store_initialised(bool on) { initialised = on; }

void record_fatal(const char* format, ...) {
    char text[256];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    platform::console_printf(2, "%s", text);
    platform::read_keystroke();
    platform::exit_program(fatal_status);
}

void set_record_fatal_status(int status) { fatal_status = status; }
void set_read_failure_handler(ReadFailureHandler handler) { read_failure_handler = handler; }

void create_file(RecordFile& f, const char* path, int rec_len) {
    require_initialised();
    op_ok = false;
    if (!usable_length(rec_len)) return;
    const int fd = platform::file_create(path);
    if (fd < 0) return;
    start_created(f, fd, path, rec_len);
}

void create_new_file(RecordFile& f, const char* path, int rec_len) {
    require_initialised();
    op_ok = false;
    if (!usable_length(rec_len)) {
        errno = EINVAL;
        return;
    }
    const int fd = platform::file_create_new(path, 0666);
    if (fd < 0) return;
    start_created(f, fd, path, rec_len);
}

void create_file_on(RecordFile& f, int fd, const char* name, int rec_len) {
    require_initialised();
    op_ok = false;
    if (!usable_length(rec_len) || fd < 0) {
        errno = EINVAL;
        return;
    }
    start_created(f, fd, name, rec_len);
}

void open_file(RecordFile& f, const char* path, int rec_len) {
    require_initialised();
    op_ok = false;
    if (!usable_length(rec_len)) return;
    bool read_only = false;
    // Never written through a link: a file reached by one is only read.
    int fd = platform::file_ops().open(platform::resolve_path(path).c_str(),
                                       O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0 && platform::file_exists(path)) {
        // Archives on read-only media are still readable.
        fd = platform::file_open(path, platform::OPEN_READ);
        read_only = true;
    }
    if (fd < 0) return;
    f.handle = fd;
    f.rec_len = static_cast<uint16_t>(rec_len);
    f.read_only = read_only;
    store_name(f, path);
    get_rec(f, 0, shared_buffer);
    std::memset(f.header_record, 0, sizeof f.header_record);
    std::memcpy(f.header_record, shared_buffer, static_cast<size_t>(rec_len));
    header_from_bytes(f, shared_buffer);
    f.next_rec = file_rec_count(f);
    f.opened_count = f.next_rec;
    op_ok = true;
}

void write_header(RecordFile& f) {
    if (f.read_only || f.handle < 0) return;
    uint8_t now[HEADER_BYTES];
    header_to_bytes(f, now);
    if (std::memcmp(now, f.header_record, HEADER_BYTES) == 0) return;
    std::memcpy(f.header_record, now, HEADER_BYTES);
    std::memcpy(shared_buffer, f.header_record, f.rec_len);
    put_rec(f, 0, shared_buffer);
}

void close_file(RecordFile& f) {
    if (f.handle < 0) return;
    if (f.next_rec != f.opened_count) f.saved_count = f.next_rec;
    write_header(f);
    const int fd = f.handle;
    f.handle = -1;
    if (platform::file_close(fd) != 0) record_fatal("\n error on close %s in close_file", f.name);
}

void get_rec(RecordFile& f, int32_t rec, void* buf) {
    assert(f.rec_len <= SHARED_BUFFER_BYTES);
    // One call per record: the node cache's misses are the look-ups' cost.
    const int64_t pos = record_position(f, rec, "get_rec");
    const long got = platform::file_read_at(f.handle, buf, f.rec_len, pos);
    if (got < 0 && unreachable_offset(errno)) seek_fatal(f, rec, "get_rec");
    if (got != static_cast<long>(f.rec_len)) read_failed(f, rec, false);
}

void put_rec(RecordFile& f, int32_t rec, const void* buf) {
    assert(f.rec_len <= SHARED_BUFFER_BYTES);
    seek_record(f, rec, "put_rec");
    if (platform::file_write(f.handle, buf, f.rec_len) != static_cast<long>(f.rec_len))
        record_fatal("\n error on reading file %s rec %d in put_rec", f.name, rec);
}

void get_recs(RecordFile& f, int32_t first, int32_t count, void* buf) {
    assert(count >= 0);
    const int64_t pos = record_position(f, first, "get_rec");
    const int64_t n = static_cast<int64_t>(count) * f.rec_len;
    const int64_t got = read_all_at(f.handle, static_cast<uint8_t*>(buf), n, pos);
    if (got < 0 && unreachable_offset(errno)) seek_fatal(f, first, "get_rec");
    if (got != n) read_failed(f, first, false);
}

void put_recs(RecordFile& f, int32_t first, int32_t count, const void* buf) {
    assert(count >= 0);
    seek_record(f, first, "put_rec");
    const int64_t n = static_cast<int64_t>(count) * f.rec_len;
    if (write_all(f.handle, static_cast<const uint8_t*>(buf), n) != n)
        record_fatal("\n error on reading file %s rec %d in put_rec", f.name, first);
}

int32_t new_rec(RecordFile& f) {
    // Record 0 is the header and is never free, so a head below 1 means an
    // empty list whatever another program left there; the count bounds how
    // far a list that loops is followed.
    if (f.free_head >= 1 && f.free_count > 0) {
        const int32_t rec = f.free_head;
        get_rec(f, rec, shared_buffer);
        f.free_head = get_le32(shared_buffer);
        f.free_count -= 1;
        return rec;
    }
    return f.next_rec++;
}

int32_t rec_count(const RecordFile& f) { return f.next_rec; }

int32_t file_rec_count(RecordFile& f) {
    if (f.handle < 0 || f.rec_len == 0) return 0;
    const int64_t len = platform::file_length(f.handle);
    if (len <= 0) return 0;
    const int64_t n = len / f.rec_len;
    return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}
