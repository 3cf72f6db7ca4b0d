// The output diff of the terminal back end.
#include "platform/terminal/screen_writer.h"

#include "charset/charset.h"

#include <cstring>

namespace platform::terminal {
namespace {

// Characters that take no cell of their own (combining marks, zero-width
// and format characters) would merge with their neighbour.
bool zero_width(char32_t ch) {
    return (ch >= 0x0300 && ch <= 0x036F) || (ch >= 0x0483 && ch <= 0x0489) || (ch >= 0x0591 && ch <= 0x05C7) ||
           (ch >= 0x0610 && ch <= 0x061A) || (ch >= 0x064B && ch <= 0x065F) || ch == 0x0670 ||
           (ch >= 0x06D6 && ch <= 0x06ED) || (ch >= 0x200B && ch <= 0x200F) || (ch >= 0x2028 && ch <= 0x202E) ||
           (ch >= 0x2060 && ch <= 0x206F) || (ch >= 0xFE00 && ch <= 0xFE0F) || (ch >= 0xFE20 && ch <= 0xFE2F) ||
           ch == 0xFEFF;
}

constexpr char32_t UNKNOWN_GLYPH = 0xFFFFFFFF;

} // namespace

char32_t glyph_for_code(uint8_t code) {
    char32_t ch = charset::to_unicode(code);
    if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0) || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF) || zero_width(ch))
        return U' ';
    return ch;
}

char32_t glyph_character(charset::Glyph glyph) {
    // The contextual glyphs are all presentation forms, one cell each.
    return glyph < 256 ? glyph_for_code(static_cast<uint8_t>(glyph))
                       : charset::glyph_unicode(glyph);
}

void ScreenWriter::move_to(int row, int col, std::string& out) {
    if (row == at_row_ && col == at_col_) return;
    out += "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(col + 1) + 'H';
    at_row_ = row;
    at_col_ = col;
}

void ScreenWriter::set_pen(uint32_t fg, uint32_t bg, std::string& out) {
    bool fg_changes = !pen_known_ || fg != pen_fg_;
    bool bg_changes = !pen_known_ || bg != pen_bg_;
    if (!fg_changes && !bg_changes) return;
    out += "\x1b[";
    if (fg_changes) out += colour_sgr(fg, false, mode_);
    if (fg_changes && bg_changes) out += ';';
    if (bg_changes) out += colour_sgr(bg, true, mode_);
    out += 'm';
    pen_known_ = true;
    pen_fg_ = fg;
    pen_bg_ = bg;
}

void ScreenWriter::show_notice(TermSize size, std::string& out) {
    out += "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
    std::string lines[2] = {
        "The station needs a terminal of at least 80 x 25 cells.",
        "This one has " + std::to_string(size.cols) + " x " + std::to_string(size.rows) + ": please enlarge it."};
    for (int i = 0; i < 2 && i < size.rows; i++) {
        out += "\x1b[" + std::to_string(i + 1) + ";1H";
        out += lines[i].substr(0, static_cast<size_t>(size.cols > 0 ? size.cols : 0));
    }
    notice_ = true;
    valid_ = false;
    size_ = size;
    pen_known_ = false;
    at_row_ = at_col_ = -1;
    cursor_visible_ = 0;
}

void ScreenWriter::redraw_all(TermSize size, std::string& out) {
    out += "\x1b[0m\x1b[H\x1b[2J";
    for (Shown& cell : cells_) cell.glyph = UNKNOWN_GLYPH;
    pen_known_ = false;
    at_row_ = at_col_ = -1;
    size_ = size;
    notice_ = false;
    valid_ = true;
}

void ScreenWriter::paint_border(uint32_t colour, std::string& out) {
    border_ = colour;
    if (size_.cols <= COLS && size_.rows <= ROWS) return;
    set_pen(colour, colour, out);
    for (int r = 0; r < size_.rows; r++) {
        int from = r < ROWS ? COLS : 0;
        if (from >= size_.cols) continue;
        move_to(r, from, out);
        out.append(static_cast<size_t>(size_.cols - from), ' ');
        at_row_ = at_col_ = -1;
    }
}

void ScreenWriter::render(const Frame& frame, TermSize size, std::string& out) {
    if (size.rows < ROWS || size.cols < COLS) {
        if (!notice_ || !(size == size_)) show_notice(size, out);
        return;
    }
    bool full = !valid_ || !(size == size_);
    if (full) redraw_all(size, out);

    uint32_t palette[16];
    for (int i = 0; i < 16; i++) palette[i] = ega_to_rgb(frame.palette[i]);
    uint32_t border = palette[frame.border_colour & 15];
    if (full || border != border_) paint_border(border, out);

    const bool same_palette =
        rendered_valid_ && std::memcmp(palette, rendered_palette_, sizeof palette) == 0;
    for (int r = 0; r < ROWS; r++) {
        const uint8_t* row_bytes = frame.cells + r * COLS * 2;
        if (!full && same_palette &&
            std::memcmp(rendered_ + r * COLS * 2, row_bytes, COLS * 2) == 0)
            continue;
        std::memcpy(rendered_ + r * COLS * 2, row_bytes, COLS * 2);
        uint8_t codes[COLS];
        for (int c = 0; c < COLS; c++) codes[c] = frame.cells[(r * COLS + c) * 2];
        charset::Glyph glyphs[COLS];
        charset::choose_glyphs(codes, COLS, glyphs);
        for (int c = 0; c < COLS; c++) {
            const uint8_t* cell = frame.cells + (r * COLS + c) * 2;
            // Backgrounds 8-15 are always bright: the terminal never blinks.
            Shown want{glyph_character(glyphs[c]), palette[cell[1] & 15], palette[cell[1] >> 4]};
            Shown& shown = cells_[r * COLS + c];
            if (shown.glyph == want.glyph && shown.fg == want.fg && shown.bg == want.bg) continue;
            move_to(r, c, out);
            set_pen(want.fg, want.bg, out);
            charset::append_utf8(out, want.glyph);
            shown = want;
            at_col_ = c + 1 < COLS ? c + 1 : -1;
            if (at_col_ < 0) at_row_ = -1;
        }
    }

    std::memcpy(rendered_palette_, palette, sizeof palette);
    rendered_valid_ = true;

    bool visible = !(frame.cursor_start & 0x20);
    if (visible) {
        // A cursor four or more scan lines high is a block, else an
        // underline; both blink, as on the PC.
        int height = (frame.cursor_end & 0x1F) - (frame.cursor_start & 0x1F) + 1;
        int style = height >= 4 ? 1 : 3;
        if (style != cursor_style_) {
            out += "\x1b[" + std::to_string(style) + " q";
            cursor_style_ = style;
        }
        int row = frame.cursor_row, col = frame.cursor_col;
        if (row < 0 || row >= ROWS) row = 0;
        if (col < 0 || col >= COLS) col = 0;
        move_to(row, col, out);
        if (cursor_visible_ != 1) out += "\x1b[?25h";
        cursor_visible_ = 1;
    } else if (cursor_visible_ != 0) {
        out += "\x1b[?25l";
        cursor_visible_ = 0;
    }
}

} // namespace platform::terminal
