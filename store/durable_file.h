// Files that appear whole or not at all: the one durable write of the
// station and its tools (a rebuilt index, an export). The bytes go to a
// temporary file beside the target, which is forced to the disk and
// renamed over the target only once complete, so that a writer killed at
// any moment leaves the old file, no file, or the complete new one, never
// part of one.
//
// Everything happens relative to the target's directory, held open from
// open to commit: the temporary is made there with O_CREAT | O_EXCL |
// O_NOFOLLOW, renamed there, and the directory synced there, so a rename
// of the directory or a link planted meanwhile changes nothing. A target
// that is there must be a regular file or a link: a link is replaced as
// the link, never followed; a directory, a FIFO, a device or a socket is
// refused, by name and kind. Every refusal and failure names the file and
// the reason.
//
// The temporary of FINAL is FINAL.tmp-PID-HOST (PID-HOST.XXXXXX when that
// name is taken by something not ours): the process and machine that
// write it. It is held (platform hold_temporary) from the moment it exists:
// removed on every way out of the run, the signal paths too, and by a later
// start's sweep when the run was killed outright. remove_stale_temporaries
// removes those of writers of this machine that no longer run; it leaves
// alone any of another machine, or of a writer still at work, and anything
// that is not a plain file.
//
// The temporary is made 0600; at commit it takes the mode of the file it
// replaces, or 0666 less the umask for a new one.
//
// Syncing, renaming and opening go through the platform's file seam, where
// a test makes them fail.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class DurableFile {
  public:
    DurableFile() = default;
    // An uncommitted file is abandoned.
    ~DurableFile();
    DurableFile(const DurableFile&) = delete;
    DurableFile& operator=(const DurableFile&) = delete;

    // Holds the target's directory open, checks what is at the target, and
    // makes the temporary. False, with the reason in why and errno set,
    // when it cannot.
    bool open(const std::string& target, std::string& why);
    // The temporary's descriptor while it is written; -1 when none is open.
    int descriptor() const { return fd_ >= 0 ? fd_ : lent_fd_; }
    // Hands the descriptor to a writer of records (an index), which writes
    // through it and closes it itself, before or after the commit; write
    // is then no longer used.
    int take_descriptor();
    // Buffers the bytes; false (and the reason) once a write has failed.
    bool write(std::string_view bytes, std::string& why);
    // Writes what is buffered, forces the file to the disk, gives it its
    // mode and renames it over the target, then forces the directory.
    // False with the reason, errno set, the temporary removed and the
    // target as it was.
    bool commit(std::string& why);
    // Removes the temporary (and closes its descriptor unless it was
    // taken).
    void abandon();

    int64_t bytes_written() const { return written_; }
    const std::string& temporary_path() const { return temp_path_; }
    const std::string& target() const { return target_; }

  private:
    bool flush(std::string& why);
    bool fail(std::string& why, const std::string& what, int err);

    int dir_fd_ = -1;
    int fd_ = -1;
    int lent_fd_ = -1; // taken by a writer of records, still ours to sync
    int slot_ = -1;    // of the held temporary
    std::string target_, dir_, name_, temp_name_, temp_path_;
    std::string pending_;
    int64_t written_ = 0;
    bool failed_ = false;
    int replaced_mode_ = -1; // the mode of the file replaced, -1: none
};

// What is at a path, never following its last name: for the question an
// operator is asked before a file is written there.
enum class TargetState {
    missing,     // nothing: a new file
    file,        // a regular file, replaced
    link,        // a symbolic link, replaced as the link
    directory,   // refused
    not_a_file,  // a FIFO, device or socket: refused
    unreachable, // its directory cannot be opened
};
// *what says the kind in words ("a directory", "a FIFO (named pipe)" ...)
// or, for unreachable, the reason.
TargetState durable_target(const std::string& path, std::string* what = nullptr);

// The directory part of a path ("." when it has none, "/" for the root).
std::string directory_of_path(const std::string& path);

// The temporary name of final_path for this process.
std::string temporary_name(const std::string& final_path);

// Removes the temporaries of final_path left by writers of this machine
// that no longer run (and an earlier one of this process).
void remove_stale_temporaries(const std::string& final_path);
