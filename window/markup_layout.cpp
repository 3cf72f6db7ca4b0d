// The markup form of open_window: geometry, set-up and the layout pass that
// places text, frames, titles, colours, fields and keys.
#include "platform/platform.h"
#include "screen/screen.h"
#include "window/data_binding.h"
#include "window/markup_args.h"
#include "window/open_window_parts.h"
#include "window/window.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int MAX_TITLE = 79;
constexpr int MAX_BLANK_RUN = 4000;

// 255 blanks for blank runs and line padding.
const char* blanks() {
    static const std::string run(255, ' ');
    return run.c_str();
}

int clamp_byte(long v) { return static_cast<int>(std::clamp<long>(v, 0, 255)); }

class Layout {
public:
    Layout(Window* w, WindowField* fields) : w_(w), fields_(fields), width_(w->width) {}

    void run(const char* body);
    int field_count() const { return count_; }
    // The '<' of the first field tag that found the table full, or null.
    const char* dropped_at() const { return dropped_at_; }
    // Notes, from now on, where text, labels and fields run past their row
    // or below the window.
    void note_overruns(std::vector<LayoutOverrun>* out, const char* markup) {
        overruns_ = out;
        markup_ = markup;
    }

  private:
    Window* w_;
    WindowField* fields_; // room for MAX_WINDOW_FIELDS
    int count_ = 0;
    int width_;
    int r_ = 0, c_ = 0; // the cursor, relative to the interior
    int order_ = 0;     // the order counter
    const char* p_ = nullptr;
    const char* tag_at_ = nullptr; // the '<' of the tag being read
    const char* dropped_at_ = nullptr;
    std::vector<LayoutOverrun>* overruns_ = nullptr;
    const char* markup_ = nullptr;

    // Text, a label or a field at `at` that goes on past its row or
    // stands below the window's last row.
    void overrun(const char* at, LayoutOverrun::Kind kind) {
        if (overruns_ == nullptr || at == nullptr) return;
        const long offset = at - markup_;
        if (!overruns_->empty() && overruns_->back().at == offset) return;
        overruns_->push_back({offset, kind});
    }
    // Whether p is text to print (not a tag, a line feed or the end).
    static bool is_text(const char* p) {
        return *p != 0 && *p != '\n' && (*p != '<' || p[1] == '<');
    }

    void wrap_past_edge();
    void advance(int cells);
    void print_blanks(int n);
    void print_wrapped(const char* text, int n);
    WindowField new_field(uint8_t type, int width);
    void add_field(const WindowField& f);
    void split_number(WindowField f, int decimals, bool packed, bool fraction_gets_order);

    void tag();
    void frame_tag();
    void title_tag();
    void colour_tag();
    void select_tag();
    void exit_keys_tag();
    void nav_key_tag();
    void blank_tag();
    void jump_tag();
    void input_field_tag();
    void display_field_tag();
    void o_field_tag();
    void button_tag();
    void label(const char* start);
};

// A cursor past the right edge (a <J beyond the width) goes on at the
// start of the next row. Text, blanks, labels and fields all start from
// here, so a field is drawn, highlighted and edited where it was placed.
void Layout::wrap_past_edge() {
    if (c_ >= width_) {
        r_ += 1;
        c_ = 0;
        overrun(tag_at_, LayoutOverrun::PAST_ROW);
    }
}

// Moves the cursor over cells, going on at the start of the next rows.
void Layout::advance(int cells) {
    c_ += cells;
    if (c_ >= width_) {
        r_ += c_ / width_;
        c_ %= width_;
    }
}

// n blanks from the cursor, row piece by row piece; the cursor moves past.
void Layout::print_blanks(int n) {
    n = std::min(n, MAX_BLANK_RUN);
    wrap_past_edge();
    while (n > 0) {
        int piece = std::min({n, width_ - c_, 255});
        print_in_window(w_, r_, c_, blanks(), piece);
        n -= piece;
        advance(piece);
    }
}

