// The PC services the station is written against, provided on Linux.
//
// Everything above this layer reaches the machine only through these calls:
// an 80x25 colour text video memory with cursor, palette, border and font;
// a keyboard giving (character, scan code) pairs; files named the DOS way;
// heap, disk and handle probes; the environment, child programs and exit
// handlers; and the console output streams, which are interpreted onto the
// video memory so the operator sees them in place.
//
// The video memory and the keyboard are served by a back end: the terminal
// (platform/terminal) for the real program, memory and scripted keys
// (platform/headless) for tests. Exactly one back end is installed at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

constexpr int ROWS = 25;
constexpr int COLS = 80;
constexpr int VIDEO_BYTES = ROWS * COLS * 2;

// ---------------------------------------------------------------- video
// Cell (row, col) is at byte row * 160 + col * 2: character code, then
// attribute (background << 4 | foreground). Owned by the platform for the
// whole run; all zero at start. Writers change it freely; the back end shows
// the changes at the next flush (at the latest before a blocking key read).
uint8_t* video();

void set_cursor_pos(int row, int col);
void get_cursor_pos(int& row, int& col);
// Scan lines of the text cursor, as the video BIOS takes them: a start value
// with bit 5 set (0x20, e.g. 0x26) hides the cursor.
void set_cursor_shape(int start, int end);
void get_cursor_shape(int& start, int& end);
// Palette register reg (0-15) shows EGA colour value (0-63, rgbRGB bits).
void set_palette_register(int reg, int ega_value);
int palette_register(int reg);
// true: attribute bit 7 selects bright backgrounds (no blinking).
void set_background_intensity(bool bright);
// Colour (0-15, through the palette) of the area outside the 80x25 grid.
void set_border_colour(int colour);
// 256 glyphs of 16 bytes, top row first. A terminal cannot load a font; its
// back end shows each cell as the Unicode character of the glyph chosen for
// it (charset::choose_glyphs) instead.
void load_font(const uint8_t* glyphs4096);
// Show what changed in the video memory now.
void flush_video();

// ------------------------------------------------------------- keyboard
struct KeyStroke {
    uint8_t ch;   // character code, 0 for keys without a character
    uint8_t scan; // PC keyboard scan code
};
// Blocks until a key arrives (flushing the video first).
KeyStroke read_keystroke();
// True when a key is waiting; consumes nothing.
bool key_waiting();
// Drops every key typed ahead.
void discard_keys();

