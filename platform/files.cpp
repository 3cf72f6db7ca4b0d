// DOS-style file names on POSIX files, and the file calls through the
// fault-injection seam.
//
// A path into the run's work directory is never looked up by its name: the
// file calls reach it relative to the directory's descriptor (openat,
// unlinkat, fstatat), with O_NOFOLLOW, so that the directory renamed, or a
// link put in its place, changes nothing. New files there are the owner's
// alone (0600).
#include "platform/platform.h"

#include "platform/core_state.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace platform {
namespace {

int real_open(const char* path, int flags, int mode) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

long real_read(int fd, void* buf, size_t n) {
    ssize_t r;
    do {
        r = ::read(fd, buf, n);
    } while (r < 0 && errno == EINTR);
    return r;
}

long real_write(int fd, const void* buf, size_t n) {
    ssize_t r;
    do {
        r = ::write(fd, buf, n);
    } while (r < 0 && errno == EINTR);
    return r;
}

long real_read_at(int fd, void* buf, size_t n, int64_t offset) {
    ssize_t r;
    do {
        r = ::pread(fd, buf, n, static_cast<off_t>(offset));
    } while (r < 0 && errno == EINTR);
    return r;
}

int64_t real_seek(int fd, int64_t offset, int whence) { return ::lseek(fd, offset, whence); }

int real_close(int fd) { return ::close(fd); }

int real_sync(int fd) {
    int r;
    do {
        r = ::fsync(fd);
    } while (r < 0 && errno == EINTR);
    return r;
}

int real_rename(const char* from, const char* to) { return ::rename(from, to); }

int real_open_at(int dir_fd, const char* name, int flags, int mode) {
    int fd;
    do {
        fd = ::openat(dir_fd, name, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int real_rename_at(int dir_fd, const char* from, const char* to) {
    return ::renameat(dir_fd, from, dir_fd, to);
}

constexpr FileOps REAL_OPS = {real_open,    real_read, real_write,  real_seek,    real_close,
                              real_read_at, real_sync, real_rename, real_open_at, real_rename_at};

// The seam; tests replace entries and reset_file_ops puts them back.
FileOps g_ops = REAL_OPS;

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

bool name_exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

EntryKind kind_of(mode_t mode) {
    if (S_ISREG(mode)) return EntryKind::file;
    if (S_ISDIR(mode)) return EntryKind::directory;
    if (S_ISLNK(mode)) return EntryKind::link;
    return EntryKind::other;
}

// The entries of an open directory stream, which it closes.
std::vector<DirEntry> entries_of(DIR* d) {
    std::vector<DirEntry> out;
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        EntryKind kind = EntryKind::other;
        switch (e->d_type) {
        case DT_REG: kind = EntryKind::file; break;
        case DT_DIR: kind = EntryKind::directory; break;
        case DT_LNK: kind = EntryKind::link; break;
        case DT_UNKNOWN: {
            // Some file systems do not say: ask the entry itself.
            struct stat st;
            if (::fstatat(::dirfd(d), name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                kind = kind_of(st.st_mode);
            break;
        }
        default: break;
        }
        out.push_back({name, kind});
    }
    ::closedir(d);
    return out;
}

// The entry of dir whose name equals name but for ASCII case; the least in
// byte order when there are several, empty when there is none.
std::string case_blind_match(const std::string& dir, std::string_view name) {
    std::string found;
    for (const DirEntry& e : entries_of(::opendir(dir.empty() ? "." : dir.c_str())))
        if (same_ignoring_case(e.name, name) && (found.empty() || e.name < found)) found = e.name;
    return found;
}

// The program's own name for the null device: "nul" alone, in any case as
// DOS took it. "nul.csv" and the like are plain names.
bool is_nul_device(std::string_view name) { return same_ignoring_case(name, "nul"); }

// A file of the work directory: opened relative to its descriptor, never
// through a link, and new files are private.
int open_work_file(const std::string& name, int flags) {
    return g_ops.open_at(core::work_dir_fd(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
}

} // namespace

char drive_letter(std::string_view dos_path) {
    if (dos_path.size() < 2 || dos_path[1] != ':') return 0;
    char c = dos_path[0];
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return c;
    return 0;
}

std::string resolve_path(std::string_view dos_path) {
    if (drive_letter(dos_path)) dos_path.remove_prefix(2);
    std::string path(dos_path);
    for (char& c : path)
        if (c == '\\') c = '/';

    std::vector<std::string_view> parts;
    std::string_view rest(path);
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        if (!part.empty()) parts.push_back(part);
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    if (!parts.empty() && is_nul_device(parts.back())) return "/dev/null";

    std::string out = (!path.empty() && path[0] == '/') ? "/" : "";
    bool missing = false; // once a component is missing, the rest is new
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string_view part = parts[i];
        std::string candidate = out + std::string(part);
        if (!missing && part != "." && part != ".." && !name_exists(candidate)) {
            std::string match = case_blind_match(out, part);
            if (match.empty())
                missing = true;
            else
                candidate = out + match;
        }
        out = candidate;
        if (i + 1 < parts.size()) out += '/';
    }
    if (path.size() > 1 && path.back() == '/' && !parts.empty()) out += '/';
    return out;
}

FileOps& file_ops() { return g_ops; }

void reset_file_ops() { g_ops = REAL_OPS; }

int file_open(std::string_view dos_path, int mode) {
    int flags = mode == OPEN_WRITE ? O_WRONLY : mode == OPEN_READ_WRITE ? O_RDWR : O_RDONLY;
    std::string name;
    if (core::work_name(dos_path, name)) return open_work_file(name, flags);
    return g_ops.open(resolve_path(dos_path).c_str(), flags | O_CLOEXEC, 0);
}

int file_create(std::string_view dos_path) {
    std::string name;
    if (core::work_name(dos_path, name)) return open_work_file(name, O_RDWR | O_CREAT | O_TRUNC);
    return g_ops.open(resolve_path(dos_path).c_str(),
                      O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
}

int file_create_new(std::string_view dos_path, int permissions) {
    std::string name;
    if (core::work_name(dos_path, name))
        return g_ops.open_at(core::work_dir_fd(), name.c_str(),
                             O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, permissions);
    return g_ops.open(resolve_path(dos_path).c_str(),
                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, permissions);
}

int64_t file_seek(int fd, int64_t offset, int whence) { return g_ops.seek(fd, offset, whence); }

long file_read(int fd, void* buf, size_t n) { return g_ops.read(fd, buf, n); }

long file_write(int fd, const void* buf, size_t n) { return g_ops.write(fd, buf, n); }

long file_read_at(int fd, void* buf, size_t n, int64_t offset) {
    if (offset < 0) {
        errno = EINVAL;
        return -1;
    }
    return g_ops.read_at(fd, buf, n, offset);
}

int file_close(int fd) { return g_ops.close(fd); }

int64_t file_length(int fd) {
    int64_t here = g_ops.seek(fd, 0, SEEK_CUR);
    if (here < 0) return -1;
    int64_t end = g_ops.seek(fd, 0, SEEK_END);
    if (g_ops.seek(fd, here, SEEK_SET) < 0) return -1;
    return end;
}

bool file_delete(std::string_view dos_path) {
    std::string name;
    if (core::work_name(dos_path, name))
        return ::unlinkat(core::work_dir_fd(), name.c_str(), 0) == 0;
    return ::unlink(resolve_path(dos_path).c_str()) == 0;
}

bool file_exists(std::string_view dos_path) {
    struct stat st;
    std::string name;
    if (core::work_name(dos_path, name))
        return ::fstatat(core::work_dir_fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    return ::stat(resolve_path(dos_path).c_str(), &st) == 0;
}

bool file_sync(int fd) { return g_ops.sync(fd) == 0 || errno == EINVAL; }

bool directory_sync(std::string_view dos_path) {
    std::string path = resolve_path(dos_path);
    if (path.empty()) path = ".";
    const int fd = g_ops.open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool done = file_sync(fd);
    const int err = errno;
    g_ops.close(fd);
    errno = err;
    return done;
}

bool file_rename(std::string_view from, std::string_view to) {
    return g_ops.rename(resolve_path(from).c_str(), resolve_path(to).c_str()) == 0;
}

int directory_open(std::string_view path) {
    return g_ops.open(std::string(path.empty() ? "." : path).c_str(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
}

int file_open_at(int dir_fd, const std::string& name, int flags, int permissions) {
    return g_ops.open_at(dir_fd, name.c_str(), flags | O_CLOEXEC, permissions);
}

bool file_rename_at(int dir_fd, const std::string& from, const std::string& to) {
    return g_ops.rename_at(dir_fd, from.c_str(), to.c_str()) == 0;
}

bool file_delete_at(int dir_fd, const std::string& name) {
    return ::unlinkat(dir_fd, name.c_str(), 0) == 0;
}

bool entry_at(int dir_fd, const std::string& name, EntryKind& kind, std::string* what) {
    struct stat st;
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    kind = kind_of(st.st_mode);
    if (what) {
        const mode_t m = st.st_mode;
        *what = S_ISREG(m)    ? "a file"
                : S_ISDIR(m)  ? "a directory"
                : S_ISLNK(m)  ? "a symbolic link"
                : S_ISFIFO(m) ? "a FIFO (named pipe)"
                : S_ISCHR(m)  ? "a character device"
                : S_ISBLK(m)  ? "a block device"
                : S_ISSOCK(m) ? "a socket"
                              : "not a file";
    }
    return true;
}

std::vector<DirEntry> list_directory(std::string_view dos_path) {
    const std::string path = resolve_path(dos_path);
    return entries_of(::opendir(path.empty() ? "." : path.c_str()));
}

std::vector<DirEntry> list_directory(int dir_fd) {
    // The stream takes a descriptor of its own, so dir_fd stays open.
    const int own = ::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return {};
    DIR* d = ::fdopendir(own);
    if (!d) {
        ::close(own);
        return {};
    }
    // A duplicate shares the position: list from the start.
    ::rewinddir(d);
    return entries_of(d);
}

} // namespace platform
