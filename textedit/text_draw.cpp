// Drawing the display lines into the editor's rectangle: national lines
// from the right edge leftwards, Latin lines from the left edge.
#include "textedit/text_ops.h"

#include "screen/keyboard.h"
#include "screen/keys.h"
#include "screen/screen.h"

#include <algorithm>
#include <cassert>

namespace text_edit {

namespace {

bool word_byte(const Editor& ed, int pos) {
    return pos >= 0 && pos < ed.marker() && ed.value[pos] != ' ' && ed.value[pos] != HARD_BREAK;
}

// Whether pos lies in a word that holds a marked position.
bool in_marked_word(const Editor& ed, int pos) {
    if (ed.mark_count == 0 || !word_byte(ed, pos)) return false;
    int first = pos, last = pos;
    while (word_byte(ed, first - 1)) --first;
    while (word_byte(ed, last + 1)) ++last;
    for (int i = 0; i < ed.mark_count; ++i)
        if (ed.marks[i] >= first && ed.marks[i] <= last) return true;
    return false;
}

// Cells of one row written in runs of one attribute.
void put_row(int row, int col, const char* chars, const uint8_t* attrs, int width) {
    int k = 0;
    while (k < width) {
        int n = 1;
        while (k + n < width && attrs[k + n] == attrs[k]) ++n;
        print_at(row, col + k, attrs[k], chars + k, n);
        k += n;
    }
}

} // namespace

bool mark_at(const Editor& ed, int pos) {
    for (int i = 0; i < ed.mark_count; ++i)
        if (ed.marks[i] == pos) return true;
    return false;
}

void draw(const Editor& ed) {
    const LineTable& t = ed.lines;
    char chars[SCREEN_COLS];
    uint8_t attrs[SCREEN_COLS];
    const int width = std::min(ed.width, SCREEN_COLS);
    for (int r = 0; r < ed.rows; ++r) {
        std::fill(chars, chars + width, ' ');
        std::fill(attrs, attrs + width, ed.attr);
        const int i = ed.top + r;
        // A line that begins with the end marker is drawn blank, unless the
        // marker stands in for the last byte of a full value.
        const bool shown = i < t.count && (t.start[i] < ed.marker() ||
                                           (t.start[i] == ed.marker() && ed.hidden >= 0));
        if (shown) {
            const int s = t.start[i];
            const int n = std::min(t.start[i + 1] - s, width);
            for (int k = 0; k < n; ++k) {
                const int pos = s + k;
                uint8_t b = ed.value[pos];
                if (pos == ed.marker() && ed.hidden >= 0) b = static_cast<uint8_t>(ed.hidden);
                const int cell = ed.national() ? width - 1 - k : k;
                chars[cell] = static_cast<char>(b);
                if (in_marked_word(ed, pos)) attrs[cell] = MARK_ATTR;
            }
        }
        put_row(ed.row + r, ed.col, chars, attrs, width);
    }
    const int cl = line_of(t, ed.cursor);
    if (cl >= ed.top && cl < ed.top + ed.rows) {
        // A line holds at most width bytes, so the cursor's cell is on it.
        assert(ed.cursor - t.start[cl] < width);
        const int offset = std::min(ed.cursor - t.start[cl], width - 1);
        const int c = ed.national() ? ed.col + width - 1 - offset : ed.col + offset;
        set_cursor_pos(ed.row + cl - ed.top, c);
    }
}

void keep_cursor_shown(Editor& ed) {
    const int cl = line_of(ed.lines, ed.cursor);
    if (cl < ed.top) ed.top = cl;
    if (cl >= ed.top + ed.rows) ed.top = cl - ed.rows + 1;
}

} // namespace text_edit
