// Fixed-length record files: a header record, a free list, and record I/O
// by record number.
//
// Every failure of the I/O itself (seek, short transfer, close) is fatal: the
// message goes to the console error stream, the program waits for one key and
// ends with exit status 7. Only create and open report failure, through
// op_ok. A read that fails once the run can go on without the work in hand
// goes to the read failure handler instead, when one is set.
//
// File layout (all integers little-endian). Record n of length L occupies
// bytes n*L .. n*L+L-1; record 0 is the header:
//
//   offset  size  meaning
//   0       4     int32 head of the free list (record number), -1 when empty
//   4       4     int32 number of records on the free list
//   8       4     int32 root node record number (index files; 0 otherwise)
//   12      4     int32 record positions in use, header included, at last close
//   16      L-16  filler, kept as it was found
//
// A free record holds the next free record number (-1 at the end) in bytes
// 0-3. A live data record has four zero bytes there; its contents follow from
// byte 4.
#pragma once

#include "platform/bytes.h"

#include <cstddef>
#include <cstdint>

// Largest record length this layer handles (data records and index nodes).
constexpr int SHARED_BUFFER_BYTES = 2416;
constexpr int HEADER_BYTES = 16;
constexpr int FILE_NAME_BYTES = 64;

struct RecordFile {
    int handle = -1;          // descriptor of the open file, -1 when closed
    int32_t free_head = -1;   // header bytes 0-3
    int32_t free_count = 0;   // header bytes 4-7
    int32_t root = 0;         // header bytes 8-11
    int32_t saved_count = 0;  // header bytes 12-15
    int32_t next_rec = 0;     // record positions in use; the next append
    uint16_t rec_len = 0;
    char name[FILE_NAME_BYTES] = {}; // path, for the messages only
    // Opened read-only because the medium refuses writing: closing writes
    // nothing.
    bool read_only = false;
    // Record positions when the file was opened (0 after a create): a run
    // that appended nothing leaves the saved count as another program left
    // it.
    int32_t opened_count = 0;
    // Record 0 as it lies on disk (read at open, written at create): close
    // writes the 16 header bytes over it, keeps the filler unchanged, and
    // writes nothing when those bytes are the same.
    uint8_t header_record[SHARED_BUFFER_BYTES] = {};
};

// Outcome of the last create/open here and of the index operations. Owned by
// this layer; read by callers right after the call.
extern bool op_ok;

// The layer's one shared buffer (header reads and writes, free-list upkeep).
// Owned here for the whole run.
uint8_t* shared_record_buffer();

// True once init_index has set up the node cache; create and open refuse to
// run before.
bool store_initialised();
void set_store_initialised(bool on);

// Creates or truncates the file and writes its header as record 0; never
// through a link. op_ok false (file unchanged) when the file cannot be
// created.
void create_file(RecordFile& f, const char* path, int rec_len);
// The same for a file that must not exist yet (a missing data file):
// never one that is there, nor through a link. op_ok false, errno set,
// when it is there or cannot be made.
void create_new_file(RecordFile& f, const char* path, int rec_len);
// The same on a new, empty file already open read-write as fd (a durable
// write's temporary), which the record file then owns and closes; name is
// for the messages.
void create_file_on(RecordFile& f, int fd, const char* name, int rec_len);
// Opens read-write, else read-only when the file exists but refuses writing;
// reads the header. op_ok false when the file cannot be opened.
void open_file(RecordFile& f, const char* path, int rec_len);
// Writes the header when it differs from the one on disk (never when
// read-only) and closes the file. The saved count becomes the record
// positions in use only when the run added some.
void close_file(RecordFile& f);
// Writes the header now when it differs from the one on disk; the file
// stays open.
void write_header(RecordFile& f);

// Pre: buf holds f.rec_len bytes. Fatal on seek failure or short transfer.
void get_rec(RecordFile& f, int32_t rec, void* buf);
void put_rec(RecordFile& f, int32_t rec, const void* buf);
// Pre: buf holds count * f.rec_len bytes. count records from first in one
// transfer each way, with the same fatal ends (the messages name first).
void get_recs(RecordFile& f, int32_t first, int32_t count, void* buf);
void put_recs(RecordFile& f, int32_t first, int32_t count, const void* buf);

// A record number for a new record: the head of the free list, else the next
// record number. The record itself is not written.
int32_t new_rec(RecordFile& f);
// Record positions in use, header included.
int32_t rec_count(const RecordFile& f);
// Whole records in the file now (file length / record length).
int32_t file_rec_count(RecordFile& f);

// Record I/O's fatal way out: message on the console error stream, one key,
// exit status 7. Also used by the index layer for a corrupt index.
[[noreturn]] void record_fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The exit status record_fatal ends with (7 unless set): a tool with a
// status of its own for a failed read or write sets it once at start.
void set_record_fatal_status(int status);

// Where a failed read of a record (get_rec, get_recs: a seek or a short
// transfer) goes when it is set: the message, which names the file and the
// record. The handler must not return (it unwinds to where the run goes
// on); nullptr puts the fatal end back. Writes, closes and a corrupt index
// stay fatal: what they leave cannot be gone on from.
using ReadFailureHandler = void (*)(const char* message);
void set_read_failure_handler(ReadFailureHandler handler);
