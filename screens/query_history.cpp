// The query history's screen: recording each search, the list of earlier
// queries with its filter, and the copy of one onto the query form.
#include "screens/query_history.h"

#include "charset/charset.h"
#include "common/boxes.h"
#include "common/services.h"
#include "platform/platform.h"
#include "screen/keyboard.h"
#include "screen/keys.h"
#include "screens/row_counts.h"
#include "window/window.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr int LIST_ROW = 4;    // the first line of the list
constexpr int LIST_LINES = 8;  // lines a page
constexpr int DETAIL_ROW = 13; // the chosen query's rows, one a line
constexpr int ARCHIVE_ROW = 23;
constexpr int FILTER_ROW = 2;
constexpr int TIME_COL = 2, TIME_CELLS = 16;
constexpr int DOCS_COL = 19, DOCS_CELLS = 10;
constexpr int QUERY_COL = 31, QUERY_CELLS = 47;
constexpr uint8_t TEXT_ATTR = 0x1F;
constexpr uint8_t CHOSEN_ATTR = 0x3F;
constexpr uint8_t FILTER_ATTR = 0x0F;
constexpr uint8_t CUT_MARK = 0x1B; // ←: the text goes on to the left
constexpr int ROWS_PER_PAGE = 14;  // of the query form

struct Texts {
    std::string title = charset::national("پرسشهای پیشین");
    std::string filter = charset::national("صافی:");
    std::string empty = charset::national("پرسشی در پیشینه نیست");
    std::string off =
        charset::national("پیشینه پرسشها نگه داشته نمی‌شود:");
    std::string off_plain = charset::national("پیشینه پرسشها نگه داشته نمی‌شود");
    std::string damaged = "سطر خراب پیشینه پرسشها کنار گذاشته شد"; // after their number
    std::string replace = charset::national("پرسش در دست نوشتن جای خود را به این پرسش بدهد؟");
    std::string form_full = charset::national("فرم برای سطرهای این پرسش جا ندارد");
    std::string unreadable =
        charset::national("پیشینه پرسشها خوانده نمی‌شود:");
};
const Texts& texts() {
    static const Texts t;
    return t;
}

// A reason in Latin text after a national sentence, as a box reads it
// from the right: the sentence, then the reason at its left end.
std::string with_reason(const std::string& national, const std::string& why) {
    return why + " " + national;
}

// The run's one notice: later faults of the history are not told again.
void tell_once(HistoryState& h, const std::string& message) {
    if (h.told) return;
    h.told = true;
    warning_box(message.c_str());
}

void tell_damaged(HistoryState& h, int bad_lines) {
    if (bad_lines > 0)
        tell_once(h, charset::national(std::to_string(bad_lines) + " " + texts().damaged));
}

std::string local_time_now() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[40];
    const size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S%z", &tm);
    std::string s(buf, n);
    // +0330 as +03:30, the way ISO 8601 writes an offset in full form.
    if (s.size() >= 5) s.insert(s.size() - 2, ":");
    return s;
}

std::string archive_directory() {
    const char* dedat = platform::env_get("DEDAT");
    std::string dir = dedat != nullptr ? dedat : ".";
    char real[PATH_MAX];
    if (::realpath(dir.c_str(), real) != nullptr) dir = real;
    return dir;
}

uint8_t* form_row(QueryFormState& s, int index) { return s.rows + index * QUERY_ROW_BYTES; }

// A row as a fresh row of the form holds it: nothing but a blank value.
void clear_row(uint8_t* row) {
    std::memset(row, 0, QUERY_ROW_BYTES);
    std::memset(row + QR_VALUE, ' ', QR_VALUE_LEN);
}

bool blank_row(const uint8_t* row) {
    for (int i = 0; i < QUERY_ROW_BYTES; ++i) {
        if (i >= QR_QUERY && i < QR_QUERY + 3) continue;
        if (row[i] != 0 && row[i] != ' ') return false;
    }
    return true;
}

