// The run's private work directory: made under a TMPDIR checked first (or
// the user's runtime directory), named for its owner, held open and locked
// while the station runs, removed on every way out, and swept away at a
// later start when its owner was killed. Also the temporaries the run
// writes outside it (a durable write's), removed on the same ways out.
//
// The directory is held, not named: it is made with mkdirat in a base
// directory held open, and every file in it is reached relative to its
// descriptor (work_name below, used by the file calls), so a rename of the
// directory or of anything in it changes nothing the station does.
//
// The removal runs from signal handlers too (a second termination signal,
// a crash), so it uses only async-signal-safe calls on plain storage:
// openat, getdents64, unlinkat, fstatat, close. It never follows a link:
// entries are opened with O_NOFOLLOW, and a link is unlinked, not entered.
#include "platform/platform.h"

#include "platform/core_state.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace platform {
namespace {

constexpr const char* PREFIX = "station-";
// Directories inside the work directory are followed this deep; anything
// deeper is left for the sweep of a later start.
constexpr int MAX_DEPTH = 8;
// Passes over one directory: each pass removes what it read, the next one
// looks again for what a pass may have missed while the listing changed.
constexpr int MAX_PASSES = 16;
// Names tried before the making of the directory gives up.
constexpr int NAME_TRIES = 100;
// The note in a work directory of the temporaries its run writes outside
// it: "DIRECTORY\0NAME\0" for each, read by the sweep of a later start.
constexpr const char* HELD_NOTE = ".held";
constexpr const char* HELD_NOTE_NEW = ".held.new";
constexpr int MAX_HELD = 16;

// Plain storage for the whole process, written by make_work_dir before any
// signal path can read it and read by remove_work_dir from any of them.
char g_path[PATH_MAX];
char g_name[96];
int g_base_fd = -1;                     // the directory holding the work directory
int g_dir_fd = -1;                      // the work directory itself, held locked for the run
dev_t g_dir_dev = 0;                    // its identity, to find it again under another name
ino_t g_dir_ino = 0;
volatile std::sig_atomic_t g_owner = 0; // pid of the process that made it
std::string g_path_string;              // g_path for callers
std::string g_base_path;                // where it was made, once made

// The temporaries being written outside the work directory: each named in
// a directory held open (a descriptor of its own). Plain storage, read by
// the signal paths; owned by the process that registered them.
struct Held {
    int dir_fd = -1;
    char name[256] = {};
    std::string dir_path; // for the note only, never read by a signal path
};
Held g_held[MAX_HELD];
volatile std::sig_atomic_t g_held_owner = 0;

struct linux_dirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

void remove_entry(int parent_fd, const char* name, unsigned char type, int depth);

// Calls visit(name, type) for every entry of the open directory fd but "."
// and "..", in passes until a pass visits nothing (visit returns whether it
// removed the entry) or MAX_PASSES. Async-signal-safe.
template <typename Visit> void each_entry(int fd, Visit visit) {
    alignas(8) char buf[2048];
    for (int pass = 0; pass < MAX_PASSES; ++pass) {
        if (::lseek(fd, 0, SEEK_SET) < 0) return;
        bool removed_any = false;
        for (;;) {
            long n = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
            if (n <= 0) break;
            for (long at = 0; at < n;) {
                auto* e = reinterpret_cast<linux_dirent64*>(buf + at);
                // Invariant: the kernel's records tile the bytes it gave.
                assert(e->d_reclen > 0 && at + e->d_reclen <= n);
                if (e->d_reclen == 0) return;
                at += e->d_reclen;
                const char* name = e->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
                if (visit(name, e->d_type)) removed_any = true;
            }
        }
        if (!removed_any) return;
    }
}

// Removes everything in the open directory fd.
void empty_directory(int fd, int depth) {
    each_entry(fd, [&](const char* name, unsigned char type) {
        remove_entry(fd, name, type, depth);
        return true;
    });
}

// Removes one entry of parent_fd: a directory with what is in it, anything
// else (a link too) by unlinking its name.
void remove_entry(int parent_fd, const char* name, unsigned char type, int depth) {
    if (type != DT_DIR && type != DT_UNKNOWN) {
        ::unlinkat(parent_fd, name, 0);
        return;
    }
    int fd = ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        ::unlinkat(parent_fd, name, 0); // not a directory after all
        return;
    }
    // A child program may have left it read-only: it is ours to empty.
    ::fchmod(fd, S_IRWXU);
    if (depth < MAX_DEPTH) empty_directory(fd, depth + 1);
    ::close(fd);
    ::unlinkat(parent_fd, name, AT_REMOVEDIR);
}

