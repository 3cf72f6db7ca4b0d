// The field interaction loop of forms, menus and message boxes: movement
// over a private sorted copy of the window's fields, activation (hot items,
// labels, input fields, action procedures), and exit-key classes.
#include "window/navigate.h"

#include "charset/blank.h"
#include "charset/packed_digits.h"
#include "lineedit/field_editors.h"
#include "platform/platform.h"
#include "screen/keyboard.h"
#include "screen/keys.h"
#include "window/data_binding.h"
#include "window/field_display.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

namespace {

constexpr uint8_t NO_HOT_ITEM = 255;
constexpr uint8_t NO_ACTION = 255;
constexpr int NUMBER_WORK_BYTES = 40;

// The hot item highlighted by the last activation, 255 for none. Reset at
// the start of every navigate_fields call; lives for the run.
uint8_t last_hot_item = NO_HOT_ITEM;

bool is_input(const WindowField& f) {
    return (f.type & (FT_DISPLAY | FT_HOT | FT_LABEL | FT_OFIELD)) == 0;
}

// An input field without cells or without bytes has nothing to type into.
bool takes_input(const WindowField& f) { return f.width > 0 && value_bytes(f) > 0; }

// Display-only fields, and input fields that take no input, are never
// entered.
bool navigable(const WindowField& f) {
    return (f.type & FT_DISPLAY) == 0 && (!is_input(f) || takes_input(f));
}

// FNV-1a over the value's bytes: enough to tell that something other than
// the editor changed the value since it left off.
uint32_t digest(const uint8_t* v, size_t n) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i) h = (h ^ v[i]) * 16777619u;
    return h;
}

// The window's last editing was of this value, and the value is as it left
// it.
bool kept_editing(const Window* w, const uint8_t* value, size_t bytes) {
    return value != nullptr && bytes > 0 && w->editing.value == value &&
           w->editing.digest == digest(value, bytes);
}

ActionProc field_action(Window* w, const WindowField& f) {
    if (f.action == NO_ACTION || w->actions == nullptr) return nullptr;
    return w->actions[f.action];
}

// ------------------------------------------------------------ movements
int move_next(int i, int n) { return i + 1 < n ? i + 1 : 0; }
int move_previous(int i, int n) { return i > 0 ? i - 1 : n - 1; }

int move_above(const WindowField* f, int n, int i) {
    const int r = f[i].row, c = f[i].col;
    int j = i - 1;
    while (j >= 0 && f[j].row >= r) --j;
    if (j < 0) j = n - 1;
    if (f[j].col <= c) return j;
    const int row = f[j].row;
    while (j > 0 && f[j - 1].row == row) {
        --j;
        if (f[j].col <= c) return j;
    }
    return j;
}

int move_below(const WindowField* f, int n, int i) {
    const int r = f[i].row, c = f[i].col;
    int j = i + 1;
    while (j < n && f[j].row <= r) ++j;
    if (j >= n) j = 0;
    if (f[j].col >= c) return j;
    const int row = f[j].row;
    while (j + 1 < n && f[j + 1].row == row) {
        ++j;
        if (f[j].col >= c) return j;
    }
    return j;
}

int move_by_key(const WindowField* f, int n, int i, uint16_t key) {
    for (int j = 0; j < n; ++j)
        if (f[j].hot_key == key) return j;
    return i;
}

// The cells of a field as the screen shows them: a number split at its
// decimal point is redrawn whole (integer part, separator, fraction).
void refresh_field(Window* w, int index) {
    const WindowField* f = w->fields;
    const WindowField& cur = f[index];
    int col = cur.col, width = cur.width;
    const bool split = (cur.type & FT_NUMERIC) && !(cur.type & FT_HOT);
    if (split && (cur.part == 1 || cur.part == 2)) {
        for (int j = 0; j < w->field_count; ++j) {
            const WindowField& o = f[j];
            if (j == index || o.row != cur.row || !(o.type & FT_NUMERIC)) continue;
            if (cur.part == 1 && o.part == 2 && o.col == cur.col + cur.width + 1) {
                width = cur.width + 1 + o.width;
                break;
            }
            if (cur.part == 2 && o.part == 1 && o.col + o.width + 1 == cur.col) {
                col = o.col;
                width = o.width + 1 + cur.width;
                break;
            }
        }
    }
    WindowField whole = cur;
    whole.col = static_cast<uint8_t>(col);
    const FieldCell at = field_cell(w, whole);
    refresh_cells(w->row + at.row, w->col + at.col, width);
}

void highlight(Window* w, const WindowField& f) {
    const FieldCell at = field_cell(w, f);
    highlight_cells(w, at.row, at.col, f.attr >> 4, f.attr & 0x0F, f.width);
}

// ------------------------------------------------- the steps of the loop

