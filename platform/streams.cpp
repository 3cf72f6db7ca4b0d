// Buffered C streams whose reads, writes and seeks go through the FileOps
// seam, so that tests can inject faults into stream users too.
#include "platform/platform.h"

#include "platform/core_state.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace platform {
namespace {

// The cookie is the descriptor itself, stored in the pointer value.
int fd_of(void* cookie) { return static_cast<int>(reinterpret_cast<intptr_t>(cookie)); }

ssize_t cookie_read(void* cookie, char* buf, size_t n) {
    long r = file_ops().read(fd_of(cookie), buf, n);
    return r < 0 ? -1 : r;
}

// The C library counts a short result as an error, so 0 stands for failure.
ssize_t cookie_write(void* cookie, const char* buf, size_t n) {
    long r = file_ops().write(fd_of(cookie), buf, n);
    return r < 0 ? 0 : r;
}

int cookie_seek(void* cookie, off64_t* offset, int whence) {
    int64_t r = file_ops().seek(fd_of(cookie), *offset, whence);
    if (r < 0) return -1;
    *offset = r;
    return 0;
}

int cookie_close(void* cookie) { return file_ops().close(fd_of(cookie)); }

// open(2) flags for an fopen mode ("r", "w+b", "rb+", "a", "w+bx" ...); -1
// when the mode is not one. "x" (with "w") makes the file exclusively.
int flags_for(const char* mode) {
    int flags;
    switch (mode ? mode[0] : 0) {
    case 'r': flags = O_RDONLY; break;
    case 'w': flags = O_WRONLY | O_CREAT | O_TRUNC; break;
    case 'a': flags = O_WRONLY | O_CREAT | O_APPEND; break;
    default: return -1;
    }
    for (const char* m = mode + 1; *m; ++m) {
        if (*m == '+') flags = (flags & ~(O_RDONLY | O_WRONLY)) | O_RDWR;
        else if (*m == 'x' && mode[0] == 'w')
            flags |= O_EXCL | O_NOFOLLOW;
        else if (*m != 'b' && *m != 't') return -1;
    }
    return flags;
}

} // namespace

std::FILE* stream_open(std::string_view dos_path, const char* mode) {
    int flags = flags_for(mode);
    if (flags < 0) {
        errno = EINVAL;
        return nullptr;
    }
    // A stream in the work directory is opened relative to it (files.cpp).
    std::string name;
    int fd = core::work_name(dos_path, name)
                 ? file_ops().open_at(core::work_dir_fd(), name.c_str(),
                                      flags | O_NOFOLLOW | O_CLOEXEC, 0600)
                 : file_ops().open(resolve_path(dos_path).c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    cookie_io_functions_t io = {cookie_read, cookie_write, cookie_seek, cookie_close};
    std::FILE* f = fopencookie(reinterpret_cast<void*>(static_cast<intptr_t>(fd)), mode, io);
    if (!f) file_ops().close(fd);
    return f;
}

} // namespace platform
