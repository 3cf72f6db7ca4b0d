// Drawing one page of the document display: the page image from the
// layout file, the values of its fields, the top line and the highlights.
#include "docview/display_state.h"

#include "charset/charset.h"
#include "common/boxes.h"
#include "docview/shared_words.h"
#include "lineedit/field_editors.h"
#include "platform/platform.h"
#include "screen/screen.h"

#include <cstring>
#include <string>

namespace {

constexpr int TOP_WORD_COL = 22;
constexpr int TOP_WORD_CELLS = 40;
constexpr int TOP_LABEL_COL = 62;
constexpr int TOP_LABEL_CELLS = PAGE_COLS - TOP_LABEL_COL;

// Page p of the layout file into the page buffer; what the file does not
// hold stays zero. False when the file does not hold the page whole.
bool read_page(const char* path, int page) {
    const int fd = platform::file_open(path, platform::OPEN_READ);
    if (fd < 0) {
        sync_screen();
        error_box(charset::national("پرونده‌ی صفحه‌آرایی این فرم باز نشد").c_str());
        platform::exit_program(-1);
    }
    std::memset(display.page, 0, PAGE_BYTES);
    const int64_t at = int64_t{page} * PAGE_BYTES;
    const bool whole = platform::file_seek(fd, at, SEEK_SET) == at &&
                       platform::file_read(fd, display.page, PAGE_BYTES) == PAGE_BYTES;
    platform::file_close(fd);
    return whole;
}

void write_cells(int row, int col, uint8_t attr, const uint8_t* text, int count) {
    print_at(row, col, attr, reinterpret_cast<const char*>(text), count);
}

} // namespace

void draw_top_line() {
    uint8_t cells[PAGE_COLS];
    std::memset(cells, ' ', sizeof cells);
    const PendingCriterion* pending = display.words.pending;
    if (pending == nullptr || !pending->value_set) {
        write_cells(0, 0, TOP_BLANK_ATTR, cells, PAGE_COLS);
        return;
    }
    write_cells(0, 0, TOP_LABEL_ATTR, cells, TOP_WORD_COL);
    write_cells(0, TOP_WORD_COL, TOP_WORD_ATTR,
                pending->value + PENDING_VALUE_BYTES - TOP_WORD_CELLS, TOP_WORD_CELLS);
    const std::string label = charset::national_right("واژه‌ی برگزیده", TOP_LABEL_CELLS);
    write_cells(0, TOP_LABEL_COL, TOP_LABEL_ATTR, reinterpret_cast<const uint8_t*>(label.data()), TOP_LABEL_CELLS);
}

void show_page(int e, const char* path) {
    const LayoutEntry* layout = display.tables.layout;
    const bool any = e >= 0 && e < display.count;
    const int page = any ? layout[e].page() : 0;
    // Loading left out the entries of pages the file lacked; a file that
    // lost the page since is said, not shown as a blank page.
    if (!read_page(path, page) && any) {
        sync_screen();
        warning_box(charset::national(
                        "صفحه " + std::to_string(page) +
                        " در پرونده‌ی صفحه‌آرایی این فرم نیست")
                        .c_str());
    }

    uint8_t* compose = display.compose;
    std::memset(compose, 0, DISPLAY_COMPOSE_BYTES);
    for (int r = 0; r < PAGE_ROWS; ++r)
        for (int j = 0; j < PAGE_COLS; ++j) {
            const uint8_t* cell = display.page + r * PAGE_COLS * 2 + j * 2;
            uint8_t* out = compose + (r + 1) * PAGE_COLS * 2 + j * 2;
            out[0] = cell[0];
            out[1] = cell_attribute(display.tables.colours, display.tables.colour_count, cell[1]);
        }
    // The screen copy follows the display, so boxes opened over the page
    // restore it.
    std::memcpy(virtual_screen, compose, SCREEN_BYTES);
    copy_to_video(0, 0, compose, SCREEN_ROWS * SCREEN_COLS);

    if (any) {
        // Every value of the page, also those before the entry the page is
        // drawn for.
        int first = e;
        while (first > 0 && layout[first - 1].page() == page) --first;
        for (int i = first; i < display.count && layout[i].page() == page; ++i)
            show_field(i, display.document, EDIT_MODE_DRAW);
    }
    draw_top_line();
    highlight_words();
}
