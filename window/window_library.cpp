// The file form of open_window: a stored window read from the window
// library or from its own file.
//
// Nothing read from a file is trusted: a record whose window does not fit
// the screen, a field count above 250, a file that ends before the record,
// fields or picture it announces, or a field that reaches past the
// caller's data buffer makes the open fail with the open error message and
// the reason; nothing is read past what was allocated for it. A library
// entry that cannot be read falls back to the window's own file.
#include "platform/platform.h"
#include "screen/keyboard.h"
#include "window/data_binding.h"
#include "window/markup_args.h"
#include "window/open_window_parts.h"
#include "window/window.h"
#include "window/window_file.h"

#include <cstring>
#include <string>

namespace {

constexpr int MAX_PATH_CHARS = 79;

// Library state, for the whole run: enabled until its first open fails;
// the directory is read on the first use and kept.
bool library_enabled = true;
bool directory_loaded = false;
uint8_t directory[window_file::LIBRARY_DIRECTORY_BYTES];

struct FileReference {
    std::string path;
    int row = -1; // -1: keep the stored position
    int col = -1;
};

FileReference read_reference(const char* body) {
    FileReference ref;
    const char* p = body + 2; // past "<F"
    while (*p != 0 && *p != ',' && *p != '>') {
        if (ref.path.size() < MAX_PATH_CHARS) ref.path.push_back(*p);
        ++p;
    }
    if (*p == ',') {
        TagArgs a{p + 1};
        const long row = a.next();
        if (row >= 0 && row <= SCREEN_ROWS) ref.row = static_cast<int>(row);
        if (a.more) {
            const long col = a.next();
            if (col >= 0 && col <= SCREEN_COLS) ref.col = static_cast<int>(col);
        }
    }
    return ref;
}

bool read_exact(int fd, void* buffer, long n) {
    return n == 0 || platform::file_read(fd, buffer, static_cast<size_t>(n)) == n;
}

// The library positioned at the window's stored form, or -1 when the
// window is to come from its own file.
int open_from_library(const std::string& path) {
    if (!library_enabled) return -1;
    const char* library_path = platform::env_get("WND_LIB");
    const int fd = library_path ? platform::file_open(library_path, platform::OPEN_READ) : -1;
    if (!directory_loaded) {
        if (fd < 0) {
            report_window_fault("\nFails To Open Window Library File Library Not Activated !",
                                true);
            library_enabled = false;
            return -1;
        }
        std::memset(directory, 0, sizeof directory);
        const long got = platform::file_read(fd, directory, sizeof directory);
        if (got < 0) std::memset(directory, 0, sizeof directory);
        directory_loaded = true;
    } else if (fd < 0) {
        report_window_fault("\nFails To Open Window Library File.", true);
        return -1;
    }
    const int index = window_file::find_entry(directory, window_file::library_key(path));
    if (index < 0) {
        report_window_fault("\nfind error on window name " + path, true);
        platform::file_close(fd);
        return -1;
    }
    window_file::LibraryEntry entry;
    std::memcpy(entry.bytes, directory + index * window_file::LIBRARY_ENTRY_BYTES,
                sizeof entry.bytes);
    if (platform::file_seek(fd, entry.offset(), SEEK_SET) != entry.offset()) {
        // An offset past the end of the library reads nothing: the stored
        // window is then reported as unreadable.
        platform::file_seek(fd, 0, SEEK_END);
    }
    return fd;
}

// Reads record, exit keys, fields and picture into w. Returns why the
// stored window cannot be used, or an empty text when it was read whole.
std::string read_stored_window(int fd, Window* w, const MarkupScan& scan) {
    uint8_t header[window_file::HEADER_BYTES];
    if (!read_exact(fd, header, sizeof header)) return "it ends inside its window record";
    Window stored;
    window_file::decode_record(header, stored);
    if (!window_file::fits_screen(stored))
        return "its record is not a window on the 80x25 screen (position, size, frame kind or "
               "more than 250 fields)";
    window_file::decode_record(header, *w);
    if (scan.frame == 2) w->frame = 2;

    w->hot_keys = static_cast<uint16_t*>(platform::heap_alloc(HOT_KEY_WORDS * sizeof(uint16_t)));
    if (w->hot_keys == nullptr) return "no memory for it";
    window_file::decode_hot_keys(header + window_file::RECORD_BYTES, w->hot_keys);

    if (w->field_count > 0) {
        const long bytes = static_cast<long>(w->field_count) * window_file::FIELD_BYTES;
        auto* raw = static_cast<uint8_t*>(platform::heap_alloc(bytes));
        w->fields = static_cast<WindowField*>(
            platform::heap_alloc(w->field_count * sizeof(WindowField)));
        if (raw == nullptr || w->fields == nullptr) {
            platform::heap_free(raw);
            return "no memory for it";
        }
        const bool whole = read_exact(fd, raw, bytes);
        if (whole) {
            for (int i = 0; i < w->field_count; ++i)
                w->fields[i] = window_file::decode_field(raw + i * window_file::FIELD_BYTES);
        }
        platform::heap_free(raw);
        if (!whole) return "it ends inside its field table";
    }
    w->image = static_cast<uint8_t*>(platform::heap_alloc(image_size(w)));
    if (w->image == nullptr) return "no memory for it";
    if (!read_exact(fd, w->image, image_size(w))) return "it ends inside its picture";
    if (std::string off = off_screen_reason(w, false); !off.empty()) return off;
    return field_off_window_reason(w);
}

// Forgets what a failed read left in w, so that the window's own file can
// be read into it afresh.
void discard_stored(Window* w) {
    platform::heap_free(w->image);
    platform::heap_free(w->fields);
    platform::heap_free(w->hot_keys);
    const char* markup = w->markup;
    ActionProc* actions = w->actions;
    *w = Window{};
    w->markup = markup;
    w->actions = actions;
}

// The window's stored form from the library, else from its own file. An
// entry of the library that cannot be read is reported (naming the
// library) and the own file is read instead. False when neither gave a
// window; the message is then written.
bool load_stored_window(Window* w, const FileReference& ref, const MarkupScan& scan) {
    const int library = open_from_library(ref.path);
    if (library >= 0) {
        const std::string problem = read_stored_window(library, w, scan);
        platform::file_close(library);
        if (problem.empty()) return true;
        const char* library_path = platform::env_get("WND_LIB");
        report_window_fault(std::string("\nread error on window library ") +
                                (library_path ? library_path : "") + ": window " +
                                window_file::library_key(ref.path) + "\n" + problem,
                            true);
        discard_stored(w);
    }
    const int fd = platform::file_open(ref.path, platform::OPEN_READ);
    if (fd < 0) {
        report_window_fault("\nopen error on window file " + ref.path, false);
        return false;
    }
    const std::string problem = read_stored_window(fd, w, scan);
    platform::file_close(fd);
    if (problem.empty()) return true;
    report_open_error("window file " + ref.path, problem);
    return false;
}

} // namespace

