// Stored windows (.scr files) and the window library (WINDOW.DAT).
//
// A stored window is a window ready-made: its record, exit keys, fields and
// picture. All numbers are unsigned little-endian.
//
// Stored window:
//   offset             size              content
//   0                  50                window record (below)
//   50                 50                exit keys: 25 16-bit words, 0-terminated
//   100                14 x field count  field records (below)
//   100 + 14 x count   image size        the picture: (char, attr) cells row
//                                        after row over the image-capture
//                                        area; (h+2) x (w+2) x 2 bytes for
//                                        frame kind 1, else h x w x 2
//
// Window record (50 bytes); pointer fields are ignored on reading and
// written as zeros:
//   0 row   1 col   2 height   3 width   4 frame kind (0/1/2)
//   5 text attribute   6 selection attribute
//   7 hot-key list ptr (4)   11 markup ptr (4)   15 data ptr (4)
//   19 save-under ptr (4)    23 save-under is the caller's (1)
//   24 image ptr (4)         28 field table ptr (4)   32 action table ptr (4)
//   36 field count   37 current field
//   38 next-field key (2)   40 previous-field key (2)   42 left key (2)
//   44 right key (2)        46 up key (2)               48 down key (2)
//
// Field record (14 bytes):
//   0 row   1 col   2 attribute   3 width   4 part   5 type
//   6 value offset (2)   8 value length (2)   10 order   11 hot key (2)
//   13 action index
//
// Window library:
//   offset   size   content
//   0        2000   directory: 100 LibraryEntry records of 20 bytes
//   any             stored windows, each at the offset its entry gives
//
// LibraryEntry (20 bytes):
//   0    14   window name, NUL-terminated, upper case (e.g. RETM.SCR)
//   14   4    offset of the stored window from the start of the file
//   18   2    in use: not 0 for an entry in use; an entry with 0 ends the
//             directory
#pragma once

#include "screen/screen.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace window_file {

constexpr int RECORD_BYTES = 50;
constexpr int HOT_KEY_BYTES = HOT_KEY_WORDS * 2;
constexpr int HEADER_BYTES = RECORD_BYTES + HOT_KEY_BYTES;
constexpr int FIELD_BYTES = 14;
constexpr int LIBRARY_ENTRIES = 100;
constexpr int LIBRARY_ENTRY_BYTES = 20;
constexpr int LIBRARY_DIRECTORY_BYTES = LIBRARY_ENTRIES * LIBRARY_ENTRY_BYTES;
constexpr int LIBRARY_NAME_BYTES = 14;
// The part of a tag's path that names a window in the library.
constexpr int LIBRARY_KEY_CHARS = 21;

struct LibraryEntry {
    uint8_t bytes[LIBRARY_ENTRY_BYTES];
    // The name up to its NUL, never past the 14 bytes.
    std::string_view name() const;
    uint32_t offset() const;
    bool in_use() const;
};
static_assert(sizeof(LibraryEntry) == LIBRARY_ENTRY_BYTES);

void encode_record(const Window& w, uint8_t out[RECORD_BYTES]);
// Sets the fields a reader uses; leaves the pointers alone.
void decode_record(const uint8_t in[RECORD_BYTES], Window& w);
void encode_field(const WindowField& f, uint8_t out[FIELD_BYTES]);
WindowField decode_field(const uint8_t in[FIELD_BYTES]);
void encode_hot_keys(const uint16_t* keys, uint8_t out[HOT_KEY_BYTES]);
void decode_hot_keys(const uint8_t in[HOT_KEY_BYTES], uint16_t* keys);

// True when the window's frame kind is 0-2, its field count at most 250 and
// its save-under area and picture lie on the 80x25 screen (a shadowed
// window leaves one row below and two columns to its right).
bool fits_screen(const Window& w);

// The stored form of a window and its picture (image_size(&w) bytes).
std::vector<uint8_t> store_window(const Window& w, const uint8_t* image);

// The directory key for a path written in a <F tag: the path without its
// first four characters ("wnd\"), at most 21 characters, upper case.
std::string library_key(std::string_view tag_path);
// Index of the first in-use entry named key, stopping at the first entry
// not in use; -1 when there is none.
int find_entry(const uint8_t directory[LIBRARY_DIRECTORY_BYTES], std::string_view key);

struct LibraryMember {
    std::string name; // upper case, at most 13 characters
    std::vector<uint8_t> stored;
};
// The library file holding the members in order. False (with a reason)
// when there are more than 100 members or a name does not fit.
bool build_library(const std::vector<LibraryMember>& members, std::vector<uint8_t>& out,
                   std::string& error);

} // namespace window_file
