// The query form: rows of criteria, paging, connectives, the search key.
#include "screens/query_form.h"

#include "charset/blank.h"
#include "charset/charset.h"
#include "common/boxes.h"
#include "common/services.h"
#include "picker/picker.h"
#include "platform/platform.h"
#include "screen/keyboard.h"
#include "screen/keys.h"
#include "screens/criterion_box.h"
#include "screens/current_query.h"
#include "screens/list_paging.h"
#include "screens/live_count.h"
#include "screens/query_history.h"
#include "screens/resource_check.h"
#include "screens/run_state.h"
#include "screens/search_answers.h"
#include "screens/statistics.h"
#include "search/answer_file.h"
#include "window/field_display.h"
#include "window/navigate.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>

namespace {

constexpr int ROWS_PER_PAGE = 14;

// The national texts of the form, made once.
struct FormTexts {
    std::string form_full = charset::national("فرم پر است و سطر دیگری نمی‌توان افزود");
    // Laid out as it shows, leftmost piece first: read from the right it says
    // that the row lacks a connective and which keys give one.
    std::string no_connective = "(Op) " + charset::national("را بزنید") + " F6 " +
                                charset::national("یا") + " F5 " +
                                charset::national("سطر آخر پرسش ربط ندارد؛");
    std::string too_many = charset::national("یک پرسش بیش از ده شرط نمی‌تواند داشت");
    std::string leave = charset::national("از برنامه خارج می‌شوید؟");
};
const FormTexts& texts() {
    static const FormTexts t;
    return t;
}

// Pre: 0 <= index <= MAX_QUERY_ROWS (the sentinel row included).
uint8_t* row_at(QueryFormState& s, int index) {
    assert(index >= 0 && index <= MAX_QUERY_ROWS);
    return s.rows + index * QUERY_ROW_BYTES;
}

// Screen row i of the page binds its value field as field i of the window.
void bind_page(QueryFormState& s, Window* w, int field_total) {
    w->field_count = uint8_t(field_total);
    // The form codes read as the rest of the row, in national digits, as
    // the Alt-O box shows them.
    for (int i = 0; i < w->field_count; ++i)
        if ((w->fields[i].type & (FT_DISPLAY | FT_PACKED)) == (FT_DISPLAY | FT_PACKED))
            w->fields[i].type |= FT_NATIONAL;
    show_field_values(w, row_at(s, s.top_row), (MAX_QUERY_ROWS + 1 - s.top_row) * QUERY_ROW_BYTES);
    int filled = s.row_count - s.top_row;
    for (int i = 0; i < ROWS_PER_PAGE && i <= filled && i < w->field_count; ++i) {
        WindowField& f = w->fields[i];
        if (f.type != FT_DISPLAY) f.type = FT_NATIONAL;
    }
    for (int i = 0; i < ROWS_PER_PAGE && i <= filled && i < w->field_count; ++i) {
        WindowField& f = w->fields[i];
        if (f.type == FT_DISPLAY) continue;
        if (s.top_row + i < MAX_QUERY_ROWS &&
            query_number_of_row(s.rows, s.top_row + i) < s.next_query)
            f.type = FT_OFIELD;
    }
}

void add_row(QueryFormState& s, PendingCriterion& pending, int q) {
    if (s.row_count >= MAX_QUERY_ROWS) {
        error_box(texts().form_full.c_str());
        return;
    }
    if (s.top_row + s.current_item + 1 != s.row_count) return;
    if (q == s.next_query) {
        uint8_t c = row_at(s, s.row_count - 1)[QR_CONNECTIVE];
        if (c != '&' && c != '|') {
            error_box(texts().no_connective.c_str());
            return;
        }
        if (query_under_cursor(s).count >= MAX_ROWS_PER_QUERY) {
            error_box(texts().too_many.c_str());
            return;
        }
    }
    if (s.current_item == ROWS_PER_PAGE - 1) {
        s.top_row += ROWS_PER_PAGE;
        s.current_item = 0;
    } else {
        s.current_item += 1;
    }
    uint8_t* row = row_at(s, s.row_count);
    format_number(row + QR_QUERY, s.next_query, 3, '1');
    if (pending.value_set) {
        std::memcpy(row + QR_VALUE, pending.value, QR_VALUE_LEN);
        if (pending.place_set) {
            std::memcpy(row + QR_FORM, pending.place.form, 2);
            std::memcpy(row + QR_FIELD, pending.place.field, 3);
            std::memcpy(row + QR_SUBFIELD, pending.place.subfield, 3);
            std::memcpy(row + QR_OPERATOR, pending.place.op, 2);
            pending.place_set = false;
        }
        pending.value_set = false;
        std::memset(pending.value, ' ', QR_VALUE_LEN);
    }
    s.row_count += 1;
}

void toggle_connective(QueryFormState& s, const AnswerSets& sets, int q, uint8_t connective) {
    if (pos_count(sets, q) != 0) return;
    uint8_t& c = row_at(s, s.top_row + s.current_item)[QR_CONNECTIVE];
    c = (c == connective) ? ' ' : connective;
}

void search_key(RunState& run, int q) {
    check_resources(run.baseline);
    const QueryRows query = query_under_cursor(run.form);
    int status = 0;
    if (pos_count(run.answers, q) == 0) {
        SearchCounts counts;
        status = search_answers(query, run.answers, run.windows.row_counts, &counts);
        record_search(run.history, query, counts);
    }
    if (status == 0) prepare_statistics(run, query);
    if (q == run.form.next_query) run.form.next_query += 1;
}

// The form's own handling of its value fields, around the field editor:
// which row is highlighted, where the cursor waits, and what typing past
// the end of a full value does.
//
// Invariant: outside a box, exactly one row of the page is highlighted (the
// current one, the row the keys act on) and the cursor waits in its value.
// The editor paints its highlight into the screen copy, so a row it leaves
// keeps it unless the colours the row had when it was entered are put back.
constexpr uint8_t HIGHLIGHT_ATTR = 0x70;
// A key no PC keyboard gives (scan code 0): pushed back, it makes the
// navigation enter the same field again, being neither an exit key, a
// movement nor any field's hot key.
constexpr uint16_t KEY_STAY = 256;

void hide_cursor() { set_cursor_shape(0, 0); }

// A field the navigation edits in place (not a frozen row).
bool editable(const WindowField& f) { return (f.type & (FT_LABEL | FT_OFIELD | FT_HOT)) == 0; }

int cell_index(const Window* w, const WindowField& f, int i) {
    return ((w->row + f.row) * SCREEN_COLS + w->col + f.col + i) * 2;
}

bool is_character(uint16_t key) {
    return key >= HARD_BREAK && key <= 255 && key != KEY_CTRL_BACKSPACE;
}

// Notes the field's colours, puts the cursor where the editor begins (the
// value's right end: national values are typed from the right; where the
// last editing left off when it goes on) and reads the first key. A full
// value takes no character: each rings the bell and is dropped, and the
// cursor stays where the typing stopped.
uint16_t entered(FieldEntry& entry, Window* w, int index, uint8_t* value) {
    (void)value;
    const WindowField& f = w->fields[index];
    const bool again = resumes_editing(w);
    const bool full = again && w->editing.place.past_end;
    entry.window = w;
    entry.field = index;
    entry.cells = std::min<int>(f.width, SCREEN_COLS - (w->col + f.col));
    assert(entry.cells <= SCREEN_COLS);
    for (int i = 0; i < entry.cells; ++i) {
        const int at = cell_index(w, f, i);
        entry.attrs[i] = at >= 0 && at < SCREEN_BYTES ? virtual_screen[at + 1] : uint8_t(0x0F);
    }
    const EditPlace& p = w->editing.place;
    const int shown = again ? std::clamp(p.cursor - p.first_shown, 0, f.width - 1) : 0;
    set_cursor_pos(w->row + f.row, w->col + f.col + f.width - 1 - shown);
    set_cursor_shape(p.insert && again ? BLOCK_START : UNDERLINE_START,
                     p.insert && again ? BLOCK_END : UNDERLINE_END);
    for (;;) {
        const uint16_t key = read_key();
        // Pushed to come back to this row; on a form of one row the field
        // is entered once more before the navigation reads it.
        if (key == KEY_STAY) continue;
        if (!full || !is_character(key)) return key;
        platform::bell();
    }
}

// The editor has left the field: the row gets its own colours back, and a
// value whose last place was just filled keeps the cursor on the row
// instead of moving on (the editor ends there, and its key would become a
// Tab to the next row).
void after_editing(FieldEntry& entry, Window* w, int index, const uint8_t* value) {
    const WindowField& f = w->fields[index];
    if (!editable(f) || entry.window != w || entry.field != index) return;
    for (int i = 0; i < entry.cells; ++i)
        paint_cells(w, f.row, f.col + i, entry.attrs[i] >> 4, entry.attrs[i] & 0x0F, 1);
    const Window::FieldEditing& e = w->editing;
    if (e.value == value && e.place.past_end && is_character(e.place.key) && key_pending()) {
        clear_pending_key();
        push_back_key(KEY_STAY);
    }
}

// The count while typing follows the value editor of the form's rows: it
// watches the row from the editor's start to its end, between keys.
void follow_editing(Window* w, const WindowField& f, const uint8_t* value, uint8_t mode) {
    auto* s = static_cast<QueryFormState*>(w->caller);
    if (s == nullptr || s->live == nullptr) return;
    const ptrdiff_t at = value - QR_VALUE - s->rows;
    if (mode == ACT_ENTER && editable(f) && at >= 0 && at % QUERY_ROW_BYTES == 0)
        s->live->editing(s->rows, int(at / QUERY_ROW_BYTES));
    else
        s->live->stop();
}

// The count while typing for as long as the form runs.
struct LiveCountOn {
    LiveCount live;
    QueryFormState& form;
    LiveCountOn(QueryFormState& s, const AnswerSets& sets) : live(sets), form(s) {
        form.live = &live;
        set_idle_hook(LiveCount::idle_hook, &live);
    }
    ~LiveCountOn() {
        set_idle_hook(nullptr, nullptr);
        form.live = nullptr;
    }
    LiveCountOn(const LiveCountOn&) = delete;
    LiveCountOn& operator=(const LiveCountOn&) = delete;
};

} // namespace

