// The block source of the answer search: the document data file as it
// lies on disk, mapped (or, where the system refuses the mapping, read in
// large ranges), and its cut into the blocks the scan works on.
//
// Blocks are logical windows over the file. A block starts where the one
// before it ended; its window is the BLOCK_BYTES from there (fewer at the
// end of the file). A full window is cut exactly at its last record-start
// byte 01h after its first byte, so that the next block begins with it and
// every record of normal size lies whole in one block; a full window
// without one (a stretch longer than a block) is cut exactly at its last
// 08h mark. A full window with neither is invalid. Nothing is descrambled:
// the marks are looked for as the file stores them.
#pragma once

#include "search/scan/places.h"

#include <cstdint>
#include <string>

constexpr int32_t BLOCK_BYTES = 64000;

enum class BlockSource {
    mapped, // the file mapped whole, searched in place
    read,   // each block's window read into a buffer of its own
};

// What the data file was when a scan opened it. A file that is cut,
// written or replaced while it is read gives hits of no one state of it:
// the scan checks at its end that it is still this. Grown is still this:
// the writer only appends, and the scan reads the length it took.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = -1;
    int64_t modified_ns = 0;
};

// The document data file opened for one scan. Owns its descriptor and
// mapping until close_data_file.
struct DataFile {
    int fd = -1;
    int64_t length = 0;
    const uint8_t* map = nullptr; // the whole file, when mapped
    StoredMarks marks;
    std::string path;      // as opened (DOS-style)
    FileIdentity identity; // at the opening
};

// Opens path read-only (by its DOS-style name) and, for the mapped source,
// maps it; when the mapping is refused the file is read instead. False when
// it cannot be opened.
bool open_data_file(DataFile& f, const std::string& path, BlockSource source);
void close_data_file(DataFile& f);

// True when the file at the path opened is still the file that was opened
// (device and inode), of the size and modification time it had then, and
// the open file still has them too. Called once the scan has read its
// last block, on every source: a file cut within its last page reads as
// zeros through the mapping and faults nowhere.
bool data_file_unchanged(const DataFile& f);

// Reads the n bytes at pos into buf. Returns false when fewer come (the
// file shrank) or the read fails. Pre: called from one thread at a time.
bool read_data(const DataFile& f, int64_t pos, uint8_t* buf, int32_t n);
// Reads up to n bytes at pos into buf without moving the file's position,
// so that any number of threads may read at once; the bytes that came (as
// many as were asked unless the file shrank or a read failed).
int64_t read_range(const DataFile& f, int64_t pos, uint8_t* buf, int64_t n);

// The bytes of the window at start: min(BLOCK_BYTES, length - start).
int32_t window_at(const DataFile& f, int64_t start);

// The cut of a window of n bytes (n >= 1): false when it is invalid, else
// len is the length of its block.
bool cut_window(const uint8_t* window, int32_t n, const StoredMarks& marks, int32_t& len);