void reset_window_library() {
    library_enabled = true;
    directory_loaded = false;
    std::memset(directory, 0, sizeof directory);
}

Window* open_file_window(Window* w, const char* body, const MarkupScan& scan, char prefix,
                         uint8_t* save_buffer, DataBuffer data) {
    const FileReference ref = read_reference(body);
    if (!load_stored_window(w, ref, scan)) {
        free_window(w);
        return nullptr;
    }
    if (const std::string refused = bind_opened(w, data); !refused.empty()) {
        report_open_error("window file " + ref.path, refused);
        free_window(w);
        return nullptr;
    }
    // The stored position may be moved by the tag; the markup's scan is
    // what decides about <V and <I.
    if (ref.row >= 0) w->row = static_cast<uint8_t>(ref.row);
    if (ref.col >= 0) w->col = static_cast<uint8_t>(ref.col);
    if (const std::string off = off_screen_reason(w, false); !off.empty()) {
        report_open_error("window file " + ref.path, off); // moved there by the tag
        free_window(w);
        return nullptr;
    }
    if (!attach_save_under(w, scan, save_buffer)) {
        free_window(w);
        return nullptr;
    }
    if (prefix != '$') show_window(w);
    if (!scan.keep_image) {
        platform::heap_free(w->image);
        w->image = nullptr;
    }
    sort_fields(w);
    return w;
}