// Text at the cursor, going on at the start of the next rows when a row
// is full; the cursor ends after it.
void Layout::print_wrapped(const char* text, int n) {
    wrap_past_edge();
    if (n > width_ - c_) overrun(tag_at_, LayoutOverrun::PAST_ROW);
    if (n > 0 && r_ >= w_->height) overrun(tag_at_, LayoutOverrun::BELOW_WINDOW);
    while (n > 0) {
        int piece = std::min(n, width_ - c_);
        print_in_window(w_, r_, c_, text, piece);
        text += piece;
        n -= piece;
        advance(piece);
    }
}

// Pre: the cursor is inside the row (wrap_past_edge).
WindowField Layout::new_field(uint8_t type, int width) {
    assert(c_ < width_);
    if (c_ + width > width_) overrun(tag_at_, LayoutOverrun::PAST_ROW);
    if (r_ >= w_->height) overrun(tag_at_, LayoutOverrun::BELOW_WINDOW);
    WindowField f{};
    f.row = static_cast<uint8_t>(r_);
    f.col = static_cast<uint8_t>(c_);
    f.attr = w_->sel_attr;
    f.width = static_cast<uint8_t>(width);
    f.type = type;
    f.length = static_cast<uint16_t>(width);
    f.order = static_cast<uint8_t>(order_);
    f.action = 255;
    return f;
}

// Fields past the 250th are dropped: the table has no room for them.
void Layout::add_field(const WindowField& f) {
    if (count_ < MAX_WINDOW_FIELDS) {
        fields_[count_++] = f;
    } else if (dropped_at_ == nullptr) {
        dropped_at_ = tag_at_;
    }
    assert(count_ <= MAX_WINDOW_FIELDS);
}

// A number with decimals becomes its integer part, a separator and its
// fraction part. f is the whole field at the cursor with its order set.
void Layout::split_number(WindowField f, int decimals, bool packed, bool fraction_gets_order) {
    const int int_width = std::max(0, f.width - decimals - 1);
    f.width = static_cast<uint8_t>(int_width);
    f.length = static_cast<uint16_t>(int_width);
    f.part = 1;
    add_field(f);
    advance(int_width);

    const char separator = (f.type & FT_NATIONAL) ? '/' : '.';
    print_in_window(w_, r_, c_, &separator, 1);
    c_ += 1; // the separator does not wrap: a split number fits on one row
    wrap_past_edge(); // should it not, the fraction starts where it is drawn

    WindowField fraction = f;
    fraction.row = static_cast<uint8_t>(r_);
    fraction.col = static_cast<uint8_t>(c_);
    fraction.attr = w_->sel_attr;
    fraction.width = static_cast<uint8_t>(decimals);
    fraction.length = static_cast<uint16_t>(decimals);
    fraction.part = 2;
    fraction.offset = static_cast<uint16_t>(f.offset + (packed ? (int_width + 1) / 2 : int_width));
    if (fraction_gets_order) fraction.order = static_cast<uint8_t>(order_++);
    add_field(fraction);
    advance(decimals);
}

void Layout::run(const char* body) {
    p_ = body;
    char text[256];
    for (;;) {
        // A run of text, at most the rest of the row.
        int n = 0;
        while (n < width_ - c_ && *p_ != 0 && *p_ != '\n') {
            if (*p_ == '<') {
                if (p_[1] != '<') break;
                ++p_;
            }
            text[n++] = *p_++;
        }
        if (n > 0) {
            if (r_ >= w_->height) overrun(p_ - n, LayoutOverrun::BELOW_WINDOW);
            print_in_window(w_, r_, c_, text, n);
            c_ += n;
            if (c_ >= width_) {
                r_ += 1;
                c_ = 0;
                // More text: it wraps onto the next row.
                if (is_text(p_)) overrun(p_, LayoutOverrun::TEXT_WRAPS);
            }
        } else if (is_text(p_)) {
            // The cursor stands past the right edge (a <J beyond the
            // width): the text goes on at the next row instead of never.
            tag_at_ = p_;
            wrap_past_edge();
            continue;
        }
        if (*p_ == '\n') {
            for (int left = width_ - c_, at = c_; left > 0;) {
                const int piece = std::min(left, 255);
                print_in_window(w_, r_, at, blanks(), piece);
                left -= piece;
                at += piece;
            }
            r_ += 1;
            c_ = 0;
            ++p_;
        }
        if (*p_ == 0) return;
        if (*p_ != '<') continue;
        if (p_[1] == '<') continue; // a "<<" that did not fit on the row
        ++p_;
        tag();
    }
}