// The rows of the query being composed at the end of the form: their
// first index (row_count when there are none).
int composing_start(const QueryFormState& s) {
    int start = s.row_count;
    while (start > 0 && query_number_of_row(s.rows, start - 1) == s.next_query) --start;
    return start;
}

// Plain letters of reading-order UTF-8 for comparing: letter forms turned
// into letters by the caller, digits of every script as ASCII, Latin
// letters small, half-spaces left out.
std::u32string folded(std::u32string_view text) {
    std::u32string out;
    for (char32_t ch : text) {
        if (ch == 0x200C) continue;
        if (const char32_t f = charset::folded_into(ch); f != 0) ch = f;
        if (ch >= 0x06F0 && ch <= 0x06F9) ch = U'0' + (ch - 0x06F0);
        if (ch >= 0x0660 && ch <= 0x0669) ch = U'0' + (ch - 0x0660);
        if (ch >= U'A' && ch <= U'Z') ch = ch - U'A' + U'a';
        out += ch;
    }
    return out;
}

// The query laid out for reading from the right, as the form's caption
// is: the first row's value at the right end, its connective, the next
// row's value to the left of it. A text too long keeps its right end.
std::string query_cells(const HistoryEntry& e, int width) {
    std::string text;
    for (size_t i = 0; i < e.rows.size(); ++i) {
        const uint8_t* row = e.rows[i].row;
        int from = 0;
        while (from < QR_VALUE_LEN && row[QR_VALUE + from] == ' ') ++from;
        const std::string value(reinterpret_cast<const char*>(row + QR_VALUE + from),
                                size_t(QR_VALUE_LEN - from));
        if (i > 0) {
            const uint8_t c = e.rows[i - 1].row[QR_CONNECTIVE];
            text = std::string(" ") + char(c == '&' || c == '|' ? c : ' ') + " " + text;
        }
        text = value + text;
    }
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    if (int(text.size()) > width)
        text = char(CUT_MARK) + text.substr(text.size() - size_t(width - 1));
    return std::string(size_t(width) - text.size(), ' ') + text;
}

void print(Window* w, int row, int col, uint8_t attr, const std::string& cells) {
    print_at(w->row + row, w->col + col, attr, cells.data(), int(cells.size()));
}

std::string time_cells(const std::string& time) {
    // 2025-06-01T14:22:05+03:30 as "2025-06-01 14:22".
    std::string t = time.substr(0, std::min<size_t>(time.size(), 16));
    if (t.size() > 10 && t[10] == 'T') t[10] = ' ';
    for (char& c : t)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
    return t + std::string(size_t(TIME_CELLS) - t.size(), ' ');
}

std::string count_cells(int64_t n, int width) {
    uint8_t cells[COUNT_CELLS];
    format_count(cells, n);
    std::string s(reinterpret_cast<const char*>(cells), COUNT_CELLS);
    return s.substr(s.size() - size_t(width));
}

struct ListScreen {
    std::vector<const HistoryEntry*> shown; // newest first, those the filter keeps
    int top = 0, item = 0;
    std::u32string filter; // reading order
    bool latin = false;
};

void draw_line(Window* w, int line, const HistoryEntry* e, bool chosen) {
    const uint8_t attr = chosen ? CHOSEN_ATTR : TEXT_ATTR;
    std::string cells(76, ' ');
    if (e != nullptr) {
        cells.replace(size_t(TIME_COL - 2), TIME_CELLS, time_cells(e->time));
        cells.replace(size_t(DOCS_COL - 2), DOCS_CELLS, count_cells(e->documents, DOCS_CELLS));
        cells.replace(size_t(QUERY_COL - 2), QUERY_CELLS, query_cells(*e, QUERY_CELLS));
    }
    print(w, LIST_ROW + line, 2, attr, cells);
}

