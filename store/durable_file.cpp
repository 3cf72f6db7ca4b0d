// The durable write: a temporary beside the target in its directory held
// open, synced, renamed into place; the sweep of temporaries whose writer
// is gone.
#include "store/durable_file.h"

#include "platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t FLUSH_BYTES = 64 * 1024;
constexpr const char* TMP_MARK = ".tmp-";
// Names tried after the plain one is taken by something not ours.
constexpr int NAME_TRIES = 20;

std::string reason(int err) { return std::strerror(err); }

// The machine's name as it goes into a file name: a name that would put a
// separator there is cut at it.
std::string host_part() {
    std::string host = platform::host_name();
    for (char& c : host)
        if (c == '/' || c == '-' || c == '\\') c = '_';
    return host;
}

std::string name_of(const std::string& path) {
    const size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The part of final_name that begins its temporaries' names: all of it,
// or as much as leaves room for ".tmp-PID-HOST.XXXXXX" in the 255 bytes a
// file name may have (cut before a UTF-8 character, never inside one), so
// that a name near that length can still be written.
std::string temporary_stem(const std::string& final_name, const std::string& host) {
    constexpr size_t NAME_BYTES = 255;
    constexpr size_t PID_DIGITS = 10;
    const size_t tail = std::string(TMP_MARK).size() + PID_DIGITS + 1 + host.size() + 7;
    if (final_name.size() + tail <= NAME_BYTES) return final_name;
    size_t keep = tail < NAME_BYTES ? NAME_BYTES - tail : 1;
    while (keep > 1 && (static_cast<unsigned char>(final_name[keep]) & 0xC0) == 0x80) --keep;
    return final_name.substr(0, keep);
}

// Whether name is a temporary of final_name made on this machine, and by
// which pid.
bool temporary_of(const std::string& name, const std::string& final_name, const std::string& host,
                  long& pid) {
    const std::string prefix = temporary_stem(final_name, host) + TMP_MARK;
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    // PID-HOST after the prefix, or PID-HOST.XXXXXX; digits only before
    // the dash.
    const std::string rest = name.substr(prefix.size());
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos) return false;
    const std::string tail = rest.substr(dash + 1);
    bool ours = tail == host;
    if (!ours && tail.size() == host.size() + 7 && tail.compare(0, host.size(), host) == 0 &&
        tail[host.size()] == '.') {
        ours = true;
        for (size_t i = host.size() + 1; i < tail.size(); ++i) ours = ours && alnum(tail[i]);
    }
    if (!ours) return false;
    char* end = nullptr;
    pid = std::strtol(rest.c_str(), &end, 10);
    return end == rest.c_str() + dash && pid > 0;
}

// The sweep in a directory held open.
void remove_stale_in(int dir_fd, const std::string& final_name) {
    const std::string host = host_part();
    for (const platform::DirEntry& entry : platform::list_directory(dir_fd)) {
        // Never follow a link: only a plain file of that name goes.
        if (entry.kind != platform::EntryKind::file) continue;
        long pid = 0;
        if (!temporary_of(entry.name, final_name, host, pid)) continue;
        if (pid != static_cast<long>(::getpid()) && platform::process_alive(pid)) continue;
        platform::file_delete_at(dir_fd, entry.name);
    }
}

mode_t current_umask() {
    const mode_t m = ::umask(077);
    ::umask(m);
    return m;
}

// Six letters or digits that differ from one call to the next.
std::string random_part() {
    static unsigned counter = 0;
    unsigned long v = (static_cast<unsigned long>(::getpid()) << 20) ^
                      static_cast<unsigned long>(std::rand()) ^ (++counter * 2654435761u);
    static const char ALNUM[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string s;
    for (int i = 0; i < 6; ++i, v /= 62) s += ALNUM[v % 62];
    return s;
}

} // namespace

std::string directory_of_path(const std::string& path) {
    const size_t cut = path.find_last_of('/');
    if (cut == std::string::npos) return ".";
    if (cut == 0) return "/";
    return path.substr(0, cut);
}

std::string temporary_name(const std::string& final_path) {
    const std::string host = host_part();
    const std::string name = name_of(final_path);
    const std::string dir = final_path.substr(0, final_path.size() - name.size());
    return dir + temporary_stem(name, host) + TMP_MARK + std::to_string(::getpid()) + "-" + host;
}

void remove_stale_temporaries(const std::string& final_path) {
    const int dir = platform::directory_open(directory_of_path(final_path));
    if (dir < 0) return;
    remove_stale_in(dir, name_of(final_path));
    ::close(dir);
}

TargetState durable_target(const std::string& path, std::string* what) {
    const int dir = platform::directory_open(directory_of_path(path));
    if (dir < 0) {
        if (what) *what = reason(errno);
        return TargetState::unreachable;
    }
    platform::EntryKind kind = platform::EntryKind::other;
    std::string said;
    const bool there = platform::entry_at(dir, name_of(path), kind, &said);
    ::close(dir);
    if (what) *what = said;
    if (!there) return TargetState::missing;
    if (kind == platform::EntryKind::file) return TargetState::file;
    if (kind == platform::EntryKind::link) return TargetState::link;
    if (kind == platform::EntryKind::directory) return TargetState::directory;
    return TargetState::not_a_file;
}

DurableFile::~DurableFile() { abandon(); }

bool DurableFile::fail(std::string& why, const std::string& what, int err) {
    why = what + ": " + reason(err);
    abandon();
    errno = err;
    return false;
}