// p_ is at the character after '<'.
void Layout::tag() {
    tag_at_ = p_ - 1;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(*p_)));
    switch (letter) {
    case 0:
        return;
    case 'W':
    case 'Q':
    case 'V':
    case 'I': {
        TagArgs a{p_ + 1};
        a.finish();
        p_ = a.p;
        return;
    }
    case 'X': return frame_tag();
    case 'T': return title_tag();
    case 'C': return colour_tag();
    case 'S': return select_tag();
    case 'H': return exit_keys_tag();
    case 'K': return nav_key_tag();
    case 'B': return blank_tag();
    case 'J': return jump_tag();
    case 'G': return input_field_tag();
    case 'D': return display_field_tag();
    case 'O': return o_field_tag();
    case 'P': return button_tag();
    default: return label(p_);
    }
}

void Layout::frame_tag() {
    TagArgs a{p_ + 1};
    const int style = static_cast<int>(a.next());
    int bg = w_->text_attr >> 4, fg = w_->text_attr & 0x0F;
    if (a.more) bg = static_cast<int>(a.next());
    if (a.more) fg = static_cast<int>(a.next());
    a.finish();
    p_ = a.p;
    draw_box(w_->row - 1, w_->col - 1, w_->height + 2, w_->width + 2,
             static_cast<uint8_t>((bg << 4) | (fg & 0x0F)), style);
}

void Layout::title_tag() {
    const char* q = p_ + 1;
    char title[MAX_TITLE + 1];
    int n = 0;
    while (*q != 0 && *q != '\\') {
        if (n < MAX_TITLE) title[n++] = *q;
        ++q;
    }
    title[n] = 0;
    int bg = w_->text_attr >> 4, fg = w_->text_attr & 0x0F;
    if (*q == '\\') ++q;
    const char after = *q;
    if (after != 0) ++q;
    if (after == ',') {
        TagArgs a{q};
        bg = static_cast<int>(a.next());
        if (a.more) fg = static_cast<int>(a.next());
        a.finish();
        q = a.p;
    }
    p_ = q;
    if (n > 0)
        print_at(w_->row - 1, w_->col + (w_->width - n) / 2,
                 static_cast<uint8_t>((bg << 4) | (fg & 0x0F)), title, n);
}

void Layout::colour_tag() {
    TagArgs a{p_ + 1};
    int bg = w_->text_attr >> 4, fg = w_->text_attr & 0x0F;
    if (*a.p == ',')
        a.skip(); // an empty background keeps its nibble
    else
        bg = static_cast<int>(a.next());
    a.optional(fg);
    const int count = a.more ? static_cast<int>(a.next()) : 0;
    const int skip = a.more ? static_cast<int>(a.next()) : 0;
    a.finish();
    p_ = a.p;
    bg &= 0x0F;
    fg &= 0x0F;
    w_->text_attr = static_cast<uint8_t>((bg << 4) | fg);

    int row = r_, col = c_ + std::max(0, skip);
    if (col >= width_) {
        row += col / width_;
        col %= width_;
    }
    int cells = count > 0 ? count : w_->height * width_ - r_ * width_ - c_ - skip;
    while (cells > 0 && row < w_->height) {
        const int piece = std::min(cells, width_ - col);
        paint_cells(w_, row, col, bg, fg, piece);
        cells -= piece;
        ++row;
        col = 0;
    }
}

void Layout::select_tag() {
    TagArgs a{p_ + 1};
    int bg = w_->sel_attr >> 4, fg = w_->sel_attr & 0x0F;
    if (*a.p == ',')
        a.skip();
    else
        bg = static_cast<int>(a.next());
    a.optional(fg);
    a.finish();
    p_ = a.p;
    w_->sel_attr = static_cast<uint8_t>(((bg & 0x0F) << 4) | (fg & 0x0F));
}

void Layout::exit_keys_tag() {
    TagArgs a{p_ + 1};
    int n = 0;
    do {
        const long key = a.next();
        if (n < HOT_KEY_WORDS - 1) w_->hot_keys[n++] = static_cast<uint16_t>(key);
    } while (a.more);
    w_->hot_keys[n] = 0;
    p_ = a.p;
}

