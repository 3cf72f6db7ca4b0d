// The value ranking of the statistics: its count, its screen and its keys.
#include "screens/value_ranking.h"

#include "archive/document_reader.h"
#include "answers/archive_forms.h"
#include "charset/charset.h"
#include "common/boxes.h"
#include "common/services.h"
#include "platform/platform.h"
#include "screen/keys.h"
#include "screens/current_query.h"
#include "screens/summary.h"
#include "search/answer_file.h"
#include "window/field_display.h"
#include "window/navigate.h"
#include "window/window.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace {

constexpr int CAPTION_ROW = 3;
constexpr int NAMES_ROW = 4;
constexpr int COUNTS_ROW = 5;
constexpr uint8_t PICKED_ATTR = 0x6F;
// A cut value's mark is a code no field draws for anything else (the text
// fields draw ► after every value) and no value can show (its control
// bytes are drawn blank).
constexpr uint8_t CUT_NATIONAL = 0x1B; // ←: the value goes on to the left
constexpr uint8_t CUT_LATIN = 0x1A;    // →: the value goes on to the right
constexpr int32_t PROGRESS_FROM = 15;  // documents; fewer are counted at once
constexpr int QUERY_VALUE_BYTES = PENDING_VALUE_BYTES;

struct Texts {
    std::string no_values = charset::national("این فیلد در سندهای فرم مقداری ندارد");
    std::string unreadable =
        charset::national("پرونده‌های سندها خوانده نمی‌شوند");
    std::string too_long = charset::national("این مقدار از ۸۰ نویسه بلندتر است و شرط نمی‌شود");
    std::string caption = charset::national("شمارش مقدارها");
};
const Texts& texts() {
    static const Texts t;
    return t;
}

void print_cells(Window* w, int row, int col, const std::string& cells) {
    print_in_window(w, row, col, cells.data(), int(cells.size()));
}

// National text of a record in reading order (labels, names).
std::string name_utf8(const uint8_t* bytes, int n) {
    std::string s(reinterpret_cast<const char*>(bytes), size_t(n));
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    std::string u = charset::national_to_utf8(s);
    const size_t from = u.find_first_not_of(' ');
    if (from == std::string::npos) return {};
    return u.substr(from, u.find_last_not_of(' ') - from + 1);
}

// A line of national text, right-aligned in the 76 cells from column 2.
void print_national_line(Window* w, int row, const std::string& utf8) {
    std::string cells = charset::national(utf8);
    if (cells.size() > 76) cells = cells.substr(cells.size() - 76);
    print_cells(w, row, 2, std::string(76 - cells.size(), ' ') + cells);
}

struct Ranking {
    uint8_t key[4] = {};
    FieldDescriptor field{};
    std::vector<ValueCount> values;
    int32_t documents = 0;
    int32_t without = 0;
    // Documents whose records could not be read whole: not counted.
    std::vector<int32_t> left_out;
    std::string names; // reading order
};

void draw_header(Window* w, const Ranking& r, const QueryRows& query) {
    query_caption(query, CAPTION_ROW);
    print_national_line(w, NAMES_ROW, r.names);
    std::string counts = "سندهای فرم: " + std::to_string(r.documents) +
                         "   مقدارهای گوناگون: " + std::to_string(r.values.size()) +
                         "   بی‌مقدار: " + std::to_string(r.without);
    if (!r.left_out.empty()) {
        // Named as many as the line holds, the first ones.
        counts += "   کنار مانده: " + std::to_string(r.left_out.size()) + " (سند";
        for (size_t i = 0; i < r.left_out.size() && counts.size() < 400; ++i)
            counts += (i == 0 ? " " : "، ") + std::to_string(r.left_out[i]);
        counts += ")";
    }
    print_national_line(w, COUNTS_ROW, counts);
}

