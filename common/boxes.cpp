// Error, warning and confirm boxes and the fatal error: small shadowed
// windows near the bottom of the screen, built from markup on the fly and
// run with navigate_fields.
#include "common/boxes.h"

#include "charset/charset.h"
#include "charset/reading_order.h"
#include "common/box_texts.h"
#include "platform/platform.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "window/navigate.h"
#include "window/window.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int BOX_COL = 3;
// The box and its two-column shadow stay inside the 80 columns.
constexpr int MAX_MESSAGE = SCREEN_COLS - BOX_COL - 2 - 2;

// What stands for the leading directories a path has lost.
constexpr std::string_view CUT_MARK = "...";

// National text in the station's codes, as its own messages hold it. A
// message that reads as UTF-8 is not: its bytes above 127 come from the
// system (a file name in a path), and stay as they are.
bool station_national(std::string_view text) {
    const bool letters = std::any_of(text.begin(), text.end(), [](char c) {
        return charset::is_national_letter(static_cast<uint8_t>(c));
    });
    if (!letters) return false;
    const std::u32string decoded = charset::decode_utf8(text);
    return std::find(decoded.begin(), decoded.end(), charset::REPLACEMENT) != decoded.end();
}

// The forms a path word can take, shortest first: CUT_MARK and the tail
// from one of its separators, the file name alone first. A separator at the
// very end (bidirectional layout may put the leading one there) is not where
// a name begins; only forms shorter than the word count.
std::vector<std::string> path_forms(std::string_view word) {
    std::vector<std::string> forms;
    if (word.find('/') == std::string_view::npos || word.substr(0, CUT_MARK.size()) == CUT_MARK)
        return forms;
    const size_t inner = word.find_last_not_of('/');
    if (inner == std::string_view::npos) return forms;
    for (size_t slash = word.rfind('/', inner); slash != std::string_view::npos && slash > 0;
         slash = word.rfind('/', slash - 1)) {
        std::string form = std::string(CUT_MARK) + std::string(word.substr(slash));
        if (form.size() >= word.size()) break;
        forms.push_back(std::move(form));
    }
    return forms;
}

} // namespace

std::string fit_message(std::string_view message, size_t width) {
    std::string text(message);
    // Paths first, the longest first: their directories say least. Each
    // takes the longest form that makes the text fit, else its shortest.
    while (text.size() > width) {
        size_t at = 0, n = 0;
        for (size_t start = 0; start < text.size();) {
            const size_t end = std::min(text.find(' ', start), text.size());
            if (end - start > n &&
                !path_forms(std::string_view(text).substr(start, end - start)).empty()) {
                at = start;
                n = end - start;
            }
            start = end + 1;
        }
        if (n == 0) break;
        const size_t excess = text.size() - width;
        const std::vector<std::string> forms = path_forms(std::string_view(text).substr(at, n));
        std::string chosen = forms.front();
        for (const std::string& form : forms)
            if (n - form.size() >= excess) chosen = form;
        text.replace(at, n, chosen);
    }
    if (text.size() <= width) return text;
    if (station_national(text)) {
        // A national sentence reads from the right: its beginning is at the
        // right end of the stored (screen-order) bytes, and it ends with
        // what stands leftmost. Latin text there (the system's own words,
        // a number) reads from its own left: it keeps its beginning and
        // loses its end, the bytes before the blanks that part it from
        // the sentence.
        const size_t excess = text.size() - width;
        const auto first_letter = static_cast<size_t>(
            std::find_if(text.begin(), text.end(),
                         [](char c) { return charset::is_national_letter(uint8_t(c)); }) -
            text.begin());
        // The sentence begins after the last blank before its first letter
        // (a sign there, a colon, is its own).
        const size_t blank = first_letter == 0 ? std::string::npos : text.rfind(' ', first_letter);
        const size_t sentence = blank == std::string::npos ? first_letter : blank + 1;
        size_t latin_end = blank == std::string::npos ? first_letter : blank;
        while (latin_end > 0 && text[latin_end - 1] == ' ') --latin_end;
        if (latin_end > excess) return text.erase(latin_end - excess, excess);
        // Too little of it to keep: the sentence alone, cut at its end.
        text.erase(0, sentence);
        return text.size() <= width ? text : text.substr(text.size() - width);
    }
    return text.substr(0, width);
}

