// Encoding and decoding of stored windows and of the library directory.
#include "window/window_file.h"

#include "platform/bytes.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace window_file {


// Converts windows to and from their stored byte layout, and builds and searches the library
// directory. store_window puts record, exit keys, fields and picture back to back; build_library
// appends such blocks behind a directory of fixed slots, which find_entry searches by the key
// library_key makes. Encoders and decoders are pairs that share literal offsets, so a change to
// one needs the same change in the other. Nothing here keeps state between calls.
std::string_view LibraryEntry::name() const {
    const char* text = reinterpret_cast<const char*>(bytes);
    return std::string_view(text, strnlen(text, LIBRARY_NAME_BYTES));
}
uint32_t LibraryEntry::offset() const { return get_u32(bytes + 14); }
bool LibraryEntry::in_use() const { return get_u16(bytes + 18) != 0; }

void encode_record(const Window& w, uint8_t out[RECORD_BYTES]) {
    // Bytes 7 to 35 are not written below, so this is what makes the pointer fields zero in the
    // stored form.
    std::memset(out, 0, RECORD_BYTES);
    out[0] = w.row;
    out[1] = w.col;
    out[2] = w.height;
    out[3] = w.width;
    out[4] = w.frame;
    out[5] = w.text_attr;
    out[6] = w.sel_attr;
    out[36] = w.field_count;
    out[37] = w.current_field;
    put_u16(out + 38, w.next_key);
    put_u16(out + 40, w.prev_key);
    put_u16(out + 42, w.left_key);
    put_u16(out + 44, w.right_key);
    put_u16(out + 46, w.up_key);
    put_u16(out + 48, w.down_key);
}

// Values are taken as they stand: a frame kind of 9 passes through here, and fits_screen is what
// turns it down.
void decode_record(const uint8_t in[RECORD_BYTES], Window& w) {
    w.row = in[0];
    w.col = in[1];
    w.height = in[2];
    w.width = in[3];
    w.frame = in[4];
    w.text_attr = in[5];
    w.sel_attr = in[6];
    w.field_count = in[36];
    w.current_field = in[37];
    w.next_key = get_u16(in + 38);
    w.prev_key = get_u16(in + 40);
    w.left_key = get_u16(in + 42);
    w.right_key = get_u16(in + 44);
    w.up_key = get_u16(in + 46);
    w.down_key = get_u16(in + 48);
}

void encode_field(const WindowField& f, uint8_t out[FIELD_BYTES]) {
    out[0] = f.row;
    out[1] = f.col;
    out[2] = f.attr;
    out[3] = f.width;
    out[4] = f.part;
    out[5] = f.type;
    put_u16(out + 6, f.offset);
    put_u16(out + 8, f.length);
    out[10] = f.order;
    // The hot key takes bytes 11 and 12, an odd offset with no padding before it.
    put_u16(out + 11, f.hot_key);
    out[13] = f.action;
}

WindowField decode_field(const uint8_t in[FIELD_BYTES]) {
    WindowField f{};
    f.row = in[0];
    f.col = in[1];
    f.attr = in[2];
    f.width = in[3];
    f.part = in[4];
    f.type = in[5];
    f.offset = get_u16(in + 6);
    f.length = get_u16(in + 8);
    f.order = in[10];
    f.hot_key = get_u16(in + 11);
    f.action = in[13];
    return f;
}

void encode_hot_keys(const uint16_t* keys, uint8_t out[HOT_KEY_BYTES]) {
    // A null list is stored as all zeros, which reads back as an empty list. Otherwise every word
    // is read, even past the terminator, so keys must have HOT_KEY_WORDS entries.
    for (int i = 0; i < HOT_KEY_WORDS; ++i) put_u16(out + 2 * i, keys ? keys[i] : 0);
}

void decode_hot_keys(const uint8_t in[HOT_KEY_BYTES], uint16_t* keys) {
    for (int i = 0; i < HOT_KEY_WORDS; ++i) keys[i] = get_u16(in + 2 * i);
}

