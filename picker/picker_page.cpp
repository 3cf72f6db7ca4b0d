// Filling the picker's page from the Tbl index, and its two searches.
#include "picker/picker_page.h"

#include "charset/charset.h"
#include "common/named_buffers.h"
#include "common/services.h"
#include "platform/platform.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

bool in_table(const PickerState& s, const uint8_t* key) {
    return std::memcmp(key, s.table, TBL_TABLE_LEN) == 0;
}

void set_key(PickerState& s, const uint8_t* code) {
    std::memcpy(s.key, s.table, TBL_TABLE_LEN);
    std::memcpy(s.key + TBL_TABLE_LEN, code, TBL_CODE_LEN);
}

void blank_rows(PickerState& s) { std::memset(s.page, ' ', PAGE_LIST_BYTES); }

// Pre: 0 <= i < PAGE_ROWS.
void put_row(PickerState& s, int i, int32_t rec) {
    assert(i >= 0 && i < PAGE_ROWS);
    uint8_t r[TBL_RECORD_BYTES];
    get_rec(*s.data, rec, r);
    uint8_t* row = page_row(s.page, i);
    std::memcpy(row + PAGE_ROW_CODE, r + TBL_CODE_AT, TBL_CODE_LEN);
    std::memcpy(row + PAGE_ROW_TEXT, r + TBL_TEXT_AT, TBL_TEXT_LEN);
    put_le32(row + PAGE_ROW_REC, rec);
}

// Rows from 0 on, starting with rec when the step that found it succeeded.
void fill_down(PickerState& s, bool found, int32_t rec) {
    blank_rows(s);
    int i = 0;
    while (i < PAGE_ROWS && found && in_table(s, s.key)) {
        put_row(s, i, rec);
        ++i;
        found = next_key(*s.index, rec, s.key);
    }
    s.rows = i;
}

// The form of a letter that joins the letter after it. The field editor
// keeps the last letter typed in its form at a word's end, as the table
// holds a code and a word's last letter; typed to find a word that goes on
// after it, the letter stands there joined.
uint8_t with_join_after(uint8_t c) {
    const charset::ShapeEntry& e = charset::shape_table[c];
    if (!(e.flags & charset::JOINS_AFTER)) return c;
    if (c == e.forms[0]) return e.forms[1];
    if (c == e.forms[2]) return e.forms[3];
    return c;
}

// needle, or needle with its last letter read (its first byte, stored in
// screen order) joined on, as a substring of the text up to its first NUL.
bool text_holds(const uint8_t* text, std::string_view needle, std::string_view joined) {
    std::string_view t(reinterpret_cast<const char*>(text), TBL_TEXT_LEN);
    t = t.substr(0, t.find('\0'));
    return t.find(needle) != std::string_view::npos || t.find(joined) != std::string_view::npos;
}

} // namespace

void table_number_bytes(uint8_t out[TBL_TABLE_LEN], int table) {
    if (table == 0) {
        std::memcpy(out, "  0", TBL_TABLE_LEN);
        return;
    }
    format_number(out, table, TBL_TABLE_LEN, '1');
}

bool first_of_table(PickerState& s, int32_t& rec) {
    std::memset(s.key, ' ', TBL_KEY_LEN);
    std::memcpy(s.key, s.table, TBL_TABLE_LEN);
    int32_t d = 0;
    if (!find_prefix(*s.index, d, s.key, TBL_TABLE_LEN) || !in_table(s, s.key)) return false;
    // Any item of the table may be the one found: back to the one before
    // the table (or off the start), then one forward.
    while (prev_key(*s.index, d, s.key) && in_table(s, s.key)) {
    }
    if (!next_key(*s.index, d, s.key) || !in_table(s, s.key)) return false;
    rec = d;
    return true;
}

bool last_of_table(PickerState& s, int32_t& rec) {
    std::memset(s.key, ' ', TBL_KEY_LEN);
    std::memcpy(s.key, s.table, TBL_TABLE_LEN);
    int32_t d = 0;
    if (!find_prefix(*s.index, d, s.key, TBL_TABLE_LEN) || !in_table(s, s.key)) return false;
    while (next_key(*s.index, d, s.key) && in_table(s, s.key)) {
    }
    if (!prev_key(*s.index, d, s.key) || !in_table(s, s.key)) return false;
    rec = d;
    return true;
}

