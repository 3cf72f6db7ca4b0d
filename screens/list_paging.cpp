// Paging of a list screen.
#include "screens/list_paging.h"

#include "common/boxes.h"
#include "screen/keys.h"

#include <cassert>

void page_keys(ListPaging& s, uint16_t key, const char* leave_question) {
    switch (key) {
    case KEY_ESC:
        if (confirm_box(leave_question, 0) != 0) s.leave = true;
        break;
    case KEY_PGUP:
        if (s.top_row > 0) s.top_row -= s.rows_per_page;
        break;
    case KEY_PGDN:
        if (s.top_row + s.rows_per_page < s.row_count) s.top_row += s.rows_per_page;
        break;
    default: break;
    }
    // Invariant: the page starts at a row of the list (or at 0 for none).
    assert(s.top_row >= 0 && (s.top_row == 0 || s.top_row < s.row_count));
}
