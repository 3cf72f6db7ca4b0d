// The block source: opening and mapping the document data file, reading
// windows where it is not mapped, the cut of a window, and the pages of
// the mapping brought in ahead and given back behind.
#include "search/scan/blocks.h"

#include "archive/scramble.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

const uint8_t* last_of(const uint8_t* from, int32_t n, uint8_t value) {
    if (n <= 0) return nullptr;
    return static_cast<const uint8_t*>(memrchr(from, value, size_t(n)));
}

int64_t page_bytes() {
    static const int64_t page = [] {
        const long p = sysconf(_SC_PAGESIZE);
        return p > 0 ? int64_t(p) : int64_t(4096);
    }();
    return page;
}

} // namespace

bool open_data_file(DataFile& f, const std::string& path, BlockSource source) {
    f = DataFile{};
    f.marks = stored_marks(DOCUMENT_XOR);
    f.fd = platform::file_open(path, platform::OPEN_READ);
    if (f.fd < 0) return false;
    f.length = platform::file_length(f.fd);
    if (f.length < 0) f.length = 0;
    if (source == BlockSource::mapped && f.length > 0) {
        void* m = ::mmap(nullptr, size_t(f.length), PROT_READ, MAP_PRIVATE, f.fd, 0);
        if (m != MAP_FAILED) {
            f.map = static_cast<const uint8_t*>(m);
            // Pages are brought in ahead of the readers and given back behind
            // them; the kernel's own read-ahead follows the same order.
            ::madvise(m, size_t(f.length), MADV_SEQUENTIAL);
        }
    }
    if (f.map == nullptr) posix_fadvise(f.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
}

void close_data_file(DataFile& f) {
    if (f.map != nullptr) ::munmap(const_cast<uint8_t*>(f.map), size_t(f.length));
    if (f.fd >= 0) platform::file_close(f.fd);
    f = DataFile{};
}

bool read_data(const DataFile& f, int64_t pos, uint8_t* buf, int32_t n) {
    // Through the platform's file calls (and their fault-injection seam);
    // only the scan's calling thread reads, so seek and read stay paired.
    if (platform::file_seek(f.fd, pos, SEEK_SET) != pos) return false;
    int32_t got = 0;
    while (got < n) {
        const long r = platform::file_read(f.fd, buf + got, size_t(n - got));
        if (r <= 0) return false;
        got += int32_t(r);
    }
    return true;
}

int32_t window_at(const DataFile& f, int64_t start) {
    const int64_t left = f.length - start;
    return left <= 0 ? 0 : left < BLOCK_BYTES ? int32_t(left) : BLOCK_BYTES;
}

bool cut_window(const uint8_t* window, int32_t n, const StoredMarks& marks, int32_t& len) {
    len = n;
    if (n < BLOCK_BYTES) return true;
    // The cut falls exactly on the last record start (or, in a stretch
    // longer than a block, on the last 08h mark): the next block begins
    // with that byte. A mark at the very first byte gives no progress.
    const uint8_t* cut = last_of(window + 1, n - 1, marks.record_start);
    if (cut == nullptr) cut = last_of(window + 1, n - 1, marks.block_mark);
    if (cut == nullptr) return false;
    len = int32_t(cut - window);
    return true;
}

void touch_range(const DataFile& f, int64_t from, int64_t to) {
    if (f.map == nullptr) return;
    if (to > f.length) to = f.length;
    const int64_t page = page_bytes();
    volatile uint8_t sink = 0;
    for (int64_t at = from; at < to; at += page)
        sink = sink + f.map[at];
}

void release_range(const DataFile& f, int64_t from, int64_t to) {
    if (f.map == nullptr) return;
    const int64_t page = page_bytes();
    from = (from + page - 1) / page * page;
    to = to / page * page;
    if (to > from) ::madvise(const_cast<uint8_t*>(f.map) + from, size_t(to - from), MADV_DONTNEED);
}
