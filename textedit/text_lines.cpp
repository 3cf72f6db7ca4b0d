// The working form of a text value and its display lines.
#include "textedit/text_ops.h"

#include "screen/keyboard.h"
#include "screen/keys.h"

#include <cassert>
#include <cstring>

namespace text_edit {

int text_length(const uint8_t* value, int length) {
    int n = length;
    while (n > 0 && value[n - 1] == ' ') --n;
    return n;
}

void prepare(Editor& ed) {
    const int n = text_length(ed.value, ed.length);
    if (ed.national()) reverse_bytes(ed.value, n);
    if (n < ed.length) {
        ed.value[n] = END_MARK;
        ed.end = n + 1;
        ed.hidden = -1;
    } else {
        // No byte is left for the marker: it takes the last one, which is
        // kept aside and comes back on exit.
        ed.hidden = ed.value[ed.length - 1];
        ed.value[ed.length - 1] = END_MARK;
        ed.end = ed.length;
    }
}

void unprepare(Editor& ed) {
    const int m = ed.marker();
    int n = m;
    if (ed.hidden >= 0) {
        ed.value[m] = static_cast<uint8_t>(ed.hidden);
        n = m + 1;
    } else {
        ed.value[m] = ' ';
    }
    if (ed.national()) reverse_bytes(ed.value, n);
}

void check(const Editor& ed) {
    assert(ed.end >= 1 && ed.end <= ed.length);
    assert(ed.value[ed.end - 1] == END_MARK);
    assert(ed.cursor >= 0 && ed.cursor <= ed.marker());
    assert(ed.run >= 0 && ed.cursor + ed.run <= ed.marker());
    assert(ed.mark_count >= 0 && ed.mark_count <= MAX_MARKS);
    (void)ed;
}

void break_lines(const uint8_t* text, int end, int width, LineTable& lines) {
    assert(width >= 1);
    // Each line takes at least one byte: end lines and the closing entry.
    if (lines.start.size() < static_cast<size_t>(end) + 1)
        lines.start.resize(static_cast<size_t>(end) + 1);
    lines.count = 0;
    int p = 0;
    while (p < end) {
        assert(lines.count < end);
        lines.start[static_cast<size_t>(lines.count++)] = p;
        const int limit = p + width;
        int q = p;
        while (q < limit && q < end && text[q] != HARD_BREAK) ++q;
        int next;
        // Only a break inside the line's width ends it; one just past a full
        // line begins the next, where it can be seen and reached.
        if (q < limit && q < end && text[q] == HARD_BREAK) {
            next = q + 1;
        } else if (limit > end) {
            break; // the rest fits on this line
        } else if (text[limit - 1] == ' ') {
            next = limit;
        } else {
            next = limit; // a word longer than the line is cut
            for (int s = limit - 2; s > p; --s) {
                if (text[s] == ' ') {
                    next = s + 1;
                    break;
                }
            }
        }
        assert(next > p && next <= limit);
        p = next;
    }
    lines.start[static_cast<size_t>(lines.count)] = end;
}

int line_of(const LineTable& lines, int pos) {
    int lo = 0, hi = lines.count - 1;
    if (hi < 0) return 0;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (lines.start[mid] <= pos)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

bool insert_at(Editor& ed, int pos, uint8_t byte) {
    if (ed.end >= ed.length || pos < 0 || pos >= ed.end) return false;
    std::memmove(ed.value + pos + 1, ed.value + pos, static_cast<size_t>(ed.end - pos));
    ed.value[pos] = byte;
    ++ed.end;
    return true;
}

void delete_at(Editor& ed, int pos) {
    if (pos < 0 || pos >= ed.marker()) return;
    std::memmove(ed.value + pos, ed.value + pos + 1, static_cast<size_t>(ed.end - pos - 1));
    ed.value[ed.end - 1] = ' ';
    --ed.end;
}

} // namespace text_edit
