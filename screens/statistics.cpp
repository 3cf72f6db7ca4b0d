// The statistics screen of a stored answer set.
#include "screens/statistics.h"

#include "archive/dictionary.h"
#include "charset/charset.h"
#include "common/boxes.h"
#include "common/named_buffers.h"
#include "common/services.h"
#include "screen/keys.h"
#include "screens/current_query.h"
#include "screens/list_paging.h"
#include "screens/summary.h"
#include "screens/value_ranking.h"
#include "search/answer_file.h"
#include "search/answer_merge.h"
#include "search/criteria.h"
#include "search/search_run.h"
#include "store/btree.h"
#include "store/catalogue.h"
#include "window/field_display.h"
#include "window/navigate.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int DOCNO_BYTES = 61;
constexpr int DOCNO_NAME = 27;
constexpr int DOCNO_NAME_BYTES = 24;

} // namespace

bool catalogue_lookup(int entry, const uint8_t* key, uint8_t* record) {
    uint8_t k[MAX_KEY_LEN] = {};
    std::memcpy(k, key, catalogue_entry(entry).key_len);
    int32_t data = 0;
    if (!find_key(entry_index_file(entry), data, k)) return false;
    get_rec(entry_data_file(entry), data, record);
    return true;
}

namespace {

struct Entry {
    uint8_t b[ANSWER_ENTRY_BYTES];
};
static_assert(sizeof(Entry) == ANSWER_ENTRY_BYTES);

void print_name(Window* w, int row, int col, const uint8_t* text, int n) {
    print_in_window(w, row, col, reinterpret_cast<const char*>(text), n);
}

} // namespace

void fill_search_terms(const QueryRows& query, SearchTerms& terms) {
    terms = SearchTerms{};
    int line = 0;
    for (int i = 0; i < query.count && line < SEARCH_TERMS; ++i) {
        const uint8_t* row = query.first + i * QUERY_ROW_BYTES;
        if (is_reference_row(row)) continue;
        int full = skip_blanks(row + QR_VALUE, QR_VALUE_LEN);
        // The line keeps room for its terminator.
        int n = std::min(full, SEARCH_TERM_BYTES - 1);
        std::memcpy(terms.lines[line], row + QR_VALUE + QR_VALUE_LEN - full, size_t(n));
        terms.lines[line][n] = 0;
        ++line;
    }
}

void prepare_statistics(RunState& run, const QueryRows& query, CatalogueLookup names) {
    fill_search_terms(query, run.terms);
    show_statistics(SearchedQuery{query, run.answers, DocumentWords{&run.terms, &run.pending}},
                    run.windows, names);
}

int group_statistics(uint8_t* answers, int32_t count, uint8_t* stat) {
    Entry* e = reinterpret_cast<Entry*>(answers);
    std::sort(e, e + count,
              [](const Entry& x, const Entry& y) { return std::memcmp(x.b, y.b, 4) < 0; });
    int rows = 0;
    for (int32_t i = 0; i < count && rows < MAX_STAT_ROWS;) {
        int32_t j = i;
        while (j < count && std::memcmp(e[j].b, e[i].b, 4) == 0) ++j;
        uint8_t* r = stat + rows * STAT_ROW_BYTES;
        format_number(r, j - i, 6, '1');
        std::memcpy(r + 6, e[i].b, 4);
        ++rows;
        i = j;
    }
    return rows;
}