void Layout::nav_key_tag() {
    const char* q = p_ + 1;
    const char which = static_cast<char>(std::toupper(static_cast<unsigned char>(*q)));
    if (*q != 0 && *q != '>') ++q;
    TagArgs a{q};
    const uint16_t key = static_cast<uint16_t>(a.next());
    a.finish();
    p_ = a.p;
    switch (which) {
    case 'N': w_->next_key = key; break;
    case 'P': w_->prev_key = key; break;
    case 'L': w_->left_key = key; break;
    case 'R': w_->right_key = key; break;
    case 'U': w_->up_key = key; break;
    case 'D': w_->down_key = key; break;
    default: break; // other letters set nothing
    }
}

void Layout::blank_tag() {
    TagArgs a{p_ + 1};
    const long n = a.next();
    a.finish();
    p_ = a.p;
    if (n > 0) print_blanks(static_cast<int>(n));
}

void Layout::jump_tag() {
    TagArgs a{p_ + 1};
    const int row = clamp_byte(a.next());
    const bool has_col = a.more;
    const int col = has_col ? clamp_byte(a.next()) : 0;
    a.finish();
    p_ = a.p;
    // The arguments count from 1; a 0 stands for the first row or column
    // rather than for one outside the interior.
    r_ = std::max(0, row - 1);
    if (has_col) c_ = std::max(0, col - 1);
}

void Layout::input_field_tag() {
    const char* q = p_ + 1;
    while (*q == ' ') ++q;
    int width;
    TagArgs a{q};
    if (*q == '-') {
        width = 0;
        while (*q == '-') {
            ++width;
            ++q;
        }
        a.p = q;
        a.skip();
    } else {
        width = static_cast<int>(a.next());
    }
    width = clamp_byte(width);

    uint8_t type = FT_NATIONAL;
    int number = 0;
    if (a.more) {
        const char letter = *a.p;
        switch (letter) {
        case 'L': type = 0x00; break;
        case 'M': type = FT_NUMERIC; break;
        case 'A': type = FT_NATIONAL; break;
        case 'N': type = FT_NUMERIC | FT_NATIONAL; break;
        case 'H': type = FT_HOT; break;
        default: type = FT_NATIONAL; break; // any other character counts as A
        }
        if (letter != 0 && letter != ',' && letter != '>') ++a.p;
        if ((letter == 'M' || letter == 'N' || letter == 'H') && *a.p == 'P') {
            type |= FT_PACKED;
            ++a.p;
        }
        if (std::isdigit(static_cast<unsigned char>(*a.p)))
            number = clamp_byte(std::strtol(a.p, nullptr, 10));
        a.skip();
    }
    wrap_past_edge();
    WindowField f = new_field(type, width);
    if (type & FT_HOT) f.part = static_cast<uint8_t>(number);
    f.offset = static_cast<uint16_t>(a.more ? a.next() : 0);
    if (a.more) f.length = static_cast<uint16_t>(a.next());
    if (type & FT_NUMERIC) f.length = static_cast<uint16_t>(width);
    if (a.more) f.action = static_cast<uint8_t>(a.next());
    if (a.more) f.order = static_cast<uint8_t>(a.next());
    a.finish();
    p_ = a.p;
    ++order_;

    if (!(type & FT_HOT) && number > 0) {
        split_number(f, number, type & FT_PACKED, true);
        return;
    }
    add_field(f);
    advance(width);
}

void Layout::display_field_tag() {
    const char* q = p_ + 1;
    uint8_t type = FT_DISPLAY;
    int number = 0;
    if (*q == 'P' || *q == 'H') {
        type = *q == 'P' ? FT_DISPLAY | FT_PACKED : FT_DISPLAY | FT_HOT;
        ++q;
        if ((type & FT_HOT) && *q == 'P') {
            type |= FT_PACKED;
            ++q;
        }
        if (std::isdigit(static_cast<unsigned char>(*q)))
            number = clamp_byte(std::strtol(q, nullptr, 10));
    }
    TagArgs a{q};
    a.skip(); // the first comma follows the letter group
    const int width = clamp_byte(a.next());
    wrap_past_edge();
    WindowField f = new_field(type, width);
    f.order = 255;
    f.offset = static_cast<uint16_t>(a.more ? a.next() : 0);
    if (a.more) f.length = static_cast<uint16_t>(a.next());
    a.finish();
    p_ = a.p;
    if (type & FT_HOT) {
        f.part = static_cast<uint8_t>(number);
    } else if (number > 0) {
        split_number(f, number, true, false);
        return;
    }
    add_field(f);
    advance(width);
}