namespace {

// The message as window text: fitted to the row, '<' doubled so that it
// prints as itself, control bytes (a line feed would end the row) as blanks.
std::string box_text(const char* message, int& shown) {
    const std::string fitted = fit_message(message ? message : "", MAX_MESSAGE);
    shown = static_cast<int>(fitted.size());
    assert(shown <= MAX_MESSAGE);
    std::string text;
    for (const char c : fitted) {
        if (c == '<')
            text += "<<";
        else if (static_cast<unsigned char>(c) < 0x20)
            text += ' ';
        else
            text += c;
    }
    return text;
}

// The busy notice shares the bottom rows with the boxes: it is put aside
// while a box is up, and back afterwards if it was shown.
struct BusyAside {
    bool was_shown = busy_shown();
    BusyAside() { hide_busy(); }
    ~BusyAside() {
        if (was_shown) show_busy();
    }
};

// Opens the markup, runs it and closes it; returns the order it ended on.
int run_box(const std::string& markup, int start_order, uint16_t& key) {
    key = 0;
    Window* w = open_window(markup.c_str(), nullptr, 0, nullptr, nullptr);
    if (w == nullptr) return start_order;
    const int order = navigate_fields(w, static_cast<uint8_t>(start_order), &key);
    hide_window(w);
    free_window(w);
    return order;
}

void message_box(const char* message, const char* colours) {
    const BusyAside aside;
    sync_lower_rows();
    int n = 0;
    const std::string text = box_text(message, n);
    const BoxSize size = box_size(n);
    const std::string markup = "#<W20,3,2," + std::to_string(size.width) + colours +
                               std::to_string(size.lead) + ">" + text + "<B" +
                               std::to_string((size.width - 15) / 2) + "><" +
                               box_texts::esc_label() + "\\>";
    uint16_t key;
    run_box(markup, 0, key);
}

} // namespace

BoxSize box_size(int message_length) {
    if (message_length + 2 >= 25) return {message_length + 2, 1};
    return {25, 23 - message_length};
}

void error_box(const char* message) { message_box(message, "><S7,0><C6,15><Q><H 27><B"); }

void warning_box(const char* message) { message_box(message, "><S4,15><C2,15><Q><H 27><B"); }

int confirm_box(const char* question, int default_choice) {
    const BusyAside aside;
    sync_lower_rows();
    int n = 0;
    const std::string text = box_text(question, n);
    const BoxSize size = box_size(n);
    const std::string markup = "#<W20,3,2," + std::to_string(size.width) +
                               "><C6,15><S7,0><Q><H13,27><B" + std::to_string(size.lead) + ">" +
                               text + "<B" + std::to_string((size.width - 11) / 2) + "><" +
                               box_texts::choice_no() + "\\><B5><" + box_texts::choice_yes() +
                               "\\>";
    uint16_t key;
    const int chosen = run_box(markup, default_choice, key);
    if (key == KEY_ESC) return default_choice;
    return chosen;
}

void fatal_error(const char* message) {
    // The program ends: the notice does not come back after the box.
    hide_busy();
    error_box(message);
    // The box is gone with the screen; the reason stays on standard error,
    // readable there: national text as UTF-8 in reading order, a path or a
    // reason beside it in its own.
    platform::console_write(2, charset::message_reading_order(message ? message : "") + "\n");
    platform::exit_program(1);
}

void sync_screen() { std::memcpy(virtual_screen, platform::video(), SCREEN_BYTES); }

void sync_lower_rows() {
    constexpr int first = 20 * SCREEN_COLS * 2;
    constexpr int bytes = 4 * SCREEN_COLS * 2;
    std::memcpy(virtual_screen + first, platform::video() + first, bytes);
}