// For one call of navigate_fields the window's field table is a private
// copy, navigable fields first in order of their order numbers, and the
// field count covers only those; the window's own table and count come
// back when the call ends, whichever way.
class NavigableFields {
  public:
    explicit NavigableFields(Window* w)
        : w_(w), saved_fields_(w->fields), saved_count_(w->field_count) {
        assert(w->field_count <= MAX_WINDOW_FIELDS);
        const int total = w->field_count;
        if (total == 0) return;
        copy_ = static_cast<WindowField*>(platform::heap_alloc(sizeof(WindowField) * total));
        if (copy_ == nullptr) {
            failed_ = true;
            return;
        }
        std::memcpy(copy_, w->fields, sizeof(WindowField) * total);
        std::stable_sort(copy_, copy_ + total, [](const WindowField& a, const WindowField& b) {
            if (navigable(a) != navigable(b)) return navigable(a);
            return a.order < b.order;
        });
        w->fields = copy_;
        w->field_count = static_cast<uint8_t>(std::count_if(copy_, copy_ + total, navigable));
    }
    ~NavigableFields() {
        w_->fields = saved_fields_;
        w_->field_count = saved_count_;
        if (copy_) platform::heap_free(copy_);
    }
    NavigableFields(const NavigableFields&) = delete;
    NavigableFields& operator=(const NavigableFields&) = delete;

    // False when there was no memory for the copy.
    bool ready() const { return !failed_; }

  private:
    Window* w_;
    WindowField* saved_fields_;
    uint8_t saved_count_;
    WindowField* copy_ = nullptr;
    bool failed_ = false;
};

// A window without navigable fields only waits for a key that ends it.
uint16_t wait_for_exit_key(const Window* w) {
    for (;;) {
        const uint16_t key = read_key();
        const ExitClass cls = check_exit_key(key, w->hot_keys);
        if (cls == ExitClass::EXIT) return key;
        if (cls == ExitClass::ONE_SHOT) return KEY_ONE_SHOT;
    }
}

// The navigable field whose order is start_order, else the first; it is
// activated with a clean slate.
int begin_at(Window* w, uint8_t start_order) {
    last_hot_item = NO_HOT_ITEM;
    int cur = 0;
    for (int i = 0; i < w->field_count; ++i)
        if (w->fields[i].order == start_order) {
            cur = i;
            break;
        }
    clear_pending_key();
    w->current_field = static_cast<uint8_t>(cur);
    activate_field(w, cur);
    return cur;
}

// The window's own navigation keys as the standard ones, tested in this
// order; 0 when the key is none of the six.
uint16_t as_standard_move(const Window* w, uint16_t key) {
    if (key == w->next_key) return KEY_TAB;
    if (key == w->prev_key) return KEY_SHIFT_TAB;
    if (key == w->left_key) return KEY_LEFT;
    if (key == w->right_key) return KEY_RIGHT;
    if (key == w->up_key) return KEY_UP;
    if (key == w->down_key) return KEY_DOWN;
    return 0;
}

// Handles one key that did not end the loop: the move it makes (any other
// key moves to the field with that hot key and activates it at once), the
// highlight taken from the field left, the activation of the field reached,
// and of a single field after every key. Returns the current field.
int handle_key(Window* w, int cur, uint16_t move) {
    const int n = w->field_count;
    const int previous = cur;
    switch (move) {
    case KEY_TAB:
    case KEY_RIGHT: cur = move_next(cur, n); break;
    case KEY_SHIFT_TAB:
    case KEY_LEFT: cur = move_previous(cur, n); break;
    case KEY_UP: cur = move_above(w->fields, n, cur); break;
    case KEY_DOWN: cur = move_below(w->fields, n, cur); break;
    default:
        cur = move_by_key(w->fields, n, cur, move);
        w->current_field = static_cast<uint8_t>(cur);
        activate_field(w, cur);
    }
    w->current_field = static_cast<uint8_t>(cur);
    if (cur != previous) {
        // Another field: the one left starts afresh when it comes back.
        w->editing.value = nullptr;
        refresh_field(w, previous);
        activate_field(w, cur);
    }
    if (n == 1) activate_field(w, cur);
    return cur;
}

} // namespace

ExitClass check_exit_key(uint16_t key, const uint16_t* list) {
    if (list == nullptr || list[0] == 0) return ExitClass::EXIT;
    for (int i = 0; i < HOT_KEY_WORDS; ++i) {
        const uint16_t k = list[i];
        if (k == 0) return ExitClass::HANDLE;
        if (k == key) return ExitClass::EXIT;
        if (k == KEY_ONE_SHOT) return ExitClass::ONE_SHOT;
        if (k == KEY_NAV_ONLY) return ExitClass::NAV_ONLY;
    }
    return ExitClass::HANDLE;
}

