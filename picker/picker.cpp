// The code-table picker: a ten-row list of one table of Tbl beside the
// form's current field, paged with Home, End, PgUp and PgDn, with a code
// search and a text search on its last row.
#include "picker/picker.h"

#include "charset/blank.h"
#include "charset/charset.h"
#include "common/named_buffers.h"
#include "picker/picker_page.h"
#include "screen/keyboard.h"
#include "screen/keys.h"
#include "store/catalogue.h"
#include "window/field_display.h"
#include "window/navigate.h"
#include "window/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int LIST_HEIGHT = 11;
constexpr int NOTICE_LEN = 8;
constexpr uint8_t ORDER_TEXT_SEARCH = 10;

// The national notices, 8 characters each.
struct PickerTexts {
    std::string no_code = notice("کد نیست!");
    std::string not_found = notice("یافت نشد");

    static std::string notice(const char* utf8) {
        std::string s = charset::national(utf8);
        s.resize(NOTICE_LEN, ' ');
        return s;
    }
};
const PickerTexts& texts() {
    static const PickerTexts t;
    return t;
}

std::string format(const char* fmt, auto... args) {
    char buf[160];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

std::string input_markup(int top, int left, int w) {
    std::string m = format("$<W%d,%d,%d,%d><C%d,%d><Q><S%d,%d><H%d,%d,%d,%d,%d,%d><I>", top, left,
                           LIST_HEIGHT, w + 37, 7, 0, 0, 15, 337, 329, 27, 13, 327, 335);
    for (int i = 0; i < PAGE_ROWS; ++i) m += format(" <P%d>\n", w + 35);
    m += format(" <G%d,A,%d,%d>", 34, PAGE_TEXT_SEARCH, TBL_TEXT_LEN);
    m += format(" <G%d,A,%d,%d>\n", w, PAGE_CODE_SEARCH, TBL_CODE_LEN);
    return m;
}

std::string display_markup(int top, int left, int w) {
    std::string m =
        format("$<W%d,%d,%d,%d><C%d,%d><S%d,%d><I>", top, left, LIST_HEIGHT, w + 37, 7, 0, 0, 15);
    for (int i = 0; i < PAGE_ROWS; ++i)
        m += format(" <D,%d,%d> <D,%d,%d> ", 34, PAGE_ROW_BYTES * i + 11, w,
                    PAGE_ROW_BYTES * i + 5 - w);
    m += format(" <C6,14><D,%d,%d><C%d,%d> <C6,14><D,%d,%d><C%d,%d> ", 34, 501, 7, 0, w,
                PAGE_TEXT_SEARCH - w, 7, 0);
    return m;
}

// The form's current field, or none.
const WindowField* current_field(const Window* form) {
    if (form == nullptr || form->fields == nullptr || form->current_field >= form->field_count)
        return nullptr;
    return &form->fields[form->current_field];
}

// Below the field when the list fits there, else ending just above it;
// kept on the screen with its shadow.
void place(const Window* form, int w, int& top, int& left) {
    int r = 0, col = 0;
    if (const WindowField* f = current_field(form)) {
        r = form->row + f->row;
        col = form->col + f->col;
    }
    top = (r + 10 < 24) ? r + 1 : r - 11;
    left = (col <= 35) ? col : col - 35;
    top = std::clamp(top, 0, SCREEN_ROWS - LIST_HEIGHT);
    left = std::clamp(left, 0, SCREEN_COLS - (w + 37) - 2);
}

void write_at(int row, int col, const uint8_t* text, int n) {
    if (n <= 0) return;
    if (col < 0) {
        text -= col;
        n += col;
        col = 0;
    }
    n = std::min(n, SCREEN_COLS - col);
    if (n > 0) print_at(row, col, 0xFF, reinterpret_cast<const char*>(text), n);
}

// The chosen code and/or text where the form shows its field's value: a
// Latin text field from its first cell, every other field (right-aligned
// values, numbers) ending at its last cell, as the value display does.
void write_into_form(const PickResult& result, const Window* form, int mode, int w, int t) {
    const WindowField* f = current_field(form);
    if (f == nullptr) return;
    const int row = form->row + f->row;
    const int col = form->col + f->col;
    const bool from_start = f->type == 0;
    const uint8_t* code = result.code + TBL_CODE_LEN - w;
    const uint8_t* text = result.text + TBL_TEXT_LEN - t;
    if (mode == 2) {
        write_at(row, from_start ? col : col + f->width - t, text, t);
        return;
    }
    const int code_col = from_start ? col : col + f->width - w;
    write_at(row, code_col, code, w);
    if (mode != 1) write_at(row, code_col - t, text, t);
}

void notice(Window* input, const std::string& text) {
    print_in_window(input, 10, 2, text.c_str(), NOTICE_LEN);
    read_key();
}

// The two windows of one call, over its page, and their markup, which the
// windows keep pointing at while they are open.
struct PickerWindows {
    std::string input_text, display_text;
    Window* input = nullptr;
    Window* display = nullptr;
};

// Placed beside the form's current field; false when there is no room.
bool open_windows(const Window* form, int w, PickerState& s, PickerWindows& win) {
    int top = 0, left = 0;
    place(form, w, top, left);
    win.input_text = input_markup(top, left, w);
    win.display_text = display_markup(top, left, w);
    win.input = open_window(win.input_text.c_str(), s.page, PICKER_PAGE_BYTES, nullptr, nullptr);
    if (win.input != nullptr)
        win.display =
            open_window(win.display_text.c_str(), s.page, PICKER_PAGE_BYTES, nullptr, nullptr);
    if (win.display != nullptr) return true;
    if (win.input) free_window(win.input);
    win = PickerWindows{};
    return false;
}

void close_windows(PickerWindows& win) {
    hide_window(win.display);
    hide_window(win.input);
    free_window(win.display);
    free_window(win.input);
    win = PickerWindows{};
}

// The table's first page; the text search starts at its first item, both
// search fields blank.
void start_table(PickerState& s, int table) {
    table_number_bytes(s.table, table);
    if (first_of_table(s, s.first_rec)) {
        s.search_pos = int64_t(s.first_rec) * TBL_RECORD_BYTES;
        fill_from_cursor(s, s.first_rec);
    } else {
        s.search_pos = TBL_RECORD_BYTES;
        std::memset(s.page, ' ', PAGE_LIST_BYTES);
        s.rows = 0;
    }
    std::memset(s.search_text, ' ', TBL_TEXT_LEN);
    std::memset(s.page + PAGE_CODE_SEARCH, ' ', TBL_CODE_LEN + TBL_TEXT_LEN);
}

void forget_search_text(PickerState& s) { std::memset(s.search_text, ' ', TBL_TEXT_LEN); }

// Enter: on a row, that row is the result (true); on a search field, the
// code search when a code is typed, else the text search.
bool enter(PickerState& s, PickResult& result, Window* input, uint8_t current) {
    if (current < ORDER_TEXT_SEARCH) {
        const uint8_t* row = page_row(s.page, current);
        std::memcpy(result.code, row + PAGE_ROW_CODE, TBL_CODE_LEN);
        std::memcpy(result.text, row + PAGE_ROW_TEXT, TBL_TEXT_LEN);
        return true;
    }
    if (!all_blank(s.page + PAGE_CODE_SEARCH, TBL_CODE_LEN)) {
        if (!code_search(s)) notice(input, texts().no_code);
    } else if (!text_search(s)) {
        notice(input, texts().not_found);
    }
    return false;
}

// The key that ended the input window's navigation on item current; true
// when the picker is done (with its row in result after Enter).
bool act_on_key(PickerState& s, PickResult& result, Window* input, uint16_t key, uint8_t current) {
    int32_t rec = 0;
    uint8_t r[TBL_RECORD_BYTES];
    switch (key) {
    case KEY_ENTER: return enter(s, result, input, current);
    case KEY_ESC: return true;
    case KEY_HOME:
        if (first_of_table(s, rec)) {
            get_rec(*s.data, rec, r);
            fill_forward(s, r + TBL_CODE_AT);
        }
        forget_search_text(s);
        return false;
    case KEY_PGUP:
        fill_backward(s, page_row(s.page, 0) + PAGE_ROW_CODE);
        forget_search_text(s);
        return false;
    case KEY_END:
        if (last_of_table(s, rec)) {
            get_rec(*s.data, rec, r);
            fill_backward(s, r + TBL_CODE_AT);
        }
        forget_search_text(s);
        return false;
    case KEY_PGDN:
        if (s.rows == PAGE_ROWS) {
            fill_forward(s, page_row(s.page, PAGE_ROWS - 1) + PAGE_ROW_CODE);
            forget_search_text(s);
        }
        return false;
    default: return false;
    }
}

} // namespace

