// The archive's one writer at a time: a lock file in the archive
// directory, "archive.lock", write-locked as a whole by the program that
// changes the archive (the data-entry tool, or a station rebuilding an
// index in place) for as long as it writes. Readers never take it: they
// may sit on read-only media, and the writer's order of writing is what
// keeps them right.
//
// The file holds, blank-padded to 64 bytes each, the line "PID HOST" of
// its last holder (what a second writer names when it has to wait) and a
// line of what that holder was doing that a kill would leave half done
// (the holder's own words, blank once done). The file stays when the lock
// is let go; it is never followed through a link.
#pragma once

#include "platform/platform.h"

#include <functional>
#include <string>

constexpr const char* WRITER_LOCK_NAME = "archive.lock";

struct WriterLock {
    int fd = -1; // the open lock file while the lock is held, -1 otherwise
    // The second line as the last holder left it, read when the lock was
    // taken (trailing blanks cut): what a writer killed meanwhile was at.
    std::string left_doing;
    bool held() const { return fd >= 0; }
};

// Takes the lock of the archive in dir, making the lock file when it is
// missing. With wait, a lock another writer holds is waited for, on_wait
// told first whom it waits for ("process 1234 on host"); without, that is
// busy, and holder says whom. failed: the lock file cannot be made or
// opened (errno set).
platform::LockOutcome take_writer_lock(const std::string& dir, bool wait, WriterLock& lock,
                                       std::string* holder = nullptr,
                                       const std::function<void(const std::string&)>& on_wait = {});
void release_writer_lock(WriterLock& lock);

// Pre: the lock is held. Puts doing as the second line (at most 63 bytes,
// "" when done) and forces it to the disk; false, errno set, when that
// fails.
bool write_writer_doing(WriterLock& lock, const std::string& doing);