uint16_t edit_field(uint8_t* value, int length, int row, int col, int width, uint8_t type,
                    uint8_t attr, EditPlace* place) {
    set_cursor_shape(UNDERLINE_START, UNDERLINE_END);
    uint16_t key;
    if (type & FT_NUMERIC) {
        const bool national = (type & FT_NATIONAL) != 0;
        const uint8_t zero = national ? 0x80 : '0';
        const int n = std::clamp(length, 0, NUMBER_WORK_BYTES);
        uint8_t work[NUMBER_WORK_BYTES];
        if (type & FT_PACKED)
            unpack_for_display(work, value, n, zero);
        else
            std::memcpy(work, value, static_cast<size_t>(n));
        key = edit_number(work, row, col, width, attr, n, national, EDIT_MODE_GO, place);
        const int shown = std::min(n, width);
        if (shown > 0) print_at(row, col, 0xFF, reinterpret_cast<const char*>(work), shown);
        if (type & FT_PACKED)
            pack_from_display(value, work, n, zero);
        else
            std::memcpy(value, work, static_cast<size_t>(n));
    } else if (type & FT_NATIONAL) {
        key = edit_line_national(value, row, col, width, attr, length, EDIT_MODE_GO, place);
        // The end of the value is what shows; a value shorter than its box
        // stands at the box's right edge, where the editor drew it.
        if (length >= width) {
            if (width > 0)
                print_at(row, col, 0xFF, reinterpret_cast<const char*>(value + length - width), width);
        } else if (length > 0) {
            print_at(row, col + width - length, 0xFF, reinterpret_cast<const char*>(value), length);
        }
    } else {
        key = edit_line_latin(value, row, col, width, attr, length, EDIT_MODE_GO, place);
        const int shown = std::min(length, width);
        if (shown > 0) print_at(row, col, 0xFF, reinterpret_cast<const char*>(value), shown);
    }
    // Typing past the end of a field moves on to the next one.
    if (key >= 33 && key <= 254 && key != 127) key = KEY_TAB;
    push_back_key(key);
    set_cursor_shape(0, 0);
    return key;
}

void forget_editing(Window* w) {
    if (w) w->editing = Window::FieldEditing{};
}

bool resumes_editing(const Window* w) { return w != nullptr && w->editing.resuming; }

void activate_field(Window* w, int index) {
    if (w == nullptr || index < 0 || index >= w->field_count) return;
    const WindowField f = w->fields[index];
    ActionProc action = field_action(w, f);
    w->editing.resuming = is_input(f) && kept_editing(w, field_value(w, f), value_bytes(f));
    if (action) {
        w->current_field = static_cast<uint8_t>(index);
        action(w, field_value(w, f), ACT_ENTER);
    }
    // Taken after the procedure, which may have bound the window afresh.
    uint8_t* value = field_value(w, f);
    const size_t bytes = value_bytes(f);
    // Fields activated without editing report their value as it stands.
    bool had_value = value != nullptr && bytes > 0 && !all_blank(value, bytes);
    bool changed = false;
    if (f.type & FT_HOT) {
        highlight(w, f);
        if (last_hot_item != index) {
            last_hot_item = static_cast<uint8_t>(index);
            return;
        }
    } else {
        last_hot_item = NO_HOT_ITEM;
        if (!is_input(f) || !takes_input(f) || value == nullptr) {
            highlight(w, f);
        } else {
            const std::vector<uint8_t> before(value, value + bytes);
            const FieldCell at = field_cell(w, f);
            // Where the last editing left off, when nothing has changed the
            // value since (the action procedure included); else afresh.
            EditPlace place;
            if (kept_editing(w, value, bytes)) place = w->editing.place;
            edit_field(value, f.length, w->row + at.row, w->col + at.col, f.width, f.type, f.attr,
                       &place);
            w->editing.value = value;
            w->editing.digest = digest(value, bytes);
            w->editing.place = place;
            had_value = !all_blank(before.data(), bytes);
            changed = std::memcmp(before.data(), value, bytes) != 0;
        }
    }
    w->editing.resuming = false;
    if (action) {
        w->current_field = static_cast<uint8_t>(index);
        const uint8_t mode = had_value ? ACT_HAD_VALUE : changed ? ACT_NEW_VALUE : ACT_STILL_EMPTY;
        while (action(w, value, mode) != 0) {
        }
    }
}

uint8_t navigate_fields(Window* w, uint8_t start_order, uint16_t* exit_key) {
    if (w == nullptr) return 0;
    NavigableFields navigation(w);
    if (!navigation.ready()) return 0;
    if (w->field_count == 0) {
        const uint16_t key = wait_for_exit_key(w);
        if (exit_key) *exit_key = key;
        return 0;
    }
    int cur = begin_at(w, start_order);
    uint16_t ended_by;
    for (;;) {
        const uint16_t key = read_key();
        const ExitClass cls = check_exit_key(key, w->hot_keys);
        if (cls == ExitClass::EXIT) {
            ended_by = key;
            break;
        }
        uint16_t move = as_standard_move(w, key);
        if (move == 0) {
            if (cls == ExitClass::NAV_ONLY) {
                ended_by = key;
                break;
            }
            move = key; // the standard keys move even when the window's own are others
        }
        cur = handle_key(w, cur, move);
        if (cls == ExitClass::ONE_SHOT) {
            ended_by = KEY_ONE_SHOT;
            break;
        }
    }
    if (exit_key) *exit_key = ended_by;
    return w->fields[cur].order;
}
