// File identity (device, inode, length) and the whole-file write lock: what
// a reader uses to notice a file replaced or grown, and what keeps an
// archive to one writer at a time.
#include "platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace platform {

namespace {

FileIdentity identity_of(const struct stat& st) {
    FileIdentity id;
    id.exists = true;
    id.device = static_cast<uint64_t>(st.st_dev);
    id.inode = static_cast<uint64_t>(st.st_ino);
    id.size = static_cast<int64_t>(st.st_size);
    id.modified_ns = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return id;
}

struct flock whole_file(short type) {
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = 0;
    l.l_len = 0; // to the end, however far the file grows
    return l;
}

} // namespace

FileIdentity file_identity(std::string_view dos_path) {
    struct stat st;
    if (::stat(resolve_path(dos_path).c_str(), &st) != 0) return {};
    return identity_of(st);
}

FileIdentity file_identity(int fd) {
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) return {};
    return identity_of(st);
}

LockOutcome file_lock(int fd, bool wait) {
    // An open file description's lock: closing another descriptor of the
    // same file elsewhere in the process does not drop it, and a second
    // open in the same process is refused as another process would be.
    struct flock l = whole_file(F_WRLCK);
    for (;;) {
        if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &l) == 0) return LockOutcome::taken;
        if (errno == EINTR && wait) continue;
        return errno == EAGAIN || errno == EACCES || errno == EINTR ? LockOutcome::busy
                                                                    : LockOutcome::failed;
    }
}

bool file_locked(int fd) {
    struct flock l = whole_file(F_WRLCK);
    if (::fcntl(fd, F_OFD_GETLK, &l) != 0) return false;
    return l.l_type != F_UNLCK;
}

} // namespace platform