void Layout::o_field_tag() {
    const char* q = p_ + 1;
    uint8_t type = FT_OFIELD;
    if (*q == 'P') {
        type |= FT_PACKED;
        ++q;
    }
    TagArgs a{q};
    const int width = clamp_byte(a.next());
    wrap_past_edge();
    WindowField f = new_field(type, width);
    f.offset = static_cast<uint16_t>(a.more ? a.next() : 0);
    if (a.more) f.action = static_cast<uint8_t>(a.next());
    const int order = a.more ? static_cast<int>(a.next()) : 0;
    if (order != 0) f.order = static_cast<uint8_t>(order);
    if (a.more) f.hot_key = static_cast<uint16_t>(a.next());
    if (a.more) f.action = static_cast<uint8_t>(a.next());
    a.finish();
    p_ = a.p;
    ++order_;
    add_field(f);
    advance(width);
}

void Layout::button_tag() {
    const char* q = p_ + 1;
    const long width = std::strtol(q, nullptr, 10);
    if (width == 0) return label(q);
    TagArgs a{q};
    a.next();
    wrap_past_edge();
    WindowField f = new_field(FT_LABEL, clamp_byte(width));
    f.length = 0;
    const int order = a.more ? static_cast<int>(a.next()) : 0;
    if (order != 0) f.order = static_cast<uint8_t>(order);
    if (a.more) f.hot_key = static_cast<uint16_t>(a.next());
    a.finish();
    p_ = a.p;
    ++order_;
    add_field(f); // a button leaves the cursor where it is
}

// A label: the text from start up to the next backslash; then the
// backslash and the character after it, and when that is a comma, the
// order and the hot key.
void Layout::label(const char* start) {
    const char* q = start;
    while (*q != 0 && *q != '\\') ++q;
    const int n = static_cast<int>(q - start);
    wrap_past_edge();
    WindowField f = new_field(FT_LABEL, std::min(n, 255));
    f.length = 0;
    print_wrapped(start, n);
    if (*q == '\\') ++q;
    const char after = *q;
    if (after != 0) ++q;
    if (after == ',') {
        TagArgs a{q};
        const int order = static_cast<int>(a.next());
        if (order != 0) f.order = static_cast<uint8_t>(order);
        if (a.more) f.hot_key = static_cast<uint16_t>(a.next());
        a.finish();
        q = a.p;
    }
    p_ = q;
    ++order_;
    add_field(f);
}

// The first <W or <w of the markup gives the geometry.
void read_geometry(Window* w, const char* markup) {
    const char* p = markup;
    while (*p != 0 && !(p[0] == '<' && (p[1] == 'W' || p[1] == 'w'))) ++p;
    if (*p == 0) return;
    TagArgs a{p + 2};
    w->row = static_cast<uint8_t>(a.next());
    if (a.more) w->col = static_cast<uint8_t>(a.next());
    if (a.more) w->height = static_cast<uint8_t>(a.next());
    if (a.more) w->width = static_cast<uint8_t>(a.next());
    if (w->height == 0) w->height = 25;
    if (w->width == 0) w->width = 80;
}

// An <X> tag anywhere draws the box frame, whichever frame kind the scan
// gave.
bool draws_a_box(const char* body) {
    for (const char* p = body; p[0] != 0; ++p)
        if (p[0] == '<' && (p[1] == 'X' || p[1] == 'x')) return true;
    return false;
}

void fill_interior(const Window* w) {
    for (int r = 0; r < w->height; ++r) {
        const long start = static_cast<long>(w->row + r) * SCREEN_COLS + w->col;
        for (int c = 0; c < w->width; ++c) {
            const long cell = start + c;
            if (cell < 0 || cell >= SCREEN_ROWS * SCREEN_COLS) continue;
            virtual_screen[cell * 2] = ' ';
            virtual_screen[cell * 2 + 1] = 0x0E;
        }
    }
}

} // namespace