bool fits_screen(const Window& w) {
    if (w.frame > 2 || w.field_count > MAX_WINDOW_FIELDS) return false;
    if (w.height < 1 || w.width < 1) return false;
    int bottom = w.row + w.height; // one past the last row used
    int right = w.col + w.width;
    // A frame at row 0 or column 0 adds nothing to the area measured here.
    if (w.frame == 1 && w.row >= 1 && w.col >= 1) {
        bottom += 1;
        right += 1;
    } else if (w.frame == 2) {
        // Unlike in off_screen_reason, the shadow's row below counts: row 20 with height 5 gives
        // 26 and is refused.
        bottom += 1;
        right += 2;
    }
    return bottom <= SCREEN_ROWS && right <= SCREEN_COLS;
}

std::vector<uint8_t> store_window(const Window& w, const uint8_t* image) {
    // A negative size would turn into a huge one in the cast, hence the floor of 0.
    const size_t image_bytes = static_cast<size_t>(std::max(0, image_size(&w)));
    std::vector<uint8_t> out(HEADER_BYTES + FIELD_BYTES * size_t{w.field_count} + image_bytes);
    encode_record(w, out.data());
    encode_hot_keys(w.hot_keys, out.data() + RECORD_BYTES);
    for (int i = 0; i < w.field_count; ++i)
        encode_field(w.fields[i], out.data() + HEADER_BYTES + FIELD_BYTES * i);
    // Without an image the picture keeps its full size and stays zero, as the vector was created.
    // With 3 fields it starts at 100 + 42 = 142.
    if (image != nullptr)
        std::memcpy(out.data() + HEADER_BYTES + FIELD_BYTES * w.field_count, image, image_bytes);
    return out;
}

std::string library_key(std::string_view tag_path) {
    std::string key;
    // A path of four characters or fewer gives an empty key; wnd\retm.scr gives RETM.SCR.
    if (tag_path.size() > 4) key = tag_path.substr(4, LIBRARY_KEY_CHARS);
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

int find_entry(const uint8_t directory[LIBRARY_DIRECTORY_BYTES], std::string_view key) {
    for (int i = 0; i < LIBRARY_ENTRIES; ++i) {
        LibraryEntry entry;
        std::memcpy(entry.bytes, directory + i * LIBRARY_ENTRY_BYTES, LIBRARY_ENTRY_BYTES);
        // The first unused slot ends the search, so used entries must stand together from the
        // start of the directory.
        if (!entry.in_use()) return -1;
        if (entry.name() == key) return i;
    }
    return -1;
}

bool build_library(const std::vector<LibraryMember>& members, std::vector<uint8_t>& out,
                   std::string& error) {
    if (members.size() > LIBRARY_ENTRIES) {
        error = "a library holds at most 100 windows";
        return false;
    }
    out.assign(LIBRARY_DIRECTORY_BYTES, 0);
    for (size_t i = 0; i < members.size(); ++i) {
        const LibraryMember& m = members[i];
        // The limit of 13 leaves at least one zero byte of the 14 as the terminator.
        if (m.name.empty() || m.name.size() >= LIBRARY_NAME_BYTES) {
            error = "window name '" + m.name + "' must have 1 to 13 characters";
            return false;
        }
        // The pointer is taken anew for each member, because the insert below may move the
        // vector's storage.
        uint8_t* entry = out.data() + i * LIBRARY_ENTRY_BYTES;
        std::memcpy(entry, m.name.data(), m.name.size());
        // The size before the append is where this window will start: the first at 2000 and, if
        // that one has 500 bytes, the next at 2500.
        put_u32(entry + 14, static_cast<uint32_t>(out.size()));
        put_u16(entry + 18, 1);
        out.insert(out.end(), m.stored.begin(), m.stored.end());
    }
    return true;
}

} // namespace window_file
