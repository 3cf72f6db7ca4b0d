// What to write to a terminal to bring it from what it shows to a frame.
//
// The 80x25 grid sits at the top left; a larger terminal shows the border
// colour around it; a smaller one shows a plain notice instead. Only cells
// that differ from what the terminal shows are written. Each cell is
// written as the character of the glyph charset::choose_glyphs picks for it
// from its code and its neighbours in the row (the contextual form of a
// letter; otherwise the code's Unicode equivalent), a space when that is a
// control or takes no cell of its own. A cell whose code stays but whose
// form changes with a neighbour is written again; one whose character
// stays is not. A row whose codes and attributes are those it was last
// rendered from is passed over whole.
//
// Pre: autowrap is off while the output is shown (the back end's mode
// string switches it off), so writing the last column never scrolls.
#pragma once

#include "charset/charset.h"
#include "platform/backend.h"
#include "platform/terminal/colours.h"

#include <cstdint>
#include <string>

namespace platform::terminal {

struct TermSize {
    int rows, cols;
    bool operator==(const TermSize&) const = default;
};

// The character a cell with this code shows when its neighbours do not
// change its form.
char32_t glyph_for_code(uint8_t code);
// The character written for a glyph.
char32_t glyph_character(charset::Glyph glyph);

class ScreenWriter {
public:
    explicit ScreenWriter(ColourMode mode) : mode_(mode) {}

    // The terminal's contents are unknown (cleared, resumed, resized): the
    // next render redraws everything.
    void invalidate() { valid_ = false; }
    // Appends to out what brings the terminal up to the frame.
    void render(const Frame& frame, TermSize size, std::string& out);
    ColourMode mode() const { return mode_; }

private:
    struct Shown {
        char32_t glyph;
        uint32_t fg, bg;
    };
    void redraw_all(TermSize size, std::string& out);
    void show_notice(TermSize size, std::string& out);
    void paint_border(uint32_t colour, std::string& out);
    void move_to(int row, int col, std::string& out);
    void set_pen(uint32_t fg, uint32_t bg, std::string& out);

    ColourMode mode_;
    bool valid_ = false;      // cells_ and border_ are what the terminal shows
    bool notice_ = false;     // the too-small notice is on screen
    TermSize size_{0, 0};
    Shown cells_[ROWS * COLS]{};
    // The codes and attributes each row was last rendered from, with the
    // palette: a row whose bytes stay is neither shaped nor compared again.
    uint8_t rendered_[VIDEO_BYTES]{};
    uint32_t rendered_palette_[16]{};
    bool rendered_valid_ = false;
    uint32_t border_ = 0;
    bool pen_known_ = false;
    uint32_t pen_fg_ = 0, pen_bg_ = 0;
    int at_row_ = -1, at_col_ = -1; // the terminal's cursor, -1 unknown
    int cursor_style_ = -1;         // DECSCUSR value last sent, -1 unknown
    int cursor_visible_ = -1;       // 0, 1, -1 unknown
};

} // namespace platform::terminal