int16_t pick_hook(Window* w, uint8_t* value, uint8_t mode) {
    const int current = w->current_field;
    if (current >= w->field_count) return 0;
    WindowField& f = w->fields[current];
    f.attr = HIGHLIGHT_ATTR;
    if (mode == ACT_DISPLAY || value == nullptr) return 0;
    // A window opened without the form behind it keeps nothing between
    // its calls.
    FieldEntry alone;
    FieldEntry& entry = w->caller ? static_cast<QueryFormState*>(w->caller)->entry : alone;
    if (mode != ACT_ENTER) {
        follow_editing(w, f, value, mode);
        after_editing(entry, w, current, value);
        w->current_field = uint8_t(current);
        return 0;
    }
    highlight_field(w, current, HIGHLIGHT_ATTR >> 4, HIGHLIGHT_ATTR & 0x0F);
    uint16_t key = entered(entry, w, current, value);
    if (key == KEY_SPACE && editable(f) && all_blank(value, QR_VALUE_LEN)) {
        hide_cursor();
        const PickResult& r = pick_code(903, 1, 0, 1, w);
        // The code lands where the search reads the value: its last byte.
        if (r.end_key != KEY_ESC) value[QR_VALUE_LEN - 1] = r.code[4];
    } else if (key != KEY_F1) {
        // Space on a word is a space, typed like any other key.
        push_back_key(key);
    }
    follow_editing(w, f, value, mode);
    w->current_field = uint8_t(current);
    return 0;
}

