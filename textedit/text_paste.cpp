// The paste file shared by every text field: "$paste.$$$" in the TEMP
// directory, holding exactly L bytes of a value in working form (reading
// order, the end marker, spaces; a full value without the marker). It
// lives as long as the run's work directory.
#include "textedit/text_ops.h"

#include "common/boxes.h"
#include "platform/platform.h"

#include <algorithm>
#include <string>
#include <vector>

namespace text_edit {

namespace {

// The exact name in TEMP: in the run's work directory the file calls reach
// it through the directory held open, never through a link, and no
// look-alike name is taken for it.
std::string paste_path() {
    const char* temp = platform::env_get("TEMP");
    return std::string(temp && *temp ? temp : ".") + "/$paste.$$$";
}

} // namespace

void copy_to_paste_file(const Editor& ed) {
    sync_screen();
    show_busy();
    // A value that came in full lent its last byte to the marker: the file
    // gets that byte, so it holds the whole value.
    std::vector<uint8_t> bytes(ed.value, ed.value + ed.length);
    if (ed.hidden >= 0) bytes[static_cast<size_t>(ed.marker())] = static_cast<uint8_t>(ed.hidden);
    const int fd = platform::file_create(paste_path());
    if (fd >= 0) {
        platform::file_write(fd, bytes.data(), bytes.size());
        platform::file_close(fd);
    }
    hide_busy();
}

namespace {

// Whether the rest of the open file holds anything but spaces.
bool more_text(int fd) {
    uint8_t chunk[4096];
    for (;;) {
        const long got = platform::file_read(fd, chunk, sizeof chunk);
        if (got <= 0) return false;
        for (long i = 0; i < got; ++i)
            if (chunk[i] != ' ') return true;
    }
}

} // namespace

void paste_from_paste_file(Editor& ed) {
    sync_screen();
    show_busy();
    std::vector<uint8_t> text(static_cast<size_t>(ed.length), ' ');
    long got = -1;
    bool cut = false;
    const int fd = platform::file_open(paste_path(), platform::OPEN_READ);
    if (fd >= 0) {
        got = platform::file_read(fd, text.data(), text.size());
        if (got == ed.length) cut = more_text(fd);
        platform::file_close(fd);
    }
    hide_busy();
    if (got < 0) return; // no paste file: the value stays as it is
    for (long i = got; i < ed.length; ++i) text[static_cast<size_t>(i)] = ' ';

    // A text copied from a longer field may arrive cut, without its marker.
    const int n = text_length(text.data(), ed.length);
    ed.hidden = -1;
    if (n > 0 && text[static_cast<size_t>(n - 1)] == END_MARK) {
        ed.end = n;
    } else if (n < ed.length) {
        text[static_cast<size_t>(n)] = END_MARK;
        ed.end = n + 1;
    } else {
        // The text fills the field. A whole value (a copy of a full one of
        // this length) keeps its last byte under the marker, as a full value
        // does when editing starts; a longer text is cut to leave the marker
        // its byte.
        if (!cut) ed.hidden = text[static_cast<size_t>(ed.length - 1)];
        text[static_cast<size_t>(ed.length - 1)] = END_MARK;
        ed.end = ed.length;
    }
    std::copy(text.begin(), text.end(), ed.value);
    ed.cursor = ed.top = 0;
    ed.run = 0;
    ed.mark_count = 0;
}

} // namespace text_edit
