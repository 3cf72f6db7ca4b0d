// The block source: opening and mapping the document data file, reading
// it where it is not mapped, and the cut of a window.
#include "search/scan/blocks.h"

#include "archive/scramble.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const uint8_t* last_of(const uint8_t* from, int32_t n, uint8_t value) {
    if (n <= 0) return nullptr;
    return static_cast<const uint8_t*>(memrchr(from, value, size_t(n)));
}

FileIdentity identity_of(const struct stat& st) {
    FileIdentity id;
    id.device = uint64_t(st.st_dev);
    id.inode = uint64_t(st.st_ino);
    id.size = int64_t(st.st_size);
    id.modified_ns = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return id;
}

bool same(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified_ns == b.modified_ns;
}

} // namespace

bool open_data_file(DataFile& f, const std::string& path, BlockSource source) {
    f = DataFile{};
    f.marks = stored_marks(DOCUMENT_XOR);
    f.path = path;
    f.fd = platform::file_open(path, platform::OPEN_READ);
    if (f.fd < 0) return false;
    f.length = platform::file_length(f.fd);
    if (f.length < 0) f.length = 0;
    struct stat st;
    if (::fstat(f.fd, &st) == 0) f.identity = identity_of(st);
    if (source == BlockSource::mapped && f.length > 0) {
        void* m = ::mmap(nullptr, size_t(f.length), PROT_READ, MAP_PRIVATE, f.fd, 0);
        if (m != MAP_FAILED) {
            f.map = static_cast<const uint8_t*>(m);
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

int64_t read_range(const DataFile& f, int64_t pos, uint8_t* buf, int64_t n) {
    int64_t got = 0;
    while (got < n) {
        const long r = platform::file_read_at(f.fd, buf + got, size_t(n - got), pos + got);
        if (r <= 0) break;
        got += r;
    }
    return got;
}

bool data_file_unchanged(const DataFile& f) {
    struct stat open_now, path_now;
    if (f.fd < 0 || f.identity.size < 0 || ::fstat(f.fd, &open_now) != 0 ||
        ::stat(platform::resolve_path(f.path).c_str(), &path_now) != 0)
        return false;
    // The archive's writer only appends: a file grown past the length the
    // scan took (and the address table it read) still holds every byte the
    // scan read as it was, and the answer is that of the archive as it
    // stood when the search began. Anything else is another state.
    auto still = [&](const FileIdentity& now) {
        if (now.device != f.identity.device || now.inode != f.identity.inode) return false;
        if (now.size > f.identity.size) return true;
        return same(now, f.identity);
    };
    return f.identity.size == f.length && still(identity_of(open_now)) &&
           still(identity_of(path_now));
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