void run_query_form(RunState& run) {
    QueryFormState& s = run.form;
    Window* w = s.window;
    const int field_total = w->field_count;
    s.rows_per_page = ROWS_PER_PAGE;
    const LiveCountOn live(s, run.answers);
    while (!s.leave) {
        bind_page(s, w, field_total);
        int filled = std::min(ROWS_PER_PAGE, s.row_count - s.top_row);
        w->field_count = uint8_t(std::min(filled, field_total));
        uint16_t key = 0;
        s.current_item = navigate_fields(w, uint8_t(s.current_item), &key);
        // The next pass shows it again in the current row; boxes and the
        // screens the keys open have none.
        hide_cursor();
        w->field_count = uint8_t(field_total);
        unhighlight_field(w);
        if (s.current_item >= filled) s.current_item = filled - 1;
        // Invariant: the cursor is on a filled row of the page.
        assert(s.current_item >= 0 && s.current_item < ROWS_PER_PAGE &&
               s.top_row + s.current_item < s.row_count);
        int q = query_number_of_row(s.rows, s.top_row + s.current_item);
        switch (key) {
        case KEY_CTRL_ENTER: add_row(s, run.pending, q); break;
        case KEY_ESC:
        case KEY_PGUP:
        case KEY_PGDN: page_keys(s, key, texts().leave.c_str()); break;
        case KEY_F5: toggle_connective(s, run.answers, q, '&'); break;
        case KEY_F6: toggle_connective(s, run.answers, q, '|'); break;
        case KEY_F8: search_key(run, q); break;
        case KEY_F7: show_query_history(run); break;
        case KEY_ALT_O:
            if (q == s.next_query) edit_criterion(row_at(s, s.top_row + s.current_item));
            break;
        default: break;
        }
        unhighlight_field(w);
        show_window(w);
    }
}