PickResult pick_code(int table, int code_width, int text_width, int mode, Window* form) {
    const int w = std::clamp(code_width, 1, TBL_CODE_LEN);
    const int t = std::clamp(text_width, 0, TBL_TEXT_LEN);
    PickResult result{};
    std::memset(result.code, ' ', sizeof result.code);
    std::memset(result.text, ' ', sizeof result.text);
    result.end_key = KEY_ESC;

    PickerState s;
    s.data = &entry_data_file(TBL_ENTRY);
    s.index = &entry_index_file(TBL_ENTRY);
    alloc_named(s.page, PAGE_BLOCKS, PAGE_ROW_BYTES, "Tbl");
    PickerWindows win;
    if (!open_windows(form, w, s, win)) {
        // No room for the windows: as if the operator had left at once.
        free_named(s.page);
        return result;
    }
    start_table(s, table);

    uint8_t current = 0;
    uint16_t key = 0;
    for (bool done = false; !done;) {
        show_window(win.input);
        show_window(win.display);
        show_field_values(win.display, s.page, PICKER_PAGE_BYTES);
        show_field_values(win.input, s.page, PICKER_PAGE_BYTES);
        current = navigate_fields(win.input, current, &key);
        done = act_on_key(s, result, win.input, key, current);
        // A key the picker acted on starts what is typed next afresh; after
        // any other the field goes on where it left off.
        if (key == KEY_ENTER || key == KEY_HOME || key == KEY_PGUP || key == KEY_END ||
            key == KEY_PGDN)
            forget_editing(win.input);
    }
    close_windows(win);
    free_named(s.page);

    result.end_key = int16_t(key);
    if (key != KEY_ESC) write_into_form(result, form, mode, w, t);
    return result;
}
