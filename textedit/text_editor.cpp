// The two entry points of the text editor, its key loop, the enlarged
// editor (F5) and the text-full message.
#include "textedit/text_editor.h"
#include "textedit/text_ops.h"

#include "charset/charset.h"
#include "common/boxes.h"
#include "platform/platform.h"
#include "screen/keyboard.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "window/window.h"

#include <algorithm>
#include <string>

using namespace text_edit;

namespace {

constexpr uint8_t MODE_EDIT = 'G';

// What the calls of one variant share. Lives for the whole run; zoom is set
// only while an enlarged editor of that variant runs, and the other two
// carry its outcome back to the call that enlarged.
struct VariantState {
    bool zoom = false;
    int hidden = -1;            // the byte under the marker of a full value
    bool full_reported = false; // the call ended with the text-full message
};
VariantState variant_states[2];

// The hooks in force; installed by the program, all null until then, and
// the same for every editor of the run.
TextEditorHooks installed_hooks{};

// Not copied by open_window: it must outlive the window.
const char ZOOM_MARKUP[] = "<W0,0,25,80><C 1,15>";

const char* full_message(Variant v) {
    static const std::string national = charset::national("متن پر شده است");
    static const std::string latin = "The text is full";
    return v == Variant::National ? national.c_str() : latin.c_str();
}

// The text and its marker leave ten bytes of the value; values of ten
// bytes or less are only kept from overflowing.
bool text_full(const Editor& ed) { return ed.length > 10 && ed.end >= ed.length - 10; }

void set_insert_cursor(bool insert) {
    if (insert)
        set_cursor_shape(BLOCK_START, BLOCK_END);
    else
        set_cursor_shape(UNDERLINE_START, UNDERLINE_END);
}

uint16_t edit_text(Variant v, uint8_t* value, int row, int col, int rows, int width, uint8_t attr,
                   int length, uint8_t mode, int32_t pass_a, int16_t pass_b, EditPlace* place);

// F5: the same value in an editor over the whole screen. True when editing
// is to end as well, with key set to the key the enlarged editor ended on.
bool enlarge(Editor& ed, uint16_t& key) {
    VariantState& st = variant_states[static_cast<int>(ed.variant)];
    sync_screen();
    Window* w = open_window(ZOOM_MARKUP, nullptr, 0, nullptr, nullptr);
    if (w == nullptr) return false;
    st.hidden = ed.hidden;
    st.full_reported = false;
    uint16_t inner;
    {
        struct ZoomFlag {
            VariantState& st;
            ~ZoomFlag() { st.zoom = false; }
        } flag{st};
        st.zoom = true;
        inner = edit_text(ed.variant, ed.value, 1, 1, 23, 78, ed.attr, ed.length, MODE_EDIT,
                          ed.pass_a, ed.pass_b, nullptr);
    }
    platform::console_write(1, "\033[2J");
    hide_window(w);
    free_window(w);
    // The enlarged editor left the value in working form: the last byte that
    // is not a space is the marker.
    ed.hidden = st.hidden;
    ed.end = std::max(1, text_length(ed.value, ed.length));
    ed.value[ed.end - 1] = END_MARK;
    ed.cursor = ed.top = 0;
    ed.run = 0;
    set_insert_cursor(ed.insert);
    if (!st.full_reported) return false;
    key = inner;
    return true;
}

// Where the editing goes on from a kept place: the same cursor, top line,
// insert mode, script and open run, each kept inside the text.
void resume(Editor& ed, const EditPlace& p) {
    ed.cursor = std::clamp(p.cursor, 0, ed.marker());
    ed.top = std::clamp(p.first_shown, 0, std::max(0, ed.lines.count - 1));
    ed.insert = p.insert;
    ed.other_script = p.other_script;
    ed.run = std::clamp(p.run, 0, ed.marker() - ed.cursor);
    ed.cut = p.cut;
}

uint16_t edit_text(Variant v, uint8_t* value, int row, int col, int rows, int width, uint8_t attr,
                   int length, uint8_t mode, int32_t pass_a, int16_t pass_b, EditPlace* place) {
    if (value == nullptr || length < 1) return mode == MODE_EDIT ? read_key() : 0;
    VariantState& st = variant_states[static_cast<int>(v)];
    const bool enlarged = st.zoom && mode == MODE_EDIT;

    Editor ed;
    ed.variant = v;
    ed.value = value;
    ed.length = length;
    ed.attr = attr;
    ed.pass_a = pass_a;
    ed.pass_b = pass_b;
    ed.row = std::clamp(row, 0, SCREEN_ROWS - 1);
    ed.col = std::clamp(col, 0, SCREEN_COLS - 1);
    ed.rows = std::clamp(rows, 1, SCREEN_ROWS - ed.row);
    ed.width = std::clamp(width, 1, SCREEN_COLS - ed.col);

    // Room for a line per byte: the table never has to grow while editing.
    ed.lines.start.resize(static_cast<size_t>(length) + 1);
    if (enlarged) {
        // The enlarging call prepared the value and undoes it afterwards.
        ed.end = std::max(1, text_length(value, length));
        value[ed.end - 1] = END_MARK;
        ed.hidden = st.hidden;
    } else {
        prepare(ed);
    }
    break_lines(value, ed.end, ed.width, ed.lines);
    if (place && place->kept && mode == MODE_EDIT) {
        resume(ed, *place);
        keep_cursor_shown(ed);
    }
    draw(ed);
    if (mode != MODE_EDIT) {
        unprepare(ed);
        return 0;
    }

    set_insert_cursor(ed.insert);
    st.full_reported = false;
    uint16_t key;
    for (;;) {
        key = read_key();
        if (key == KEY_F4) key = HARD_BREAK;
        bool ends;
        if (key == KEY_F5)
            ends = enlarged || enlarge(ed, key);
        else
            ends = handle_key(ed, key);
        // The half-space's cut holds for the key right after it; a key
        // that ends the editing leaves it for the next call.
        if (!ends && key != KEY_HALF_SPACE) ed.cut = false;
        check(ed);
        if (!ends) {
            break_lines(value, ed.end, ed.width, ed.lines);
            keep_cursor_shown(ed);
            draw(ed);
        }
        if (!st.full_reported && text_full(ed)) {
            error_box(full_message(v));
            st.full_reported = true;
            ends = true;
        }
        if (ends) break;
    }
    set_cursor_shape(UNDERLINE_START, UNDERLINE_END);
    if (place)
        *place = EditPlace{.kept = true,
                           .cursor = ed.cursor,
                           .first_shown = ed.top,
                           .insert = ed.insert,
                           .other_script = ed.other_script,
                           .run = ed.run,
                           .cut = ed.cut,
                           .key = key};
    if (enlarged)
        st.hidden = ed.hidden;
    else
        unprepare(ed);
    return key;
}

} // namespace

const TextEditorHooks& text_edit::hooks() { return installed_hooks; }

void set_text_editor_hooks(const TextEditorHooks& hooks) { installed_hooks = hooks; }

uint16_t edit_text_national(uint8_t* value, int row, int col, int rows, int width, uint8_t attr,
                            int length, uint8_t mode, int32_t pass_a, int16_t pass_b,
                            EditPlace* place) {
    return edit_text(Variant::National, value, row, col, rows, width, attr, length, mode, pass_a,
                     pass_b, place);
}

uint16_t edit_text_latin(uint8_t* value, int row, int col, int rows, int width, uint8_t attr,
                         int length, uint8_t mode, int32_t pass_a, int16_t pass_b,
                         EditPlace* place) {
    return edit_text(Variant::Latin, value, row, col, rows, width, attr, length, mode, pass_a,
                     pass_b, place);
}
