// The export box of the summary: format, file name, the writing with its
// progress bar, and the box that says what was written.
#include "screens/export_box.h"

#include "answers/archive_forms.h"
#include "archive/document_reader.h"
#include "charset/charset.h"
#include "common/boxes.h"
#include "platform/platform.h"
#include "screen/keyboard.h"
#include "screen/keys.h"
#include "store/durable_file.h"
#include "window/field_display.h"
#include "window/navigate.h"
#include "window/window.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The name box's value: a Latin text of NAME_BYTES, shown in NAME_CELLS.
constexpr int NAME_BYTES = 250;
constexpr int NAME_CELLS = 56;
constexpr int DIRECTORY_CELLS = 56;
// The closing box's one line of text.
constexpr int CLOSING_CELLS = 73;
// Longer lists than a summary page get the progress bar.
constexpr int32_t PROGRESS_FROM = 15;

// The directory the operator started the program in. Taken while the
// program loads, before the start-up moves to the station's own directory;
// whole run.
std::string& start_directory() {
    static std::string dir;
    return dir;
}
const bool start_taken = [] {
    start_directory() = platform::current_dir();
    return true;
}();

struct Texts {
    std::string title = charset::national("خروجی پاسخها");
    std::string which = charset::national("قالب پرونده را برگزینید");
    std::string name = charset::national("نام پرونده");
    std::string in_directory = charset::national("در پوشه");
    std::string keys =
        "Enter " + charset::national("نوشتن") + "   Esc " + charset::national("انصراف");
    std::string no_name = charset::national("نامی برای پرونده داده نشده است");
    std::string is_directory = charset::national("این نام از آن یک پوشه است");
    std::string replace = charset::national("این پرونده هست؛ به جای آن نوشته شود؟");
    std::string replace_link = charset::national(
        "این نام یک پیوند است؛ خود پیوند (نه آنچه به آن می‌رسد) با پرونده جایگزین شود؟");
    std::string not_a_file = charset::national("پرونده نیست و به جای آن نوشته نمی‌شود:");
    std::string unreadable =
        charset::national("پرونده‌های سندها خوانده نمی‌شوند");
    std::string not_written = charset::national("پرونده نوشته نشد:");
};
const Texts& texts() {
    static const Texts t;
    return t;
}

bool writable_directory(const std::string& dir) {
    return !dir.empty() && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

std::string environment(const char* name) {
    const char* v = platform::env_get(name);
    return v ? v : "";
}

// Window text of a Latin string: '<' doubled, control bytes as blanks.
std::string window_text(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '<')
            out += "<<";
        else if (static_cast<unsigned char>(c) < 0x20)
            out += ' ';
        else
            out += c;
    }
    return out;
}

// The tail of a long path, its cut marked.
std::string path_tail(const std::string& path, size_t cells) {
    if (path.size() <= cells) return path;
    return "..." + path.substr(path.size() - (cells - 3));
}

// The format box, a choice per format laid out from the right as the box
// reads: the first format at the right, the rest leftwards, spread evenly
// over the box; null on Esc.
const ExportFormat* choose_format() {
    const Texts& t = texts();
    const std::span<const ExportFormat> formats = export_formats();
    std::vector<std::string> choices;
    int cells = 0;
    for (const ExportFormat& f : formats) {
        choices.push_back(" " + charset::national(f.label) + " ");
        cells += int(choices.back().size());
    }
    const int n = int(choices.size());
    const int width = std::max(40, cells + 2 * (n + 1));
    const int gap = (width - cells) / (n + 1);
    int at = width - (width - cells - gap * (n - 1)) / 2;
    std::string items;
    for (const std::string& c : choices) {
        at -= int(c.size());
        items += "<J4," + std::to_string(at) + "><" + c + "\\>";
        at -= gap;
    }
    const std::string markup =
        "#<W9," + std::to_string((80 - width) / 2) + ",5," + std::to_string(width) +
        "><X1><Q><C6,14><S7,15><H13,27><T" + t.title + "\\>" + "<J2," +
        std::to_string(width - 1 - int(t.which.size())) + ">" + t.which + items;
    Window* w = open_window(markup.c_str(), nullptr, 0, nullptr, nullptr);
    if (w == nullptr) return nullptr;
    // The choices run leftwards, Tab from one to the next: so does Left.
    w->left_key = KEY_RIGHT;
    w->right_key = KEY_LEFT;
    uint16_t key = 0;
    const uint8_t order = navigate_fields(w, 0, &key);
    hide_window(w);
    free_window(w);
    if (key != KEY_ENTER) return nullptr;
    return &formats[order < n ? order : 0];
}

std::string typed_name(const uint8_t* value) {
    std::string s(reinterpret_cast<const char*>(value), NAME_BYTES);
    while (!s.empty() && (s.back() == ' ' || s.back() == 0)) s.pop_back();
    size_t from = 0;
    while (from < s.size() && s[from] == ' ') ++from;
    return s.substr(from);
}

