// The pieces of the summary: its document list, its header and column
// widths, its lines and its page.
#include "screens/summary.h"

#include "archive/dictionary.h"
#include "archive/document_reader.h"
#include "archive/packed_record.h"
#include "charset/charset.h"
#include "common/boxes.h"
#include "screens/summary_tables.h"
#include "search/answer_file.h"
#include "search/answer_merge.h"
#include "store/btree.h"
#include "store/catalogue.h"
#include "store/record_file.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <iterator>
#include <string>

namespace {

constexpr int DOCNO_BYTES = 61;
constexpr int DOCNO_TITLE = 11;
constexpr int HEADING_BYTES = DD_HEADING_BYTES;
constexpr uint8_t RULE_ATTR = 0x70;
constexpr uint8_t LINE_RULE_ATTR = 0x07;
constexpr int RULE_TOP = 6;
constexpr int RULE_BOTTOM = 22;

bool same_form(const uint8_t* a, const uint8_t* b) { return a[0] == b[0] && a[1] == b[1]; }

// Copies n bytes to header positions at..at+n-1, keeping to the headings
// (a column pushed off the left edge loses what lies beyond it).
void put_heading(uint8_t* header, int at, const uint8_t* text, int n) {
    for (int i = 0; i < n; ++i)
        if (at + i >= 0 && at + i < SUMMARY_LINE_BYTES) header[at + i] = text[i];
}

void read_form_title(const uint8_t* form_key, uint8_t* header) {
    uint8_t record[DOCNO_BYTES];
    std::memset(record, ' ', sizeof record);
    uint8_t key[MAX_KEY_LEN] = {form_key[0], form_key[1]};
    int32_t rec = 0;
    if (find_key(entry_index_file(DOCNO_ENTRY), rec, key))
        get_rec(entry_data_file(DOCNO_ENTRY), rec, record);
    std::memcpy(header + SUMMARY_TITLE, record + DOCNO_TITLE, SUMMARY_TITLE_BYTES);
}

// The byte of the document buffer at offset at, a blank outside it.
uint8_t document_byte(const uint8_t* document, int32_t at) {
    return at >= 0 && at < DOCUMENT_BYTES ? document[at] : ' ';
}

} // namespace

int32_t collect_summary_documents(const AnswerSets& sets, int query, uint8_t* form_key,
                                  int32_t* documents) {
    const int32_t n = pos_count(sets, query);
    if (n <= 0 || sets.file == nullptr) return 0;
    const long start = static_cast<long>(pos_offset(sets, query));
    uint8_t entry[ANSWER_ENTRY_BYTES];
    if (std::fseek(sets.file, start, SEEK_SET) != 0 ||
        std::fread(entry, ANSWER_ENTRY_BYTES, 1, sets.file) != 1)
        return 0;
    if (form_key[0] == 0 && form_key[1] == 0) {
        form_key[0] = entry[0];
        form_key[1] = entry[1];
    }
    if (std::fseek(sets.file, start, SEEK_SET) != 0) return 0;
    int32_t taken = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (std::fread(entry, ANSWER_ENTRY_BYTES, 1, sets.file) != 1) break;
        const int32_t doc = answer_doc(entry);
        if (!same_form(entry, form_key)) continue;
        if (taken > 0 && documents[taken - 1] == doc) continue;
        documents[taken++] = doc;
    }
    return taken;
}

void summary_header(const uint8_t* form_key, uint8_t* header, uint8_t* widths) {
    std::memset(header, ' ', SUMMARY_HEADER_BYTES);
    std::memset(widths, 0, SUMMARY_POSITIONS);
    uint8_t headings[SUMMARY_POSITIONS + 1][HEADING_BYTES] = {};

    IndexFile& ix = entry_index_file(DATADICT_ENTRY);
    RecordFile& data = entry_data_file(DATADICT_ENTRY);
    uint8_t key[MAX_KEY_LEN] = {form_key[0], form_key[1]};
    int32_t rec = 0;
    if (find_prefix(ix, rec, key, 2) && same_form(key, form_key)) {
        // find_prefix may stand on any record of the form: back to its first.
        while (prev_key(ix, rec, key) && same_form(key, form_key)) {
        }
        bool ok = next_key(ix, rec, key);
        DataDictRecord record;
        while (ok && same_form(key, form_key)) {
            get_rec(data, rec, record.bytes);
            const int width = record.summary_width();
            const int p = record.summary_position();
            if (width != 0 && p >= 1 && p <= SUMMARY_POSITIONS) {
                std::memcpy(headings[p], record.bytes + DD_HEADING, HEADING_BYTES);
                widths[p - 1] = static_cast<uint8_t>(width);
            }
            ok = next_key(ix, rec, key);
        }
    }

    int sum = 0;
    for (int p = 1; p <= SUMMARY_POSITIONS && widths[p - 1] != 0; ++p) {
        const int w = widths[p - 1];
        sum += w;
        if (w >= HEADING_BYTES)
            put_heading(header, 70 + w - sum - (p - 1), headings[p], HEADING_BYTES);
        else
            put_heading(header, 80 - sum - (p - 1), headings[p] + HEADING_BYTES - w, w);
    }
    read_form_title(form_key, header);
}