// The chosen query's rows as the form shows them, with their counts:
// connective 76, value 40-73, operator 34-35, subfield 29-31, field 24-26,
// form 18-21, count 2-11.
void draw_detail(Window* w, const HistoryEntry* e) {
    for (int i = 0; i < MAX_ROWS_PER_QUERY; ++i) {
        std::string cells(76, ' ');
        if (e != nullptr && i < int(e->rows.size())) {
            const HistoryRow& r = e->rows[size_t(i)];
            const uint8_t* row = r.row;
            cells.replace(0, 10, count_cells(r.count, 10));
            if (row[QR_FORM] != 0 || row[QR_FORM + 1] != 0) {
                if (!(row[QR_FORM] == ' ' && row[QR_FORM + 1] == ' ')) {
                    std::string digits;
                    for (int k = 0; k < 2; ++k)
                        for (int shift : {4, 0})
                            digits += char(0x80 + ((row[QR_FORM + k] >> shift) & 15) % 10);
                    cells.replace(16, 4, digits);
                }
            }
            auto bytes = [&](int at, int n) {
                std::string s(reinterpret_cast<const char*>(row + at), size_t(n));
                for (char& c : s)
                    if (c == 0) c = ' ';
                return s;
            };
            cells.replace(22, 3, bytes(QR_FIELD, 3));
            cells.replace(27, 3, bytes(QR_SUBFIELD, 3));
            cells.replace(32, 2, bytes(QR_OPERATOR, 2));
            std::string value = bytes(QR_VALUE, QR_VALUE_LEN);
            for (char& c : value)
                if (static_cast<unsigned char>(c) < 0x20) c = ' ';
            const size_t room = 34;
            if (value.size() > room) {
                const size_t from = value.find_first_not_of(' ');
                value = from != std::string::npos && value.size() - from > room
                            ? char(CUT_MARK) + value.substr(value.size() - room + 1)
                            : value.substr(value.size() - room);
            }
            cells.replace(38, room, value);
            cells.replace(74, 1, bytes(QR_CONNECTIVE, 1));
        }
        print(w, DETAIL_ROW + i, 2, TEXT_ATTR, cells);
    }
    std::string where;
    if (e != nullptr) where = e->time + "  " + e->archive;
    for (char& c : where)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
    if (where.size() > 76) where = where.substr(0, 75) + char(0x1A);
    print(w, ARCHIVE_ROW, 2, TEXT_ATTR, where + std::string(76 - where.size(), ' '));
}

void draw_filter(Window* w, const ListScreen& l, size_t total) {
    std::string utf8;
    for (char32_t ch : l.filter) charset::append_utf8(utf8, ch);
    std::string cells = charset::national(utf8);
    const int room = 60;
    if (int(cells.size()) > room) cells = cells.substr(cells.size() - size_t(room));
    const std::string label = texts().filter;
    std::string line(76, ' ');
    const std::string counts = std::to_string(l.shown.size()) + "/" + std::to_string(total) +
                               (l.latin ? "  F9 Latin" : "");
    line.replace(0, counts.size(), counts);
    line.replace(76 - label.size(), label.size(), label);
    const size_t at = 76 - label.size() - 1 - cells.size();
    print(w, FILTER_ROW, 2, TEXT_ATTR, line);
    print(w, FILTER_ROW, 2 + int(at), FILTER_ATTR, cells);
    set_cursor_pos(w->row + FILTER_ROW, w->col + 2 + int(at) - 1);
    set_cursor_shape(UNDERLINE_START, UNDERLINE_END);
}

// A bar of headings, each (national text) ending at its column.
void draw_bar(Window* w, int row, std::initializer_list<std::pair<int, const char*>> labels) {
    std::string cells(78, ' ');
    for (const auto& [right, utf8] : labels) {
        const std::string t = charset::national(utf8);
        cells.replace(size_t(right) - t.size(), t.size(), t);
    }
    print(w, row, 1, 0x70, cells);
}