// The name as the box edits it: the whole of it selected at first, so
// that a character typed replaces it and Del or Backspace clears it; Home,
// End and the arrows end the selection and move within the name; typing
// inserts at the cursor.
struct NameEdit {
    std::string text;
    size_t cursor = 0;
    size_t first_shown = 0;
    bool selected = true;

    explicit NameEdit(std::string name) : text(std::move(name)), cursor(text.size()) {}

    void replace_selection() {
        if (!selected) return;
        text.clear();
        cursor = 0;
        selected = false;
    }
    // False for a key the name does not take (the bell rings).
    bool key(uint16_t k) {
        switch (k) {
        case KEY_HOME: cursor = 0; break;
        case KEY_END: cursor = text.size(); break;
        case KEY_LEFT:
            if (selected)
                cursor = 0;
            else if (cursor > 0)
                --cursor;
            break;
        case KEY_RIGHT:
            if (selected)
                cursor = text.size();
            else if (cursor < text.size())
                ++cursor;
            break;
        case KEY_BACKSPACE:
            if (selected)
                replace_selection();
            else if (cursor > 0)
                text.erase(--cursor, 1);
            break;
        case KEY_DEL:
            if (selected)
                replace_selection();
            else if (cursor < text.size())
                text.erase(cursor, 1);
            break;
        default:
            // A file name is typed in printable ASCII.
            if (k < 0x20 || k > 0x7E) return false;
            if (!selected && text.size() >= size_t(NAME_BYTES)) return false;
            replace_selection();
            text.insert(cursor++, 1, char(k));
            break;
        }
        selected = false;
        return true;
    }
    // Invariant: cursor <= text.size(); first_shown <= cursor <
    // first_shown + cells.
    void keep_visible(size_t cells) {
        if (cursor < first_shown) first_shown = cursor;
        if (cursor >= first_shown + cells) first_shown = cursor - cells + 1;
    }
};

// Draws the name in the field's cells (selected: reversed) with the
// cursor in its cell.
void draw_name(const Window* w, const NameEdit& e) {
    const WindowField& f = w->fields[0];
    const int row = w->row + f.row, col = w->col + f.col;
    std::string cells = e.text.substr(std::min(e.first_shown, e.text.size()), f.width);
    cells.resize(f.width, ' ');
    print_at(row, col, e.selected ? 0x70 : 0x0F, cells.data(), int(cells.size()));
    set_cursor_pos(row, col + int(e.cursor - e.first_shown));
}

// The name box over value (NAME_BYTES); false on Esc.
bool edit_name(uint8_t* value) {
    const Texts& t = texts();
    const std::string dir = window_text(path_tail(export_directory(), DIRECTORY_CELLS));
    const std::string markup =
        "#<W10,2,5,76><X1><Q><C6,14><S7,15><H13,27><T" + t.title + "\\>" + "<J2," +
        std::to_string(75 - int(t.name.size())) + ">" + t.name + "<J2,3><C0,15," +
        std::to_string(NAME_CELLS) + "><G" + std::to_string(NAME_CELLS) + ",L,0," +
        std::to_string(NAME_BYTES) + "><J3," + std::to_string(75 - int(t.in_directory.size())) +
        ">" + t.in_directory + "<J3," + std::to_string(3 + DIRECTORY_CELLS - int(dir.size())) +
        ">" + dir + "<J5,3>" + t.keys;
    Window* w = open_window(markup.c_str(), value, NAME_BYTES, nullptr, nullptr);
    if (w == nullptr) return false;
    NameEdit e(typed_name(value));
    const size_t cells = w->fields[0].width;
    uint16_t key = 0;
    set_cursor_shape(BLOCK_START, BLOCK_END); // typing inserts
    for (;;) {
        e.keep_visible(cells);
        draw_name(w, e);
        key = read_key();
        if (key == KEY_ENTER || key == KEY_ESC) break;
        if (!e.key(key)) platform::bell();
    }
    set_cursor_shape(UNDERLINE_START, UNDERLINE_END);
    hide_window(w);
    free_window(w);
    if (key != KEY_ENTER) return false;
    std::memset(value, ' ', NAME_BYTES);
    std::memcpy(value, e.text.data(), std::min<size_t>(e.text.size(), NAME_BYTES));
    return true;
}

// National sentence with its numbers, as a box shows it.
std::string sentence(const std::string& utf8) { return charset::national(utf8); }

} // namespace

void set_export_start_directory(const std::string& dir) { start_directory() = dir; }

std::string export_directory() {
    if (writable_directory(start_directory())) return start_directory();
    const std::string home = environment("HOME");
    if (writable_directory(home)) return home;
    return start_directory();
}

