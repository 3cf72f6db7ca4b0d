// The archive's writer lock.
#include "store/writer_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Serialises writers through a lock on an open descriptor, with two fixed 64-byte lines in the
// same file saying who holds it and what they were doing. Taking the lock reads the previous
// holder's second line, then records the new holder in the first; the descriptor kept in
// WriterLock carries the lock until release closes it.
constexpr size_t LINE_BYTES = 64;

// The lock file itself, never a link; made when missing.
int open_lock_file(const std::string& path) {
    const std::string real = platform::resolve_path(path);
    // The file may appear or vanish between the open and the exclusive create, so the pair is
    // retried, at most three times.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = platform::file_ops().open(real.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0);
        if (fd >= 0 || errno != ENOENT) return fd;
        const int made = platform::file_create_new(real, 0644);
        if (made >= 0 || errno != EEXIST) return made;
        // Another writer made it meanwhile: open that one.
    }
    return -1;
}

// Line n (0, 1) of the lock file, its trailing blanks cut.
std::string line_of(int fd, int n) {
    char text[LINE_BYTES] = {};
    const long got = platform::file_read_at(fd, text, LINE_BYTES, int64_t{n} * LINE_BYTES);
    std::string line(text, got > 0 ? static_cast<size_t>(got) : 0);
    // The explicit length 3 keeps the NUL in the set; a plain literal would end before it.
    const size_t end = line.find_last_not_of(std::string(" \n\0", 3));
    line.resize(end == std::string::npos ? 0 : end + 1);
    return line;
}

std::string holder_of(int fd) {
    const std::string line = line_of(fd, 0);
    // "1234 hostA" becomes "process 1234 on hostA"; an empty or spaceless line gives "another
    // writer".
    const size_t space = line.find(' ');
    if (space == std::string::npos || space == 0) return "another writer";
    return "process " + line.substr(0, space) + " on " + line.substr(space + 1);
}

bool write_line(int fd, int n, std::string line) {
    line.resize(LINE_BYTES - 1, ' ');
    line += '\n';
    const int64_t at = int64_t{n} * LINE_BYTES;
    return platform::file_seek(fd, at, SEEK_SET) == at &&
           platform::file_write(fd, line.data(), line.size()) == static_cast<long>(line.size());
}

} // namespace

platform::LockOutcome take_writer_lock(const std::string& dir, bool wait, WriterLock& lock,
                                       std::string* holder,
                                       const std::function<void(const std::string&)>& on_wait) {
    release_writer_lock(lock);
    const int fd = open_lock_file(dir + "/" + WRITER_LOCK_NAME);
    if (fd < 0) return platform::LockOutcome::failed;
    platform::LockOutcome got = platform::file_lock(fd, false);
    if (got == platform::LockOutcome::busy) {
        const std::string who = holder_of(fd);
        if (holder) *holder = who;
        if (wait) {
            if (on_wait) on_wait(who);
            got = platform::file_lock(fd, true);
        }
    }
    if (got != platform::LockOutcome::taken) {
        // Closing may change errno, which the caller needs for the reason.
        const int err = errno;
        platform::file_close(fd);
        errno = err;
        return got;
    }
    // Read only once the lock is held, when the last holder has finished with it.
    lock.left_doing = line_of(fd, 1);
    write_line(fd, 0, std::to_string(::getpid()) + " " + platform::host_name());
    lock.fd = fd;
    return got;
}

void release_writer_lock(WriterLock& lock) {
    if (lock.fd < 0) return;
    platform::file_close(lock.fd); // the lock goes with the open file
    lock.fd = -1;
}

bool write_writer_doing(WriterLock& lock, const std::string& doing) {
    if (lock.fd < 0) {
        errno = EBADF;
        return false;
    }
    return write_line(lock.fd, 1, doing.substr(0, LINE_BYTES - 1)) && platform::file_sync(lock.fd);
}