void draw(Window* w, const ListScreen& l, size_t total) {
    draw_bar(w, LIST_ROW - 1, {{77, "پرسش"}, {DOCS_COL + DOCS_CELLS - 1, "سند"}, {TIME_COL + 3, "زمان"}});
    draw_bar(w, DETAIL_ROW - 1,
             {{77, "ربط"}, {72, "مقدار"}, {36, "عمل"}, {31, "زیر"}, {26, "فیلد"}, {21, "فرم"}, {11, "شمار"}});
    for (int i = 0; i < LIST_LINES; ++i) {
        const int n = l.top + i;
        draw_line(w, i, n < int(l.shown.size()) ? l.shown[size_t(n)] : nullptr, i == l.item);
    }
    const int chosen = l.top + l.item;
    draw_detail(w, chosen < int(l.shown.size()) ? l.shown[size_t(chosen)] : nullptr);
    draw_filter(w, l, total);
}

const std::string& list_markup() {
    static const std::string markup =
        "#<W0,0,25,80><C6,14,80><C6,15,1,1><C1,15,1920,80><S3,15><J2,60><C1,14,18>" +
        texts().title + "<J25,3><C1,11,76>Enter " + charset::national("به فرم") + "   PgUp/PgDn " +
        charset::national("صفحه") + "   F9 " + charset::national("لاتین") + "   BS " +
        charset::national("صافی") + "   Esc " + charset::national("بازگشت");
    return markup;
}

// The character a key adds to the filter, in reading order; 0 for none.
char32_t filter_character(uint16_t key, bool latin) {
    if (key < 32 || key > 255 || key == KEY_CTRL_BACKSPACE) return 0;
    if (latin) return key < 127 ? char32_t(key) : 0;
    const uint8_t code = key < 160 ? map_key(key) : uint8_t(key);
    const char32_t ch = charset::plain_unicode(code);
    return ch >= 0x20 ? ch : 0;
}

// Copies the chosen entry onto the form; false when it is not to be left.
bool copy_chosen(RunState& run, const HistoryEntry& e) {
    QueryFormState& s = run.form;
    const int start = composing_start(s);
    bool typed = false;
    for (int i = start; i < s.row_count; ++i) typed = typed || !blank_row(form_row(s, i));
    if (typed && confirm_box(texts().replace.c_str(), 1) == 0) return false;
    if (!put_on_form(s, e)) {
        error_box(texts().form_full.c_str());
        return false;
    }
    return true;
}

} // namespace

bool history_matches(const HistoryEntry& entry, std::u32string_view filter) {
    if (filter.empty()) return true;
    const std::u32string f = folded(filter);
    if (f.empty()) return true;
    std::string text;
    for (const HistoryRow& r : entry.rows) text += history_value_text(r) + " ";
    text += entry.archive;
    return folded(charset::decode_utf8(text)).find(f) != std::u32string::npos;
}

bool put_on_form(QueryFormState& s, const HistoryEntry& e) {
    const int start = composing_start(s);
    const int n = int(e.rows.size());
    if (n < 1 || start + n > MAX_QUERY_ROWS) return false;
    for (int i = start; i < std::max(s.row_count, start + n); ++i) clear_row(form_row(s, i));
    for (int i = 0; i < n; ++i) {
        uint8_t* row = form_row(s, start + i);
        std::memcpy(row, e.rows[size_t(i)].row, QUERY_ROW_BYTES);
        format_number(row + QR_QUERY, s.next_query, 3, '1');
    }
    s.row_count = start + n;
    const int last = s.row_count - 1;
    s.top_row = last / ROWS_PER_PAGE * ROWS_PER_PAGE;
    s.current_item = last - s.top_row;
    return true;
}