std::string default_export_name(int query, const uint8_t form_code[2], const ExportFormat& format) {
    char digits[4];
    form_code_digits(form_code, digits);
    return "answers-" + std::to_string(query) + "-" + std::string(digits, 4) + format.extension;
}

std::string export_target(const std::string& typed) {
    if (typed == "~" || typed.rfind("~/", 0) == 0) return environment("HOME") + typed.substr(1);
    if (!typed.empty() && typed[0] == '/') return typed;
    std::string dir = export_directory();
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir + typed;
}

ExportResult write_export(const std::string& path, const ExportFormat& format,
                          const uint8_t form_code[2], const int32_t* documents, int32_t count,
                          bool show_progress) {
    ExportResult result;
    DocumentReader reader;
    if (!reader.open(environment("DAT") + "/RBA.dat", environment("DEDAT") + "/VELOR.OVR")) {
        result.error = texts().unreadable;
        return result;
    }
    const ExportForm form = make_export_form(catalogue_form(form_code));
    DurableFile out;
    std::string why;
    bool ok = out.open(path, why);
    if (ok && format.header != nullptr) ok = out.write(format.header(form), why);
    if (ok && show_progress) progress_open(count, texts().title.c_str());
    for (int32_t i = 0; ok && i < count; ++i) {
        // A record not read whole is left out, never written in part.
        if (reader.read(documents[i], form_code, form.descriptors) != RecordRead::ok) {
            result.left_out.push_back(documents[i]);
        } else {
            ok = out.write(export_document(format, form, documents[i], reader.document()), why);
            if (ok) ++result.documents;
        }
        if (ok && show_progress && i + 1 < count && progress_step(i + 1) == KEY_ESC) {
            result.stopped = true;
            break;
        }
    }
    if (show_progress) progress_close();
    reader.close();
    if (ok) ok = out.commit(why);
    if (!ok) {
        out.abandon();
        result.error = why;
        result.documents = 0;
        return result;
    }
    result.written = true;
    return result;
}

void export_answers(int query, const uint8_t* form_key, const int32_t* documents, int32_t count) {
    const Texts& t = texts();
    if (count <= 0) return;
    const ExportFormat* chosen = choose_format();
    if (chosen == nullptr) return;
    const ExportFormat& format = *chosen;

    uint8_t value[NAME_BYTES];
    std::memset(value, ' ', sizeof value);
    const std::string name = default_export_name(query, form_key, format);
    std::memcpy(value, name.data(), std::min<size_t>(name.size(), NAME_BYTES));

    std::string target;
    for (;;) {
        if (!edit_name(value)) return;
        const std::string typed = typed_name(value);
        if (typed.empty()) {
            error_box(t.no_name.c_str());
            continue;
        }
        // The name as typed: a plain path, its case as it stands, no DOS
        // device; what stands there is never followed.
        target = export_target(typed);
        std::string what;
        const TargetState there = durable_target(target, &what);
        if (there == TargetState::directory) {
            error_box((typed + " " + t.is_directory).c_str());
            continue;
        }
        if (there == TargetState::not_a_file) {
            error_box((typed + " " + t.not_a_file + " " + what).c_str());
            continue;
        }
        if (there == TargetState::file && confirm_box(t.replace.c_str(), 0) != 1) continue;
        if (there == TargetState::link && confirm_box(t.replace_link.c_str(), 0) != 1) continue;
        break;
    }

    const ExportResult r =
        write_export(target, format, form_key, documents, count, count > PROGRESS_FROM);
    if (!r.written) {
        error_box((r.error + " " + t.not_written).c_str());
        return;
    }
    warning_box(closing_text(r, count).c_str());
}

std::string closing_text(const ExportResult& r, int32_t count) {
    const std::string written = std::to_string(r.documents) + " سند";
    if (r.left_out.empty())
        return sentence(r.stopped ? "خروجی با Esc بازایستاد: " + written + " از " +
                                        std::to_string(count) + " سند، همه کامل، در پرونده است"
                                  : written + " در پرونده نوشته شد");
    // The documents left out, named as far as the box's line holds them.
    std::string said = (r.stopped ? "Esc: " + std::to_string(r.documents) + " از " +
                                        std::to_string(count) + " سند نوشته شد"
                                  : written + " نوشته شد") +
                       "؛ " + std::to_string(r.left_out.size()) +
                       " سند کنار ماند (رکورد ناخوانا):";
    std::string box = sentence(said);
    for (size_t i = 0; i < r.left_out.size(); ++i) {
        const std::string next = (i == 0 ? " " : "، ") + std::to_string(r.left_out[i]);
        const std::string more = sentence(said + next);
        const bool last = i + 1 == r.left_out.size();
        // Room is kept for the mark of the ones that do not fit.
        if (more.size() > size_t(CLOSING_CELLS) - (last ? 0 : 4)) {
            box = sentence(said + (i == 0 ? " ..." : "، ..."));
            break;
        }
        said += next;
        box = more;
    }
    return box;
}