RecordRead build_summary_line(SummaryView& view, const uint8_t* form_key, uint8_t* line,
                              int32_t doc_no) {
    std::memset(line, ' ', SUMMARY_LINE_BYTES);
    SummaryTables& t = view.tables;
    const uint8_t* widths = view.widths;
    const RecordRead read = read_summary_document(t, doc_no, form_key);
    if (read != RecordRead::ok) {
        // The line says it, from its first column on.
        const std::string notice = record_notice(read, doc_no);
        const size_t n = std::min<size_t>(notice.size(), SUMMARY_LINE_BYTES);
        std::memcpy(line + SUMMARY_LINE_BYTES - n, notice.data() + notice.size() - n, n);
        return read;
    }

    int sum = 0;
    for (int p = 1; p < SUMMARY_COLUMN_MAP && t.column_map[p] >= 0; ++p) {
        const int column = widths[p - 1];
        if (column == 0) break;
        sum += column;
        if (sum > SUMMARY_LINE_BYTES) break;
        const FieldDescriptor& d = t.descriptors[t.column_map[p]];
        // What the column shows of the value: its first characters for the
        // Latin types, its last for the others, never more than the value
        // holds nor the column takes.
        const int shown = std::min<int>({d.summary_width, column, std::max<int>(d.length, 0)});
        const int left = SUMMARY_LINE_BYTES - sum;
        // Invariant: the column's cells lie inside the line.
        assert(left >= 0 && shown <= column && left + column <= SUMMARY_LINE_BYTES);
        if (latin_type(d.type)) {
            for (int i = 0; i < shown; ++i) line[left + i] = document_byte(t.document, d.base + i);
        } else {
            const int right = left + column - 1;
            const int32_t end = int32_t{d.base} + d.length - 1;
            for (int i = 0; i < shown; ++i) line[right - i] = document_byte(t.document, end - i);
        }
    }
    return read;
}

int draw_summary_page(SummaryView& view, const uint8_t* form_key, int32_t first, int32_t count,
                      const int32_t* documents, SummaryNotices* notices) {
    Window* w = view.window;
    if (w == nullptr) return 0;
    const uint8_t* widths = view.widths;
    SummaryNotices own;
    SummaryNotices& n = notices != nullptr ? *notices : own;
    std::fill(std::begin(n.marked), std::end(n.marked), false);
    uint8_t line[SUMMARY_LINE_BYTES];
    const char separator[1] = {static_cast<char>(SUMMARY_SEPARATOR)};
    // The page's documents whose records were not read whole and are not
    // yet told: one notice for them once the page stands.
    RecordRead first_unread = RecordRead::ok;
    int32_t first_doc = 0;
    int unread = 0;
    int k = 0;
    for (; k < SUMMARY_PAGE_LINES && first + k < count; ++k) {
        const int32_t doc = documents[first + k];
        const RecordRead read = build_summary_line(view, form_key, line, doc);
        const int row = SUMMARY_FIRST_ROW + k;
        if (read != RecordRead::ok) {
            if (n.told.insert(doc).second && unread++ == 0) {
                first_unread = read;
                first_doc = doc;
            }
            // The notice across the line, with no rules through it.
            n.marked[k] = true;
            print_in_window(w, row, 0, reinterpret_cast<const char*>(line),
                            std::min<int>(w->width, SUMMARY_LINE_BYTES));
            continue;
        }
        int sum = 0;
        for (int p = 1; p <= SUMMARY_POSITIONS && widths[p - 1] != 0; ++p) {
            sum += widths[p - 1];
            const int col = 80 - sum - (p - 1);
            if (sum >= 80 || col < 0) break;
            print_in_window(w, row, col, reinterpret_cast<const char*>(line + 80 - sum),
                            widths[p - 1]);
            if (col - 1 > 0) print_at(row, col - 1, LINE_RULE_ATTR, separator, 1);
        }
    }
    char blanks[SCREEN_COLS];
    std::memset(blanks, ' ', sizeof blanks);
    const int width = std::min<int>(w->width, SCREEN_COLS);
    for (int row = SUMMARY_FIRST_ROW + k; row < SUMMARY_FIRST_ROW + SUMMARY_PAGE_LINES && width > 0;
         ++row)
        print_in_window(w, row, 0, blanks, width);

    draw_summary_rules(widths, &n);
    if (unread > 0) {
        std::string notice = record_notice(first_unread, first_doc);
        // Read right to left: and N more lines of the page.
        if (unread > 1)
            notice = charset::national("و " + std::to_string(unread - 1) + " سطر دیگر این صفحه ") +
                     notice;
        warning_box(notice.c_str());
        draw_summary_rules(widths, &n);
    }
    return k;
}

void draw_summary_rules(const uint8_t* widths, const SummaryNotices* notices) {
    const char separator[1] = {static_cast<char>(SUMMARY_SEPARATOR)};
    for (int row = RULE_TOP; row <= RULE_BOTTOM; ++row) {
        const int line = row - SUMMARY_FIRST_ROW;
        if (notices != nullptr && line >= 0 && line < SUMMARY_PAGE_LINES && notices->marked[line])
            continue;
        const bool bar = row == RULE_TOP || row == RULE_BOTTOM;
        int sum = 0;
        for (int p = 1; p <= SUMMARY_POSITIONS && widths[p - 1] != 0; ++p) {
            sum += widths[p - 1];
            const int col = 79 - sum - (p - 1);
            if (col <= 0) continue;
            print_at(row, row == RULE_BOTTOM ? col + 1 : col, bar ? RULE_ATTR : LINE_RULE_ATTR,
                     separator, 1);
        }
    }
}
