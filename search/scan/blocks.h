// The block source of the answer search: the document data file as it
// lies on disk, mapped (or, where the system refuses the mapping, read a
// block at a time), and its cut into the blocks the scan works on.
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

// The document data file opened for one scan. Owns its descriptor and
// mapping until close_data_file.
struct DataFile {
    int fd = -1;
    int64_t length = 0;
    const uint8_t* map = nullptr; // the whole file, when mapped
    StoredMarks marks;
};

// Opens path read-only (by its DOS-style name) and, for the mapped source,
// maps it; when the mapping is refused the file is read instead. False when
// it cannot be opened.
bool open_data_file(DataFile& f, const std::string& path, BlockSource source);
void close_data_file(DataFile& f);

// Reads the n bytes at pos into buf. Returns false when fewer come (the
// file shrank) or the read fails. Pre: called from one thread at a time.
bool read_data(const DataFile& f, int64_t pos, uint8_t* buf, int32_t n);

// The bytes of the window at start: min(BLOCK_BYTES, length - start).
int32_t window_at(const DataFile& f, int64_t start);

// The cut of a window of n bytes (n >= 1): false when it is invalid, else
// len is the length of its block.
bool cut_window(const uint8_t* window, int32_t n, const StoredMarks& marks, int32_t& len);

// Mapped files: brings [from, to) into the mapping ahead of its readers
// (one read a page; may fault, so it runs guarded), and gives the whole
// pages of [from, to) back once nothing reads them any more.
void touch_range(const DataFile& f, int64_t from, int64_t to);
void release_range(const DataFile& f, int64_t from, int64_t to);