// Removes the emptied work directory from its base: under its own name,
// or, when that name no longer is it (the directory was renamed), under
// the name that now is. A name that is something else (a link put in its
// place) is left alone. Async-signal-safe.
void remove_from_base() {
    struct stat st;
    if (::fstatat(g_base_fd, g_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
        st.st_dev == g_dir_dev && st.st_ino == g_dir_ino) {
        ::unlinkat(g_base_fd, g_name, AT_REMOVEDIR);
        return;
    }
    each_entry(g_base_fd, [](const char* name, unsigned char type) {
        if (type != DT_DIR && type != DT_UNKNOWN) return false;
        struct stat e;
        if (::fstatat(g_base_fd, name, &e, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(e.st_mode) ||
            e.st_dev != g_dir_dev || e.st_ino != g_dir_ino)
            return false;
        ::unlinkat(g_base_fd, name, AT_REMOVEDIR);
        return true;
    });
}

// "station-<uid>-<pid>-XXXXXX": the uid and pid it names, or false when the
// name is not one of ours.
bool parse_name(const char* name, long& uid, long& pid) {
    size_t prefix = std::strlen(PREFIX);
    if (std::strncmp(name, PREFIX, prefix) != 0) return false;
    const char* p = name + prefix;
    long* parts[2] = {&uid, &pid};
    for (long* part : parts) {
        if (*p < '0' || *p > '9') return false;
        long v = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            if (v > (LONG_MAX - 9) / 10) return false;
            v = v * 10 + (*p - '0');
        }
        if (*p++ != '-') return false;
        *part = v;
    }
    int tail = 0;
    for (; *p; ++p, ++tail)
        if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9')))
            return false;
    return tail == 6;
}

std::string reason(int err) { return std::strerror(err); }

// Why the open directory fd may not hold work directories, "" when it may:
// it must belong to root or to this user, and others may write it only
// when it is sticky (then none but its owner may rename what is ours).
std::string unsafe_base(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return reason(errno);
    if (!S_ISDIR(st.st_mode)) return reason(ENOTDIR);
    if (st.st_uid != 0 && st.st_uid != ::geteuid())
        return "it belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0)
        return "others may write in it and it is not sticky";
    return "";
}

// The path of an open directory, from the system; "" when it cannot say.
std::string path_of(int fd) {
    char link[64], buf[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = ::readlink(link, buf, sizeof buf - 1);
    if (n <= 0 || buf[0] != '/') return "";
    return std::string(buf, size_t(n));
}

// Opens a base and checks it; the descriptor, or -1 with the reason and
// whether the directory is there but unsafe.
int open_base(const std::string& base, std::string& path, std::string& why, bool& unsafe) {
    unsafe = false;
    int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        why = reason(errno);
        return -1;
    }
    why = unsafe_base(fd);
    if (!why.empty()) {
        unsafe = true;
        ::close(fd);
        return -1;
    }
    // The station changes its directory at start: the path must not
    // depend on where it was started.
    path = path_of(fd);
    if (path.empty()) {
        char real[PATH_MAX];
        if (::realpath(base.c_str(), real) == nullptr) {
            why = reason(errno);
            ::close(fd);
            return -1;
        }
        path = real;
    }
    return fd;
}

// Six letters or digits, from the system's random source.
std::string random_tail() {
    static const char ALNUM[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) {
        // No random source: the clock and a counter still make names that
        // the O_EXCL of mkdirat keeps apart.
        static unsigned counter = 0;
        unsigned long v = (unsigned long)(::time(nullptr)) * 2654435761u + ++counter;
        for (unsigned char& b : bytes) b = (unsigned char)(v >>= 5);
    }
    std::string s;
    for (unsigned char b : bytes) s += ALNUM[b % (sizeof ALNUM - 1)];
    return s;
}

// Writes the note of the temporaries held now into the work directory,
// whole or not at all.
void write_held_note() {
    if (g_dir_fd < 0) return;
    std::string note;
    for (const Held& h : g_held)
        if (h.dir_fd >= 0) note += h.dir_path + '\0' + h.name + '\0';
    int fd = ::openat(g_dir_fd, HELD_NOTE_NEW,
                      O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    bool whole = ::write(fd, note.data(), note.size()) == ssize_t(note.size());
    ::close(fd);
    if (whole) ::renameat(g_dir_fd, HELD_NOTE_NEW, g_dir_fd, HELD_NOTE);
}

// Removes the temporaries that a killed run of pid noted in its work
// directory (open as work_fd): each only if it is still a plain file of
// this user whose name says that pid wrote it.
void remove_noted_temporaries(int work_fd, long pid) {
    int fd = ::openat(work_fd, HELD_NOTE, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    std::string note;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0 && note.size() < (1u << 20);)
        note.append(buf, size_t(n));
    ::close(fd);
    const std::string mark = ".tmp-" + std::to_string(pid) + "-";
    for (size_t at = 0; at < note.size();) {
        size_t dir_end = note.find('\0', at);
        if (dir_end == std::string::npos) break;
        size_t name_end = note.find('\0', dir_end + 1);
        if (name_end == std::string::npos) break;
        const std::string dir = note.substr(at, dir_end - at);
        const std::string name = note.substr(dir_end + 1, name_end - dir_end - 1);
        at = name_end + 1;
        if (dir.empty() || name.empty() || name.find('/') != std::string::npos ||
            name.find(mark) == std::string::npos)
            continue;
        int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd < 0) continue;
        struct stat st;
        if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid())
            ::unlinkat(dfd, name.c_str(), 0);
        ::close(dfd);
    }
}