void draw_page(Window* w, const Ranking& r, int top) {
    const bool latin = latin_type(r.field.type);
    for (int i = 0; i < RANKING_PAGE_LINES; ++i) {
        const int row = RANKING_FIRST_ROW + i;
        const size_t n = size_t(top + i);
        std::string line(76, ' ');
        if (n < r.values.size()) {
            const ValueCount& v = r.values[n];
            const std::string value = ranking_value_cells(v.value, latin);
            line.replace(size_t(RANKING_VALUE_COL - 2), value.size(), value);
            uint8_t count[RANKING_COUNT_CELLS];
            format_number(count, v.documents, RANKING_COUNT_CELLS, '1');
            line.replace(size_t(RANKING_COUNT_COL - 2), RANKING_COUNT_CELLS,
                         reinterpret_cast<const char*>(count), RANKING_COUNT_CELLS);
            const std::string share = ranking_share_cells(v.documents, r.documents);
            line.replace(size_t(RANKING_SHARE_COL - 2), share.size(), share);
        }
        assert(line.size() == 76);
        print_cells(w, row, 2, line);
    }
}

void draw_picked(Window* w, bool latin, const PendingCriterion* pending) {
    print_cells(w, RANKING_PICKED_ROW, 0, std::string(80, ' '));
    if (pending == nullptr || !pending->value_set || !pending->place_set) return;
    const std::string label = charset::national("شرط سطر بعدی:");
    std::string value(reinterpret_cast<const char*>(pending->value), PENDING_VALUE_BYTES);
    value.erase(0, std::min(value.find_first_not_of(' '), value.size()));
    const size_t room = 76 - label.size() - 1;
    // The value's beginning in reading order: the left end of a Latin
    // value, the right end of a national one.
    if (value.size() > room)
        value = latin ? value.substr(0, room) : value.substr(value.size() - room);
    const std::string cells = value + " " + label;
    print_at(RANKING_PICKED_ROW, 78 - int(cells.size()), PICKED_ATTR, cells.data(),
             int(cells.size()));
}

// Counts the field over the documents; false when Esc stopped it or the
// files could not be read (the box shown).
bool count_values(const AnswerSets& sets, int query, Ranking& r,
                  const std::vector<FieldDescriptor>& descriptors) {
    std::vector<int32_t> docs(size_t(std::max<int32_t>(pos_count(sets, query), 0)));
    const int32_t n = docs.empty() ? 0 : collect_summary_documents(sets, query, r.key, docs.data());
    DocumentReader reader;
    const char* dat = platform::env_get("DAT");
    const char* dedat = platform::env_get("DEDAT");
    if (!reader.open(std::string(dat ? dat : "") + "/RBA.dat",
                     std::string(dedat ? dedat : "") + "/VELOR.OVR")) {
        error_box(texts().unreadable.c_str());
        return false;
    }
    ValueCounter counter(r.field);
    const bool bar = n > PROGRESS_FROM;
    if (bar) progress_open(n, texts().caption.c_str());
    bool stopped = false;
    // One pass: each document's record read once, in the answer set's order.
    for (int32_t i = 0; i < n && !stopped; ++i) {
        // A record not read whole counts for nothing: its document is
        // named above the list instead.
        if (reader.read(docs[size_t(i)], r.key, descriptors) == RecordRead::ok)
            counter.add(reader.document());
        else
            r.left_out.push_back(docs[size_t(i)]);
        if (bar && i + 1 < n && progress_step(i + 1) == KEY_ESC) stopped = true;
    }
    if (bar) progress_close();
    reader.close();
    if (stopped) return false;
    r.values = counter.ranking();
    r.documents = counter.documents();
    r.without = counter.without_value();
    return true;
}

} // namespace

std::string ranking_value_cells(const std::string& value, bool latin) {
    std::string v = value;
    for (char& c : v)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    const size_t cells = RANKING_VALUE_CELLS;
    if (v.size() > cells) {
        // The beginning in reading order: the left end of a Latin value, the
        // right end of a national one (kept in screen order).
        v = latin ? v.substr(0, cells - 1) + char(CUT_LATIN)
                  : char(CUT_NATIONAL) + v.substr(v.size() - (cells - 1));
    }
    return latin ? v + std::string(cells - v.size(), ' ') : std::string(cells - v.size(), ' ') + v;
}

std::string ranking_share_cells(int32_t documents, int32_t of) {
    // Tenths of a percent, rounded half up.
    const int64_t tenths = of > 0 ? (int64_t{documents} * 2000 + of) / (2 * int64_t{of}) : 0;
    std::string text = std::to_string(tenths / 10) + "/" + std::to_string(tenths % 10) + "%";
    for (char& c : text)
        if (c >= '0' && c <= '9') c = char(0x80 + (c - '0'));
    return std::string(size_t(RANKING_SHARE_CELLS) -
                           std::min<size_t>(text.size(), RANKING_SHARE_CELLS),
                       ' ') +
           text;
}