// ------------------------------------------------------ console streams
// Text written to standard output (stream 1) or standard error (stream 2)
// lands on the video memory at the console cursor in attribute 0x07, with
// "\n", "\r", "\a" (bell), ESC [ row ; col H and ESC [ 2 J interpreted.
// Standard error text is also kept and written to the real standard error
// once the terminal has been restored.
void console_write(int stream, std::string_view text);
void console_printf(int stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Text for the real stream only (1 or 2), written once the terminal has
// been restored, never shown on the screen: a notice about the run that the
// operator reads after it.
void console_note(int stream, std::string_view text);
void bell();

// ----------------------------------------------------------------- files
// The program's own names: paths are built with '/'; a '\' in a given
// path is read as a separator. When the exact name does not exist, an
// existing file whose name differs only in case is used instead (archives
// copied from DOS carry upper-case names); new files get the exact name.
// The last name "nul" alone (any case) is /dev/null: the program's own
// name for the null device. A drive prefix "X:" is dropped (there are no
// drives here); callers that must refuse some drives ask drive_letter
// first. Names an operator types are plain Linux paths and never come
// through here: no null device, no case-blind match.
//
// A path into the run's work directory (work_dir(), '/', one name) is
// reached relative to the directory's descriptor by every call below,
// never through a link; new files there are mode 0600.
std::string resolve_path(std::string_view dos_path);
// The upper-case drive letter of a path written with one ("B:\STATION" gives
// 'B'), or 0 when it has none.
char drive_letter(std::string_view dos_path);

enum OpenMode : int { OPEN_READ = 0, OPEN_WRITE = 1, OPEN_READ_WRITE = 2 };
// -1 on failure. file_create makes or truncates the file (read-write),
// never through a link (ELOOP).
int file_open(std::string_view dos_path, int mode);
int file_create(std::string_view dos_path);
// Returns the new position, or -1 when the seek fails.
int64_t file_seek(int fd, int64_t offset, int whence);
// Bytes transferred (short counts are reported as they are), -1 on error.
long file_read(int fd, void* buf, size_t n);
long file_write(int fd, const void* buf, size_t n);
// Reads up to n bytes at offset in one call (pread), leaving the file
// position where it was. Bytes read (short counts as they are), -1 on
// error; errno ESPIPE, EINVAL or EOVERFLOW when the offset itself cannot be
// reached (what a failed seek would have said).
long file_read_at(int fd, void* buf, size_t n, int64_t offset);
int file_close(int fd);
// File length in bytes, leaving the position where it was; -1 on error.
int64_t file_length(int fd);
// Makes a new file, never one that exists already nor through a link
// (O_EXCL): read-write, with the given permission bits. -1 on failure.
int file_create_new(std::string_view dos_path, int permissions);
bool file_delete(std::string_view dos_path);
bool file_exists(std::string_view dos_path);
// Forces an open file's data to the disk (fsync). True when done, and on a
// file system that cannot (EINVAL): nothing more is to be had there. False,
// errno set, when the data may not have reached the disk.
bool file_sync(int fd);
// Forces a directory's entries to the disk, so that a rename into it lasts
// a power cut; true as file_sync is.
bool directory_sync(std::string_view dos_path);
// Renames from to to, replacing any file there: at no moment is to
// missing or partly either (rename). False, errno set, on failure; both
// names are then as they were.
bool file_rename(std::string_view from, std::string_view to);

enum class EntryKind { file, directory, link, other };
struct DirEntry {
    std::string name;
    EntryKind kind; // of the entry itself: a link is a link, never followed
};
// The entries of a directory but "." and "..", in the order the system
// gives them; empty when it cannot be read.
std::vector<DirEntry> list_directory(std::string_view dos_path);
// The same of a directory open as dir_fd (O_DIRECTORY), which stays open:
// for callers that then reach the entries with openat on the same
// directory, never through a path that may have changed meanwhile.
std::vector<DirEntry> list_directory(int dir_fd);
// Files in a directory held open: the calls of durable writes and other
// files made where others may also write. directory_open takes a plain
// path (no DOS names) and gives -1 on failure, errno set.
int directory_open(std::string_view path);
// openat through the seam (O_CLOEXEC added); -1 on failure.
int file_open_at(int dir_fd, const std::string& name, int flags, int permissions);
// Renames within the directory, replacing what is at to (a link there is
// replaced as the link, never followed). False, errno set, on failure.
bool file_rename_at(int dir_fd, const std::string& from, const std::string& to);
bool file_delete_at(int dir_fd, const std::string& name);
// What name in the directory is, never following a link: false when
// nothing is there (errno ENOENT) or it cannot be told. *what, when given,
// says it in words ("a directory", "a FIFO (named pipe)", "a character
// device" ...).
bool entry_at(int dir_fd, const std::string& name, EntryKind& kind, std::string* what = nullptr);
// Buffered stream of the C library over the resolved path; null on failure.
// The mode is fopen's ("rb", "w+b" ...); an "x" in it creates the file
// exclusively (fails when it exists).
std::FILE* stream_open(std::string_view dos_path, const char* mode);

// What tells one version of a file from the next: the file itself (device
// and inode; a new copy renamed over the name is another file) and its
// length (a file appended to has grown). exists is false when the name
// leads to nothing.
struct FileIdentity {
    bool exists = false;
    uint64_t device = 0, inode = 0;
    int64_t size = 0;
    int64_t modified_ns = 0; // the last write, ns since the epoch (not compared)
    bool same_file(const FileIdentity& o) const {
        return exists == o.exists && device == o.device && inode == o.inode;
    }
    bool operator==(const FileIdentity& o) const { return same_file(o) && size == o.size; }
};
FileIdentity file_identity(std::string_view dos_path);
FileIdentity file_identity(int fd);

// A write lock on a whole open file, held by the open file itself (not by
// the process) until it is closed: what makes one writer of an archive at a
// time. wait: block until it is free. Readers never take it.
enum class LockOutcome { taken, busy, failed };
LockOutcome file_lock(int fd, bool wait);
// Whether another open file holds the lock now (taking nothing).
bool file_locked(int fd);

// Fault-injection seam for tests: the calls above go through this table.
// A positioned read is its own entry (read_at), not a seek and a read: a
// test that fails the reads of record files replaces read_at.
struct FileOps {
    int (*open)(const char* path, int flags, int mode);
    long (*read)(int fd, void* buf, size_t n);
    long (*write)(int fd, const void* buf, size_t n);
    int64_t (*seek)(int fd, int64_t offset, int whence);
    int (*close)(int fd);
    long (*read_at)(int fd, void* buf, size_t n, int64_t offset);
    int (*sync)(int fd);                             // file_sync, directory_sync
    int (*rename)(const char* from, const char* to); // file_rename
    // Files reached relative to a directory: the work directory's, and
    // file_open_at / file_rename_at.
    int (*open_at)(int dir_fd, const char* name, int flags, int mode);
    int (*rename_at)(int dir_fd, const char* from, const char* to);
};
FileOps& file_ops();
void reset_file_ops();

// -------------------------------------------------- heap, disk, handles
// Zero-filled allocation that tests can make fail (see set_heap_limit).
void* heap_alloc(size_t bytes);
void heap_free(void* p);
// Bytes the station may still allocate: a fixed budget less what the
// allocator reports in use. Equal between two points when nothing leaked.
uint32_t free_memory();
// Tests: allocations that would bring the bytes in use above the limit
// fail; 0 removes the limit.
void set_heap_limit(size_t bytes_in_use_limit);
// Bytes the allocator reports in use (the figure the two above work from).
size_t heap_in_use();
// A mark in the heap's history, and the freeing of every block taken after
// it and still held: how work given up half-way, its stack unwound, gives
// back what it held. Pre: no block taken since the mark is in use any more.
uint64_t heap_mark();
// Returns the number of blocks freed.
size_t heap_release_since(uint64_t mark);

// Free bytes on the file system that holds dir (statvfs).
uint64_t disk_free(std::string_view dir);
// Tests: make disk_free report this value; a negative value removes it.
void set_disk_free_override(int64_t bytes);

// The descriptor the next opened file would get, or -1 when none is free.
int lowest_free_handle();

// ---------------------------------------------------------- environment
void env_set(const std::string& name, const std::string& value);
// Null when unset.
const char* env_get(const char* name);

// ------------------------------------------------ directories, programs
std::string current_dir();
bool change_dir(std::string_view dos_path);
// True when this process may create and delete files in the directory.
bool dir_writable(std::string_view dos_path);
// The running program's own path, from the system (/proc/self/exe).
std::string program_path();

// Runs a program with arguments and waits for it, handing the terminal over
// while it runs and taking it back (and redrawing) afterwards. Returns its
// exit status, or -1 when it could not be started.
// args are the arguments after the program's name (which becomes argv[0]);
// no shell is involved and the program is not searched for on PATH.
// A program in the work directory is run from its descriptor (fexecve of
// the file opened there without following a link), with the work
// directory as its current directory: give it the files it is to read by
// their bare names.
int run_child(const std::string& program, const std::vector<std::string>& args);

// ------------------------------------------------------------ processes
// Whether process pid may still run: it exists, or it is another user's,
// which this one may not signal (EPERM). Never for pid <= 0. Tells a file
// left by a writer that is gone from one still being written.
bool process_alive(long pid);
// This machine's name (gethostname); "localhost" when it has none.
std::string host_name();

// -------------------------------------------------------- work directory
// The run's private work directory, for the files the station writes for
// itself (the answer work file, the paste file, the extracted start-up
// viewer and pictures), so that the program's and the archive's
// directories may be read-only and shared by any number of stations.
// Made once per run, mode 0700, named station-<uid>-<pid>-XXXXXX so that a
// later start can tell whose it is, and locked while the station runs.
// It is made under TMPDIR (or /tmp when TMPDIR is unset or empty) only
// when that directory belongs to root or to this user and others cannot
// write in it, or it is sticky (as /tmp is): otherwise another user could
// rename the work directory and put a link in its place. Such a TMPDIR
// gives way to XDG_RUNTIME_DIR, checked the same way, with *notice saying
// so; without one that passes, no work directory is made.
//
// The directory is held open for the run and every file call reaches the
// files in it relative to that descriptor (see resolve_path). Removed with
// everything in it on every way out: the exit path (after the exit
// handlers), a second termination signal, a crash. A station killed
// outright (SIGKILL) leaves it behind; remove_stale_work_dirs at a later
// start removes it.
//
// Makes it and returns its absolute path; "" with the reason in *error
// when it cannot be made. Once made, later calls return the same path.
std::string make_work_dir(std::string* error = nullptr, std::string* notice = nullptr);
// Its path; "" when none was made or it has been removed.
const std::string& work_dir();
// Removes the temporaries held (hold_temporary), then the work directory
// and everything in it, never following a link: by its descriptor, and
// under whatever name it has come to have in its base; nothing when there
// is none, or in a process other than the one that made it.
// Async-signal-safe.
void remove_work_dir();
// Where work directories are made: once one is made, the base it was made
// in; before, TMPDIR, or /tmp.
std::string work_dir_base();
// Removes the work directories in work_dir_base() left by stations of this
// user that no longer run: named for this uid, owned by it, their pid gone
// and their lock free; links and other users' directories are never
// touched. With each goes what its run held as temporaries outside it
// (hold_temporary) and was killed before it could remove. Returns how many
// directories were removed.
int remove_stale_work_dirs();

// A temporary file being written outside the work directory (a durable
// write's, named NAME.tmp-PID-HOST), in a directory held open as dir_fd at
// dir_path: removed on every way out, the signal paths too, and, when the
// run is killed outright, by the sweep of a later start (noted in the work
// directory; only a plain file of this user whose name holds the killed
// run's pid). Returns a slot, or -1 when none is free (the caller's own
// clean-up still runs on the ordinary ways out).
int hold_temporary(int dir_fd, const std::string& dir_path, const std::string& name);
// The temporary was renamed into place or removed: nothing left to remove.
void release_temporary(int slot);

// ----------------------------------------------------------------- exit
// Handlers run in reverse order of registration on every way out: a normal
// end, exit_program, a fatal error, and the termination signals.
void at_exit(void (*handler)());
// Runs the exit handlers, restores the terminal, writes the kept standard
// error text to the real standard error and ends the process. The one way
// out of the program.
[[noreturn]] void exit_program(int status);

// A normal end of main takes the same way out: the platform registers the
// exit path with the C runtime, so returning from main runs the handlers and
// restores the terminal too. run_main makes that explicit and also turns an
// escaping exception into a message on standard error and status 70:
//     int main(int argc, char** argv) { return platform::run_main(station_main, argc, argv); }
int run_main(int (*main_fn)(int, char**), int argc, char** argv);

// SIGTERM, SIGHUP and SIGINT only note their arrival (installed with the
// first back end). The key waits act on it by calling exit_program with
// 128 + the signal's number; long loops without key waits may call this.
// A SIGINT that the terminal itself made (Ctrl-C typed where a child
// program lets the terminal turn it into a signal) is not a termination:
// Ctrl-C is a key. A signal that arrives while a child program runs is
// passed on to it, and the wait for the child ends it after a grace if it
// does not end by itself. A second signal before the exit path has begun
// (the program is stuck away from any key wait) takes the short exit path
// from the handler: the terminal given back, the work directory removed,
// status 128 + the signal's number.
void check_termination();
// The noted termination signal, or 0.
int pending_termination();

} // namespace platform