// Removes the temporaries this process holds: each only if what has the
// name is a plain file of this user (a name is held from before its file
// is made). Async-signal-safe.
void remove_held_temporaries() {
    if (g_held_owner != ::getpid()) return;
    for (Held& h : g_held) {
        if (h.dir_fd < 0) continue;
        int fd = h.dir_fd;
        h.dir_fd = -1;
        struct stat st;
        if (::fstatat(fd, h.name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid())
            ::unlinkat(fd, h.name, 0);
        ::close(fd);
    }
}

} // namespace

namespace core {

bool work_name(std::string_view path, std::string& name) {
    if (g_dir_fd < 0 || g_path[0] == 0) return false;
    const size_t n = std::strlen(g_path);
    if (path.size() <= n + 1 || path.compare(0, n, g_path) != 0) return false;
    if (path[n] != '/' && path[n] != '\\') return false;
    std::string_view rest = path.substr(n + 1);
    if (rest.find('/') != std::string_view::npos || rest.find('\\') != std::string_view::npos ||
        rest == "." || rest == "..")
        return false;
    name.assign(rest);
    return true;
}

int work_dir_fd() { return g_dir_fd; }

} // namespace core

std::string work_dir_base() {
    if (!g_base_path.empty()) return g_base_path;
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

std::string make_work_dir(std::string* error, std::string* notice) {
    if (!g_path_string.empty()) return g_path_string;
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        if (g_base_fd >= 0) ::close(g_base_fd);
        g_base_fd = -1;
        return std::string();
    };
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = tmp && *tmp ? tmp : "/tmp";
    std::string real, why;
    bool unsafe = false;
    g_base_fd = open_base(base, real, why, unsafe);
    if (g_base_fd < 0) {
        // Only a directory that is there but unsafe sends the station to
        // the runtime directory; a missing or unreadable TMPDIR is a
        // mistake to report.
        const std::string said = base + ": " + why;
        if (!unsafe) return fail(said);
        const char* xdg = std::getenv("XDG_RUNTIME_DIR");
        if (xdg == nullptr || *xdg == 0)
            return fail(said + "; XDG_RUNTIME_DIR is not set, so there is no safe place for "
                               "the work directory");
        std::string why_xdg;
        g_base_fd = open_base(xdg, real, why_xdg, unsafe);
        if (g_base_fd < 0) return fail(said + "; XDG_RUNTIME_DIR " + xdg + ": " + why_xdg);
        if (notice)
            *notice = said + "; the work directory is made in XDG_RUNTIME_DIR (" +
                      std::string(xdg) + ") instead";
    }
    const std::string head =
        std::string(PREFIX) + std::to_string(::getuid()) + "-" + std::to_string(::getpid()) + "-";
    std::string name;
    struct stat st;
    int err = EEXIST;
    for (int i = 0; i < NAME_TRIES && err != 0; ++i) {
        name = head + random_tail();
        if ((real + "/" + name).size() >= sizeof g_path)
            return fail(real + ": " + reason(ENAMETOOLONG));
        if (::mkdirat(g_base_fd, name.c_str(), S_IRWXU) != 0) {
            err = errno;
            if (err != EEXIST) break;
            continue;
        }
        g_dir_fd =
            ::openat(g_base_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (g_dir_fd >= 0 && ::fstat(g_dir_fd, &st) == 0 && st.st_uid == ::geteuid()) {
            err = 0;
            break;
        }
        // Made a moment ago, and yet what the name gives is not it: it was
        // moved and something put in its place. That is not used, nor
        // removed (not ours to remove); another name is tried.
        err = g_dir_fd < 0 ? errno : EEXIST;
        if (g_dir_fd >= 0) ::close(g_dir_fd);
        g_dir_fd = -1;
    }
    if (err != 0) return fail(real + ": " + reason(err));
    const std::string path = real + "/" + name;
    g_dir_dev = st.st_dev;
    g_dir_ino = st.st_ino;
    // Whatever the umask: the owner alone, and able to use it. The lock
    // tells a later start's sweep that a station still works here, also
    // one whose pid it cannot see (another pid namespace on a shared /tmp).
    ::fchmod(g_dir_fd, S_IRWXU);
    ::flock(g_dir_fd, LOCK_EX | LOCK_NB);
    std::snprintf(g_path, sizeof g_path, "%s", path.c_str());
    std::snprintf(g_name, sizeof g_name, "%s", name.c_str());
    g_owner = ::getpid();
    g_path_string = path;
    g_base_path = real;
    core::ensure_exit_hook();
    return g_path_string;
}

const std::string& work_dir() { return g_path_string; }

void remove_work_dir() {
    remove_held_temporaries();
    // Only the process that made it removes it: a forked child (a test's
    // death test, a child program that failed to start) leaves it alone.
    if (g_dir_fd < 0 || g_owner != ::getpid()) return;
    int dir = g_dir_fd;
    g_dir_fd = -1;
    empty_directory(dir, 0);
    ::close(dir);
    remove_from_base();
    ::close(g_base_fd);
    g_base_fd = -1;
    g_owner = 0;
    g_path[0] = 0;
    g_path_string.clear(); // frees nothing: safe in a signal path too
}

int remove_stale_work_dirs() {
    const bool held = g_base_fd >= 0;
    int base_fd =
        held ? g_base_fd : ::open(work_dir_base().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base_fd < 0) return 0;
    const long uid = long(::getuid());
    int removed = 0;
    for (const DirEntry& e : list_directory(base_fd)) {
        // A link or a file is never ours to touch; the kind is the entry's
        // own, and openat below refuses a link planted since.
        if (e.kind != EntryKind::directory) continue;
        const char* name = e.name.c_str();
        long name_uid = 0, pid = 0;
        if (!parse_name(name, name_uid, pid) || name_uid != uid) continue;
        if (g_name[0] != 0 && std::strcmp(name, g_name) == 0) continue; // this run's own
        if (process_alive(pid) && pid != long(::getpid())) continue;
        int fd = ::openat(base_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue; // a link, or not a directory: not ours to touch
        struct stat st;
        // The owner must be this user, and no live station may hold it.
        if (::fstat(fd, &st) != 0 || long(st.st_uid) != uid ||
            ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        remove_noted_temporaries(fd, pid);
        empty_directory(fd, 0);
        ::close(fd);
        if (::unlinkat(base_fd, name, AT_REMOVEDIR) == 0) ++removed;
    }
    if (!held) ::close(base_fd);
    return removed;
}

int hold_temporary(int dir_fd, const std::string& dir_path, const std::string& name) {
    if (dir_fd < 0 || name.empty() || name.size() >= sizeof g_held[0].name) return -1;
    if (g_held_owner != ::getpid()) {
        // A forked child starts with none of its own.
        for (Held& h : g_held) h.dir_fd = -1;
        g_held_owner = ::getpid();
    }
    for (int i = 0; i < MAX_HELD; ++i) {
        Held& h = g_held[i];
        if (h.dir_fd >= 0) continue;
        const int own = ::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
        if (own < 0) return -1;
        std::snprintf(h.name, sizeof h.name, "%s", name.c_str());
        h.dir_path = dir_path;
        h.dir_fd = own; // last: a signal path sees it only once whole
        write_held_note();
        return i;
    }
    return -1;
}

void release_temporary(int slot) {
    if (slot < 0 || slot >= MAX_HELD || g_held_owner != ::getpid()) return;
    Held& h = g_held[slot];
    if (h.dir_fd < 0) return;
    const int fd = h.dir_fd;
    h.dir_fd = -1;
    ::close(fd);
    write_held_note();
}

} // namespace platform
