// The file calls of the platform's seam as a test sees them: every write,
// sync and rename, in the order made, with the path each descriptor stood
// for at the moment (read from /proc/self/fd) and whether it was a
// directory. The calls themselves still happen; the log only watches.
#pragma once

#include "platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace seam_log {

enum class Call { write, sync, rename };

struct Event {
    Call call;
    std::string path; // the file written or synced; for a rename, the new name
    std::string from; // for a rename, the old name
    bool directory = false;
};

// The log of the one SeamLog alive; the seam's calls are plain function
// pointers, so they reach it here. Owned by SeamLog, for its lifetime.
inline std::vector<Event>* g_events = nullptr;
inline platform::FileOps g_real{};

inline std::string path_of(int fd) {
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n < 0 ? std::string() : std::string(target, size_t(n));
}
inline bool is_directory(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}
inline void note(Event e) {
    if (g_events != nullptr) g_events->push_back(std::move(e));
}

inline long logged_write(int fd, const void* buf, size_t n) {
    const long r = g_real.write(fd, buf, n);
    if (r > 0) note({Call::write, path_of(fd), "", false});
    return r;
}
inline int logged_sync(int fd) {
    const int err = errno;
    note({Call::sync, path_of(fd), "", is_directory(fd)});
    errno = err;
    return g_real.sync(fd);
}
inline int logged_rename(const char* from, const char* to) {
    const int r = g_real.rename(from, to);
    if (r == 0) note({Call::rename, to, from, false});
    return r;
}
inline int logged_rename_at(int dir_fd, const char* from, const char* to) {
    const std::string dir = path_of(dir_fd);
    const int r = g_real.rename_at(dir_fd, from, to);
    if (r == 0) note({Call::rename, dir + "/" + to, dir + "/" + from, false});
    return r;
}

class SeamLog {
  public:
    SeamLog() {
        g_real = platform::file_ops();
        g_events = &events;
        platform::FileOps& ops = platform::file_ops();
        ops.write = logged_write;
        ops.sync = logged_sync;
        ops.rename = logged_rename;
        ops.rename_at = logged_rename_at;
    }
    ~SeamLog() {
        platform::file_ops() = g_real;
        g_events = nullptr;
    }
    SeamLog(const SeamLog&) = delete;
    SeamLog& operator=(const SeamLog&) = delete;

    int count(Call c) const {
        int n = 0;
        for (const Event& e : events) n += e.call == c;
        return n;
    }
    // Index of the first event after `after` that matches, -1 when none.
    template <class Match> int find(Match m, int after = -1) const {
        for (size_t i = size_t(after + 1); i < events.size(); ++i)
            if (m(events[i])) return int(i);
        return -1;
    }
    template <class Match> int find_last(Match m) const {
        for (size_t i = events.size(); i-- > 0;)
            if (m(events[i])) return int(i);
        return -1;
    }

    std::vector<Event> events;
};

// The order a durable write of `final_path` must keep: its bytes written
// to a temporary, that temporary synced after its last write, renamed onto
// final_path, and then the directory synced. Empty when kept, else what
// went wrong.
inline std::string durable_order(const SeamLog& log, const std::string& final_path) {
    const int rename =
        log.find([&](const Event& e) { return e.call == Call::rename && e.path == final_path; });
    if (rename < 0) return "never renamed onto " + final_path;
    if (log.count(Call::rename) != 1) return "renamed more than once";
    const std::string temporary = log.events[size_t(rename)].from;
    const int last_write =
        log.find_last([&](const Event& e) { return e.call == Call::write && e.path == temporary; });
    if (last_write < 0) return "nothing written to the temporary " + temporary;
    const int file_sync = log.find(
        [&](const Event& e) { return e.call == Call::sync && !e.directory && e.path == temporary; },
        last_write);
    if (file_sync < 0 || file_sync > rename)
        return "the temporary not synced after its last write and before the rename";
    if (log.find([&](const Event& e) { return e.call == Call::write && e.path == final_path; },
                 rename) >= 0)
        return "written to after the rename";
    const std::string dir = final_path.substr(0, final_path.rfind('/'));
    const int dir_sync = log.find(
        [&](const Event& e) { return e.call == Call::sync && e.directory && e.path == dir; },
        rename);
    if (dir_sync < 0) return "the directory " + dir + " not synced after the rename";
    return "";
}

} // namespace seam_log