void start_query_history(HistoryState& h) {
    h.path = history_file_path();
    std::string why;
    h.on = prepare_history_dir(h.path, why);
    if (!h.on) {
        h.why_off = why;
        tell_once(h, with_reason(texts().off, why));
        return;
    }
    const HistoryFile file = read_history(h.path);
    if (file.failed)
        tell_once(h, with_reason(texts().unreadable, file.why));
    else
        tell_damaged(h, file.bad_lines);
}

void record_search(HistoryState& h, const QueryRows& query, const SearchCounts& counts) {
    if (!h.on || !counts.done) return;
    HistoryEntry e;
    e.time = local_time_now();
    e.archive = archive_directory();
    e.query = query.number;
    e.documents = counts.documents;
    const int n = std::min({query.count, counts.rows, MAX_ROWS_PER_QUERY});
    for (int i = 0; i < n; ++i) {
        HistoryRow r;
        std::memcpy(r.row, query.first + i * QUERY_ROW_BYTES, QUERY_ROW_BYTES);
        r.count = counts.row_count[i];
        e.rows.push_back(r);
    }
    if (e.rows.empty()) return;
    std::string why;
    int bad = 0;
    if (!add_to_history(h.path, e, why, &bad)) {
        h.on = false;
        h.why_off = why;
        tell_once(h, with_reason(texts().off, why));
        return;
    }
    tell_damaged(h, bad);
}

void show_query_history(RunState& run) {
    HistoryState& h = run.history;
    if (!h.on) {
        // The reason the run was told at its start, or at the write that
        // failed; a history left off by whoever made the run has none.
        error_box((h.why_off.empty() ? texts().off_plain : with_reason(texts().off, h.why_off))
                      .c_str());
        return;
    }
    const HistoryFile file = read_history(h.path);
    if (file.failed) {
        error_box(with_reason(texts().unreadable, file.why).c_str());
        return;
    }
    tell_damaged(h, file.bad_lines);
    if (file.entries.empty()) {
        error_box(texts().empty.c_str());
        return;
    }
    Window* w = open_window(list_markup().c_str(), nullptr, 0, nullptr, nullptr);
    if (w == nullptr) return;
    ListScreen l;
    auto refilter = [&] {
        l.shown.clear();
        for (auto it = file.entries.rbegin(); it != file.entries.rend(); ++it)
            if (history_matches(*it, l.filter)) l.shown.push_back(&*it);
        l.top = l.item = 0;
    };
    refilter();
    for (bool leave = false; !leave;) {
        show_window(w);
        draw(w, l, file.entries.size());
        const uint16_t key = read_key();
        const int count = int(l.shown.size());
        const int at = l.top + l.item;
        auto go = [&](int to) {
            to = std::clamp(to, 0, std::max(count - 1, 0));
            l.top = to / LIST_LINES * LIST_LINES;
            l.item = to - l.top;
        };
        switch (key) {
        case KEY_ESC: leave = true; break;
        case KEY_ENTER:
            if (at < count && copy_chosen(run, *l.shown[size_t(at)])) leave = true;
            break;
        case KEY_UP: go(at - 1); break;
        case KEY_DOWN: go(at + 1); break;
        case KEY_PGUP: go(l.top - LIST_LINES); break;
        case KEY_PGDN:
            if (l.top + LIST_LINES < count) go(l.top + LIST_LINES);
            break;
        case KEY_HOME: go(0); break;
        case KEY_END: go(count - 1); break;
        case KEY_F9: l.latin = !l.latin; break;
        case KEY_BACKSPACE:
            if (!l.filter.empty()) {
                l.filter.pop_back();
                refilter();
            }
            break;
        default:
            if (const char32_t ch = filter_character(key, l.latin);
                ch != 0 && l.filter.size() < 40) {
                l.filter += ch;
                refilter();
                if (l.shown.empty()) {
                    platform::bell();
                    l.filter.pop_back();
                    refilter();
                }
            }
            break;
        }
    }
    set_cursor_shape(0, 0);
    hide_window(w);
    free_window(w);
}
