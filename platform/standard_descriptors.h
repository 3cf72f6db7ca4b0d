// Descriptors 0, 1 and 2 held before a program opens anything: one that
// was closed when the program started (`prog >&-`, a daemon's parent that
// closed them) would otherwise go to the first file the program opens, and
// what it writes to standard output or error would land in that file.
//
// Each closed one gets /dev/null opened for reading only, so the number
// stays taken and what the program writes there fails as it would on the
// closed descriptor: nothing is written anywhere, and a program that checks
// its writes sees the failure. Header only, so that the programs that link
// no library of the station (the picture viewer) keep it as well.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

// Bit n set: descriptor n was closed (and holds /dev/null now). Call first
// in main, before any file is opened.
inline unsigned keep_standard_descriptors() {
    unsigned closed = 0;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        closed |= 1u << fd;
        // The lowest free number is fd: the ones below it are open now.
        int got = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        // Without /dev/null (a bare chroot), the root directory holds the
        // number just as well: reads and writes on it fail.
        if (got < 0) got = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (got >= 0 && got != fd) {
            ::dup2(got, fd);
            ::close(got);
        }
        // Kept across exec like the descriptor it stands for: a child the
        // program starts sees the same closed-looking stream.
        if (got >= 0) ::fcntl(fd, F_SETFD, 0);
    }
    return closed;
}

} // namespace platform