Window* open_markup_window(Window* w, const char* body, const MarkupScan& scan, char prefix,
                           uint8_t* save_buffer, DataBuffer data) {
    w->frame = scan.frame;
    w->hot_keys = static_cast<uint16_t*>(platform::heap_alloc(HOT_KEY_WORDS * sizeof(uint16_t)));
    auto* table =
        static_cast<WindowField*>(platform::heap_alloc(MAX_WINDOW_FIELDS * sizeof(WindowField)));
    if (w->hot_keys == nullptr || table == nullptr) {
        platform::heap_free(table);
        free_window(w);
        return nullptr;
    }
    read_geometry(w, w->markup);
    // A window, frame or shadow past the screen's edge would wrap onto the
    // next row: refused before anything is drawn.
    if (const std::string off = off_screen_reason(w, draws_a_box(body)); !off.empty()) {
        platform::heap_free(table);
        report_open_error(window_source_name(w), off);
        free_window(w);
        return nullptr;
    }
    if (!attach_save_under(w, scan, save_buffer)) {
        platform::heap_free(table);
        free_window(w);
        return nullptr;
    }
    fill_interior(w);

    Layout layout(w, table);
    layout.run(body);

    const int count = layout.field_count();
    if (count > 0) {
        w->fields = static_cast<WindowField*>(platform::heap_alloc(count * sizeof(WindowField)));
        if (w->fields == nullptr) {
            platform::heap_free(table);
            free_window(w);
            return nullptr;
        }
        std::memcpy(w->fields, table, count * sizeof(WindowField));
    }
    w->field_count = static_cast<uint8_t>(count);
    platform::heap_free(table);
    // A field outside the interior would be typed into where the window
    // does not show it.
    std::string refused = field_off_window_reason(w);
    if (refused.empty()) refused = bind_opened(w, data);
    if (!refused.empty()) {
        hide_window(w); // what the layout drew goes away before the message
        report_open_error(window_source_name(w), refused);
        free_window(w);
        return nullptr;
    }

    if (scan.keep_image || prefix == '#') {
        w->image = static_cast<uint8_t*>(platform::heap_alloc(image_size(w)));
        if (w->image == nullptr) {
            free_window(w);
            return nullptr;
        }
        capture_image(w, w->image);
    }
    if (prefix == '#') {
        show_window(w);
        if (!scan.keep_image) {
            platform::heap_free(w->image);
            w->image = nullptr;
        }
    }
    sort_fields(w);
    return w;
}

namespace {

// Lays the markup out on a scratch record and off the display, the cells
// it draws in virtual_screen put back afterwards; look sees the layout
// before the run. False for markup that lays nothing out (a file
// reference).
template <class Look> bool scratch_layout(const char* markup, Look look) {
    if (markup == nullptr) return false;
    const char* body = (markup[0] == '$' || markup[0] == '#') ? markup + 1 : markup;
    if (body[0] == '<' && (body[1] == 'F' || body[1] == 'f')) return false;
    std::vector<uint8_t> screen(virtual_screen, virtual_screen + SCREEN_BYTES);
    const bool hidden = build_hidden, then_show = build_then_show;
    build_hidden = true;
    Window w;
    uint16_t hot_keys[HOT_KEY_WORDS] = {};
    w.hot_keys = hot_keys;
    w.markup = markup;
    read_geometry(&w, markup);
    std::vector<WindowField> table(MAX_WINDOW_FIELDS);
    Layout layout(&w, table.data());
    look(layout, true);
    layout.run(body);
    look(layout, false);
    std::memcpy(virtual_screen, screen.data(), SCREEN_BYTES);
    build_hidden = hidden;
    build_then_show = then_show;
    return true;
}

} // namespace

std::vector<LayoutOverrun> layout_overruns(const char* markup) {
    std::vector<LayoutOverrun> found;
    scratch_layout(markup, [&](Layout& layout, bool before) {
        if (before) layout.note_overruns(&found, markup);
    });
    return found;
}

long first_field_past_limit(const char* markup) {
    long at = -1;
    scratch_layout(markup, [&](Layout& layout, bool before) {
        if (!before && layout.dropped_at()) at = layout.dropped_at() - markup;
    });
    return at;
}