bool pick_ranked_value(const std::string& value, const uint8_t* key, PendingCriterion& pending) {
    if (value.empty() || value.size() > size_t(QUERY_VALUE_BYTES)) return false;
    std::memset(pending.value, ' ', PENDING_VALUE_BYTES);
    std::memcpy(pending.value + PENDING_VALUE_BYTES - value.size(), value.data(), value.size());
    pending.value_set = true;
    pending.place.form[0] = key[0];
    pending.place.form[1] = key[1];
    format_number(pending.place.field, key[2], 3, '1');
    if (key[3] == 0)
        std::memset(pending.place.subfield, ' ', 3);
    else
        format_number(pending.place.subfield, key[3], 3, '1');
    // The field's whole value, as the ranking counted it.
    pending.place.op[0] = ' ';
    pending.place.op[1] = '=';
    pending.place_set = true;
    return true;
}

void show_value_ranking(const SearchedQuery& searched, const uint8_t* key) {
    const int query = searched.query.number;
    Ranking r;
    std::memcpy(r.key, key, 4);
    const FormRecords records = catalogue_form(r.key);
    const std::vector<FieldDescriptor> descriptors = form_descriptors(records.dictionary);
    const auto d =
        std::find_if(descriptors.begin(), descriptors.end(), [&](const FieldDescriptor& f) {
            return f.field == r.key[2] && f.subfield == r.key[3];
        });
    if (d == descriptors.end()) {
        error_box(texts().no_values.c_str());
        return;
    }
    r.field = *d;

    // The names as the statistics line gives them.
    std::string form_name =
        records.has_docno ? name_utf8(records.docno.data() + DOCNO_TITLE, DOCNO_TITLE_BYTES) : "";
    std::string field_name, subfield_name;
    for (const DataDictRecord& rec : records.dictionary) {
        if (rec.field() != r.key[2]) continue;
        if (rec.subfield() == 0) field_name = name_utf8(rec.bytes + DD_LABEL, DD_LABEL_BYTES);
        if (r.key[3] != 0 && rec.subfield() == r.key[3])
            subfield_name = name_utf8(rec.bytes + DD_LABEL + 1, DD_LABEL_BYTES - 1);
    }
    r.names = "فرم: " + form_name + "   فیلد: " + field_name;
    if (r.key[3] != 0) r.names += "   زیرفیلد: " + subfield_name;

    if (!count_values(searched.sets, query, r, descriptors)) return;

    Window* w = open_window("$<Fwnd\\rankm.scr><I><V>", nullptr, 0, nullptr, nullptr);
    if (w == nullptr) return;
    int top = 0;
    uint8_t item = 0;
    const int total = int(r.values.size());
    for (bool leave = false; !leave;) {
        show_window(w);
        draw_header(w, r, searched.query);
        draw_page(w, r, top);
        draw_picked(w, latin_type(r.field.type), searched.words.pending);
        const int offer = std::clamp(total - top, 1, RANKING_PAGE_LINES);
        if (item >= offer) item = uint8_t(offer - 1);
        const uint8_t all_fields = w->field_count;
        w->field_count = uint8_t(std::min<int>(offer, all_fields));
        uint16_t exit_key = 0;
        item = navigate_fields(w, item, &exit_key);
        w->field_count = all_fields;
        switch (exit_key) {
        case KEY_ENTER:
            if (top + item < total && searched.words.pending != nullptr &&
                !pick_ranked_value(r.values[size_t(top + item)].value, r.key,
                                   *searched.words.pending))
                error_box(texts().too_long.c_str());
            break;
        case KEY_ESC: leave = true; break;
        case KEY_PGUP:
            if (top > 0) top -= RANKING_PAGE_LINES;
            break;
        case KEY_PGDN:
            if (top + RANKING_PAGE_LINES < total) top += RANKING_PAGE_LINES;
            break;
        default: break;
        }
        // Invariant: pages start at multiples of the page's lines.
        assert(top >= 0 && top % RANKING_PAGE_LINES == 0);
    }
    free_window(w);
}
