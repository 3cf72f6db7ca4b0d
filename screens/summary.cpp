// The summary screen: browsing a form's documents a page at a time.
#include "screens/summary.h"

#include "common/named_buffers.h"
#include "docview/document_display.h"
#include "screen/keys.h"
#include "screens/current_query.h"
#include "screens/export_box.h"
#include "screens/summary_tables.h"
#include "search/answer_file.h"
#include "store/catalogue.h"
#include "window/field_display.h"
#include "window/navigate.h"
#include "window/window.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

namespace {

constexpr int CAPTION_ROW = 3;
constexpr uint16_t FORM_KEY_BYTES = 4;

} // namespace

void summary_browse(const SearchedQuery& searched, const uint8_t* form_key) {
    const int query = searched.query.number;
    // The caller's row keeps its key; a zero form code is filled in here.
    uint8_t key[FORM_KEY_BYTES];
    std::memcpy(key, form_key, FORM_KEY_BYTES);
    follow_archive();

    SummaryView view;
    alloc_named(view.widths, SUMMARY_POSITIONS, 1, "Ls");
    const int32_t entries = std::max<int32_t>(pos_count(searched.sets, query), 0);
    // "SmryAnsrs": a set may hold more entries than a named buffer counts.
    std::vector<int32_t> list(size_t(entries) + 1);
    int32_t* documents = list.data();
    const int32_t count = collect_summary_documents(searched.sets, query, key, documents);
    uint8_t header[SUMMARY_HEADER_BYTES];
    summary_header(key, header, view.widths);

    view.window = open_window("$<Fwnd\\smrym.scr><I><V>", nullptr, 0, nullptr, nullptr);
    if (view.window != nullptr) {
        Window* w = view.window;
        show_window(w);
        load_summary_tables(view.tables, key);
        int32_t first = 0;
        int lines = 0;
        SummaryNotices told;
        bool redraw = true;
        uint8_t item = 0;
        for (bool leave = false; !leave;) {
            show_field_values(w, header, sizeof header);
            query_caption(searched.query, CAPTION_ROW);
            // The header's values cover the separators of its bar.
            if (redraw)
                lines = draw_summary_page(view, key, first, count, documents, &told);
            else
                draw_summary_rules(view.widths, &told);
            uint16_t exit_key = 0;
            item = navigate_fields(w, item, &exit_key);
            redraw = true;
            switch (exit_key) {
            case KEY_ENTER:
                unhighlight_field(w);
                if (first + item < count) {
                    follow_archive();
                    show_document(key, documents[first + item], searched.words);
                }
                redraw = false;
                break;
            case KEY_ESC: leave = true; break;
            case KEY_F2:
                unhighlight_field(w);
                export_answers(query, key, documents, count);
                break;
            case KEY_PGUP:
                if (first > 0)
                    first -= SUMMARY_PAGE_LINES;
                else
                    redraw = false;
                // Invariant: pages start at multiples of the page's lines.
                assert(first >= 0 && first % SUMMARY_PAGE_LINES == 0);
                break;
            case KEY_PGDN:
                // A full page with nothing after it is the last one.
                if (lines == SUMMARY_PAGE_LINES && first + SUMMARY_PAGE_LINES < count)
                    first += SUMMARY_PAGE_LINES;
                else
                    redraw = false;
                break;
            default: break; // F1, F5, F8 and the rest draw the page again
            }
        }
        release_summary_tables(view.tables);
        free_window(w);
    }
    free_named(view.widths);
}