bool DurableFile::open(const std::string& target, std::string& why) {
    abandon();
    target_ = target;
    dir_ = directory_of_path(target);
    name_ = name_of(target);
    written_ = 0;
    failed_ = false;
    replaced_mode_ = -1;
    if (name_.empty() || name_ == "." || name_ == "..")
        return fail(why, target + " is not a file name", EISDIR);
    dir_fd_ = platform::directory_open(dir_);
    if (dir_fd_ < 0) return fail(why, "cannot open the directory of " + target, errno);
    std::string what;
    platform::EntryKind kind = platform::EntryKind::other;
    if (platform::entry_at(dir_fd_, name_, kind, &what)) {
        if (kind != platform::EntryKind::file && kind != platform::EntryKind::link) {
            why = target + " is " + what + ", not a file: it is not written over";
            abandon();
            errno = kind == platform::EntryKind::directory ? EISDIR : EINVAL;
            return false;
        }
        struct stat st;
        if (kind == platform::EntryKind::file &&
            ::fstatat(dir_fd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            replaced_mode_ = int(st.st_mode & 07777);
    }
    remove_stale_in(dir_fd_, name_);
    const std::string plain = name_of(temporary_name(target));
    int err = 0;
    for (int i = 0; i <= NAME_TRIES; ++i) {
        temp_name_ = i == 0 ? plain : plain + "." + random_part();
        // Held from before it exists: a run killed the moment after it is
        // made has it noted for the sweep.
        slot_ = platform::hold_temporary(dir_fd_, dir_, temp_name_);
        fd_ = platform::file_open_at(dir_fd_, temp_name_, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW,
                                     0600);
        if (fd_ >= 0) break;
        err = errno;
        platform::release_temporary(slot_);
        slot_ = -1;
        if (err != EEXIST) break;
    }
    if (fd_ < 0) {
        temp_name_.clear();
        return fail(why, "cannot create a file beside " + target, err);
    }
    temp_path_ =
        (dir_ == "." && target.find('/') == std::string::npos ? "" : dir_ + "/") + temp_name_;
    if (dir_ == "/") temp_path_ = "/" + temp_name_;
    return true;
}

bool DurableFile::flush(std::string& why) {
    size_t done = 0;
    while (done < pending_.size()) {
        errno = 0;
        const long n = platform::file_write(fd_, pending_.data() + done, pending_.size() - done);
        if (n <= 0) {
            if (n == 0 && errno == 0) errno = ENOSPC;
            failed_ = true;
            return fail(why, "cannot write " + temp_path_, errno);
        }
        done += size_t(n);
        written_ += n;
    }
    pending_.clear();
    return true;
}

bool DurableFile::write(std::string_view bytes, std::string& why) {
    if (fd_ < 0 || failed_) {
        why = "the file " + target_ + " is not open for writing";
        return false;
    }
    pending_.append(bytes);
    return pending_.size() < FLUSH_BYTES || flush(why);
}

int DurableFile::take_descriptor() {
    lent_fd_ = fd_;
    fd_ = -1;
    return lent_fd_;
}

bool DurableFile::commit(std::string& why) {
    const int fd = fd_ >= 0 ? fd_ : lent_fd_;
    if (fd < 0 || failed_ || temp_name_.empty()) {
        why = "the file " + target_ + " is not open for writing";
        abandon();
        return false;
    }
    if (fd_ >= 0 && !flush(why)) return false;
    const mode_t mode =
        replaced_mode_ >= 0 ? mode_t(replaced_mode_) : mode_t(0666 & ~current_umask());
    ::fchmod(fd, mode);
    if (!platform::file_sync(fd))
        return fail(why, "cannot force " + temp_path_ + " to the disk", errno);
    if (fd_ >= 0) {
        fd_ = -1;
        if (platform::file_close(fd) != 0) return fail(why, "cannot close " + temp_path_, errno);
    }
    // What was asked about may have changed since: a directory, FIFO or
    // device put at the name now is still never replaced.
    std::string what;
    platform::EntryKind kind = platform::EntryKind::other;
    if (platform::entry_at(dir_fd_, name_, kind, &what) && kind != platform::EntryKind::file &&
        kind != platform::EntryKind::link)
        return fail(why, target_ + " is " + what + ", not a file: it is not written over",
                    kind == platform::EntryKind::directory ? EISDIR : EINVAL);
    if (!platform::file_rename_at(dir_fd_, temp_name_, name_))
        return fail(why, "cannot rename " + temp_path_ + " to " + target_, errno);
    // Placed: nothing of it is left to remove.
    platform::release_temporary(slot_);
    slot_ = -1;
    temp_name_.clear();
    lent_fd_ = -1;
    // The rename itself lasts only once the directory has reached the disk.
    // Either way the target now holds the whole new file, so a failure
    // here loses nothing that a second try could save.
    const int err = errno;
    platform::file_sync(dir_fd_);
    errno = err;
    ::close(dir_fd_);
    dir_fd_ = -1;
    return true;
}

void DurableFile::abandon() {
    if (fd_ >= 0) platform::file_close(fd_);
    fd_ = -1;
    lent_fd_ = -1; // the taker closes it
    if (dir_fd_ >= 0 && !temp_name_.empty()) platform::file_delete_at(dir_fd_, temp_name_);
    platform::release_temporary(slot_);
    slot_ = -1;
    temp_name_.clear();
    if (dir_fd_ >= 0) ::close(dir_fd_);
    dir_fd_ = -1;
    pending_.clear();
}
