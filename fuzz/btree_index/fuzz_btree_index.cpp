// Fuzz target: the input is an index file. Byte 0 chooses the key length
// (1 + b % 12) and the duplicate rule (bit 4); the rest is the file, served
// from memory through the platform's file seam. A corrupt index may end the
// program through the record I/O fatal path; here that path is caught at the
// exit handlers and the next input starts from a fresh cache.
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "store/btree.h"
#include "store/btree_check.h"
#include "store/record_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int MEM_FD = 900;
constexpr size_t MAX_FILE = 1 << 20; // writes past this fail as a full disk would

std::vector<uint8_t> file;
int64_t position = 0;

int mem_open(const char*, int, int) { return MEM_FD; }
long mem_read(int fd, void* buf, size_t n) {
    if (fd != MEM_FD) return -1;
    if (position >= int64_t(file.size())) return 0;
    const size_t got = std::min(n, file.size() - size_t(position));
    std::memcpy(buf, file.data() + position, got);
    position += int64_t(got);
    return long(got);
}
long mem_write(int fd, const void* buf, size_t n) {
    if (fd != MEM_FD || size_t(position) + n > MAX_FILE) return -1;
    if (size_t(position) + n > file.size()) file.resize(size_t(position) + n);
    std::memcpy(file.data() + position, buf, n);
    position += int64_t(n);
    return long(n);
}
long mem_read_at(int fd, void* buf, size_t n, int64_t offset) {
    if (fd != MEM_FD || offset < 0) return -1;
    if (offset >= int64_t(file.size())) return 0;
    const size_t got = std::min(n, file.size() - size_t(offset));
    std::memcpy(buf, file.data() + offset, got);
    return long(got);
}
int64_t mem_seek(int fd, int64_t offset, int whence) {
    if (fd != MEM_FD) return -1;
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? position : int64_t(file.size());
    if (base + offset < 0) return -1;
    return position = base + offset;
}
int mem_close(int fd) { return fd == MEM_FD ? 0 : -1; }
int mem_sync(int fd) { return fd == MEM_FD ? 0 : -1; }
int mem_rename(const char*, const char*) { return -1; }
int mem_open_at(int, const char*, int, int) { return MEM_FD; }
int mem_rename_at(int, const char*, const char*) { return -1; }

struct FatalEnd {};
void throw_fatal_end() { throw FatalEnd{}; }

void exercise(int k, int dup, const uint8_t* probe) {
    IndexFile ix;
    open_index(ix, "fuzz.ndx", k, dup);
    if (!op_ok) return;
    uint8_t key[MAX_KEY_LEN];
    int32_t d = 0;
    // A corrupt tree may share subtrees; bound the walks, not the station.
    for (int i = 0; i < 2000 && next_key(ix, d, key); ++i) {}
    for (int i = 0; i < 2000 && prev_key(ix, d, key); ++i) {}
    std::memcpy(key, probe, size_t(k));
    find_key(ix, d, key);
    std::memcpy(key, probe, size_t(k));
    find_prefix(ix, d, key, 1 + probe[0] % k);
    std::memcpy(key, probe, size_t(k));
    locate_key(ix, d, key);
    prev_key(ix, d, key);
    next_key(ix, d, key);
    for (int i = 0; i < 3; ++i) {
        key[0] = uint8_t(probe[1] + i * 77);
        insert_key(ix, 1000 + i, key);
    }
    close_index(ix);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 + MAX_KEY_LEN) return 0;
    const int k = 1 + data[0] % MAX_KEY_LEN;
    const int dup = (data[0] >> 4) & 1;
    uint8_t probe[MAX_KEY_LEN];
    std::memcpy(probe, data + 1, sizeof probe);
    const std::vector<uint8_t> input(data + 1, data + size);

    headless::install();
    headless::push_key(13);
    platform::clear_exit_handlers();
    platform::at_exit(throw_fatal_end);
    platform::file_ops() = {mem_open,    mem_read, mem_write,  mem_seek,    mem_close,
                            mem_read_at, mem_sync, mem_rename, mem_open_at, mem_rename_at};
    done_index();
    init_index();

    file = input;
    position = 0;
    try {
        exercise(k, dup, probe);
    } catch (const FatalEnd&) {
    }
    file = input;
    position = 0;
    check_index_file("fuzz.ndx", k, dup);
    file = input;
    position = 0;
    index_fault("fuzz.ndx", k, dup);
    done_index();
    platform::reset_file_ops();
    // Nothing of this input may run when the program ends.
    platform::clear_exit_handlers();
    return 0;
}