void fill_from_cursor(PickerState& s, int32_t rec) { fill_down(s, true, rec); }

void fill_forward(PickerState& s, const uint8_t* code) {
    set_key(s, code);
    int32_t rec = 0;
    bool found = find_key(*s.index, rec, s.key);
    fill_down(s, found, rec);
}

void fill_backward(PickerState& s, const uint8_t* code) {
    set_key(s, code);
    int32_t rec = 0;
    bool found = find_key(*s.index, rec, s.key);
    blank_rows(s);
    int i = PAGE_ROWS - 1;
    while (i >= 0 && found && in_table(s, s.key)) {
        put_row(s, i, rec);
        --i;
        found = prev_key(*s.index, rec, s.key);
    }
    if (i < 0) {
        s.rows = PAGE_ROWS;
        return;
    }
    // The table ran out above: show it from its first item. The page then
    // holds what was filled, so that PgDn on a short table stays put.
    int32_t first = 0;
    if (first_of_table(s, first)) {
        fill_from_cursor(s, first);
    } else {
        blank_rows(s);
        s.rows = 0;
    }
}

bool code_search(PickerState& s) {
    set_key(s, s.page + PAGE_CODE_SEARCH);
    int32_t rec = 0;
    bool found = find_key(*s.index, rec, s.key);
    // The code as typed, else with its last letter joined on (a code
    // written by another program).
    const int kept = skip_blanks(s.page + PAGE_CODE_SEARCH, TBL_CODE_LEN);
    uint8_t& last_read = s.key[TBL_KEY_LEN - kept];
    if (!found && kept > 0 && with_join_after(last_read) != last_read) {
        last_read = with_join_after(last_read);
        found = find_key(*s.index, rec, s.key);
    }
    if (!found) return false;
    fill_from_cursor(s, rec);
    return true;
}

bool text_search(PickerState& s) {
    uint8_t* field = s.page + PAGE_TEXT_SEARCH;
    if (std::memcmp(field, s.search_text, TBL_TEXT_LEN) != 0) {
        std::memcpy(s.search_text, field, TBL_TEXT_LEN);
        s.search_pos = TBL_RECORD_BYTES;
    }
    const int kept = skip_blanks(field, TBL_TEXT_LEN);
    std::string_view needle(reinterpret_cast<const char*>(field + TBL_TEXT_LEN - kept),
                            size_t(kept));
    needle = needle.substr(0, needle.find('\0'));
    std::string joined(needle);
    if (!joined.empty()) joined[0] = char(with_join_after(uint8_t(joined[0])));

    uint8_t* block = nullptr;
    alloc_named(block, SEARCH_BLOCK_RECORDS, TBL_RECORD_BYTES, "TblB");
    const int32_t total = file_rec_count(*s.data);
    int64_t rec = s.search_pos / TBL_RECORD_BYTES;
    bool hit = false;
    while (!hit && rec < total) {
        const int n = int(std::min<int64_t>(SEARCH_BLOCK_RECORDS, total - rec));
        const long want = long(n) * TBL_RECORD_BYTES;
        if (platform::file_seek(s.data->handle, rec * TBL_RECORD_BYTES, SEEK_SET) !=
            rec * TBL_RECORD_BYTES)
            record_fatal("\n error on seek file %s rec %d in get_rec", s.data->name, int(rec));
        if (platform::file_read(s.data->handle, block, size_t(want)) != want)
            record_fatal("\n error on reading file %s rec %d in get_rec", s.data->name, int(rec));
        for (int k = 0; k < n && !hit; ++k) {
            uint8_t* r = block + k * TBL_RECORD_BYTES;
            if (get_le32(r) != 0 || std::memcmp(r + TBL_TABLE_AT, s.table, TBL_TABLE_LEN) != 0)
                continue;
            if (!text_holds(r + TBL_TEXT_AT, needle, joined)) continue;
            // A record the index does not know cannot be listed: look on.
            std::memcpy(s.key, r + TBL_TABLE_AT, TBL_KEY_LEN);
            int32_t found = 0;
            if (!find_key(*s.index, found, s.key)) continue;
            fill_from_cursor(s, found);
            s.search_pos = (rec + k + 1) * TBL_RECORD_BYTES;
            hit = true;
        }
        rec += n;
    }
    free_named(block);
    return hit;
}