void show_statistics(const SearchedQuery& searched, const SearchWindows& windows,
                     CatalogueLookup names) {
    const int query = searched.query.number;
    follow_archive();
    const AnswerSets& sets = searched.sets;
    int32_t count = pos_count(sets, query);
    if (count <= 0 || sets.file == nullptr) return;
    // "AnsrsAry in GetSTat": a set may hold more entries than a named
    // buffer counts.
    std::vector<uint8_t> read(size_t(count) * ANSWER_ENTRY_BYTES);
    uint8_t* entries = read.data();
    count = read_answer_set(sets, query, entries, count);
    int32_t documents = count_documents(entries, count);
    show_busy();
    uint8_t* stat = static_cast<uint8_t*>(alloc_named(MAX_STAT_ROWS, STAT_ROW_BYTES, "StatAry"));
    int rows = group_statistics(entries, count, stat);
    hide_busy();

    ListPaging s;
    // Esc here goes back to the query form, and asks so.
    static const std::string back = charset::national("به فرم پرسش بازمی‌گردید؟");
    s.row_count = rows;
    s.rows_per_page = STAT_PAGE_ROWS;
    Window* list = windows.stats_list;
    Window* detail = windows.stats_detail;
    while (!s.leave && rows > 0 && list != nullptr && detail != nullptr) {
        uint8_t* page = stat + s.top_row * STAT_ROW_BYTES;
        show_window(list);
        show_window(detail);
        show_field_values(detail, page, (MAX_STAT_ROWS - s.top_row) * STAT_ROW_BYTES);
        fill_statistics_page(detail, page, names);
        uint8_t number[6];
        format_number(number, documents, 6, '1');
        print_in_window(detail, 21, 9, reinterpret_cast<const char*>(number), 6);
        query_caption(searched.query, 4);

        int offer = std::min(rows - s.top_row, STAT_PAGE_ROWS);
        if (s.current_item >= offer) s.current_item = offer - 1;
        const uint8_t all_fields = list->field_count;
        list->field_count = uint8_t(std::min<int>(offer, all_fields));
        uint16_t key = 0;
        s.current_item = navigate_fields(list, uint8_t(s.current_item), &key);
        list->field_count = all_fields;
        if (s.current_item >= offer) s.current_item = offer - 1;

        switch (key) {
        case KEY_ENTER:
            summary_browse(searched, stat + (s.top_row + s.current_item) * STAT_ROW_BYTES + 6);
            break;
        case KEY_F3:
            show_value_ranking(searched, stat + (s.top_row + s.current_item) * STAT_ROW_BYTES + 6);
            break;
        case KEY_ESC:
        case KEY_PGUP:
        case KEY_PGDN: page_keys(s, key, back.c_str()); break;
        default: break;
        }
    }
    free_named(stat);
}

void fill_statistics_page(Window* w, const uint8_t* rows, CatalogueLookup lookup) {
    static const uint8_t two_spaces[2] = {' ', ' '};
    for (int i = 0; i < STAT_PAGE_ROWS; ++i) {
        const uint8_t* r = rows + i * STAT_ROW_BYTES;
        if (r[6] == 0 && r[7] == 0) break;
        const uint8_t* before = i == 0 ? nullptr : r - STAT_ROW_BYTES;
        const uint8_t* before_form = before ? before + 6 : two_spaces;
        bool new_form = std::memcmp(r + 6, before_form, 2) != 0;
        if (new_form) {
            uint8_t rec[DOCNO_BYTES] = {};
            lookup(DOCNO_ENTRY, r + 6, rec);
            print_name(w, 10 + i, 47, rec + DOCNO_NAME, DOCNO_NAME_BYTES);
        }
        if (new_form || before == nullptr || before[8] != r[8]) {
            uint8_t key[4] = {r[6], r[7], r[8], 0};
            uint8_t rec[DATADICT_BYTES] = {};
            lookup(DATADICT_ENTRY, key, rec);
            print_name(w, 10 + i, 31, rec + DD_LABEL, DD_LABEL_BYTES);
        }
        if (r[9] != 0) {
            uint8_t key[4] = {r[6], r[7], r[8], r[9]};
            uint8_t rec[DATADICT_BYTES] = {};
            lookup(DATADICT_ENTRY, key, rec);
            print_name(w, 10 + i, 16, rec + DD_LABEL + 1, DD_LABEL_BYTES - 1);
        }
    }
}
