// Each of the 32 letters typed at a word's end, in every editor that types
// national text (the national line editor, the Latin one's national
// typing, and both text editors): the screen shows the word as GNU FriBidi
// shapes it, its last letter in its final or isolated form, and the value
// holds the bytes the archive holds for the word, those of the same word
// typed with a space after it.
#include "charset/charset.h"
#include "lineedit/field_editors.h"
#include "platform/headless/headless.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "tests/charset/fribidi_reference.h"
#include "textedit/text_editor.h"
#include "screen/keys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int ROW = 5, COL = 10, WIDTH = 30, LENGTH = 60;

enum class Editor { NationalLine, LatinLine, NationalText, LatinText };

void PrintTo(Editor e, std::ostream* os) {
    const char* names[] = {"national line", "Latin line", "national text", "Latin text"};
    *os << names[static_cast<int>(e)];
}

const char32_t LETTERS[] = U"ابپتثجچحخدذرزژسشصضطظعغفقکگلمنوهی";

// The keys typed into a fresh value (national typing first, F9, in the
// Latin editors), Esc after them; the value as the editor leaves it.
std::string typed(Editor e, const std::u32string& text) {
    headless::install();
    std::memset(virtual_screen, 0, sizeof virtual_screen);
    clear_pending_key();
    reset_keyboard_table();
    const bool latin = e == Editor::LatinLine || e == Editor::LatinText;
    if (latin) headless::push_key(KEY_F9);
    for (char32_t ch : text)
        headless::push_key(ch == U' ' ? uint16_t(' ') : uint16_t(charset::key_for_unicode(ch)));
    headless::push_key(KEY_ESC);
    std::string value(LENGTH, ' ');
    auto* v = reinterpret_cast<uint8_t*>(value.data());
    switch (e) {
    case Editor::NationalLine: edit_line_national(v, ROW, COL, WIDTH, 0x70, LENGTH, 'G'); break;
    case Editor::LatinLine: edit_line_latin(v, ROW, COL, WIDTH, 0x70, LENGTH, 'G'); break;
    case Editor::NationalText:
        edit_text_national(v, ROW, COL, 3, WIDTH, 0x70, LENGTH, 'G', 0, 0);
        break;
    case Editor::LatinText: edit_text_latin(v, ROW, COL, 3, WIDTH, 0x70, LENGTH, 'G', 0, 0); break;
    }
    EXPECT_EQ(headless::keys_left(), 0u);
    return value;
}

// The letters the row shows, left to right, in the glyphs the display
// chooses for its cells.
std::u32string shown_letters(int row) {
    uint8_t codes[SCREEN_COLS];
    for (int c = 0; c < SCREEN_COLS; ++c) codes[c] = headless::char_at(row, c);
    charset::Glyph glyphs[SCREEN_COLS];
    charset::choose_glyphs(codes, SCREEN_COLS, glyphs);
    std::u32string shown;
    for (charset::Glyph g : glyphs) shown.push_back(charset::glyph_unicode(g));
    return fribidi_reference::letters_only(shown);
}

std::string without_spaces(std::string s) {
    std::erase(s, ' ');
    return s;
}

class WordEnd : public ::testing::TestWithParam<Editor> {};

TEST_P(WordEnd, EveryLetterTypedLastShowsAndIsKeptAsTheWordReads) {
    const Editor e = GetParam();
    for (const char32_t* l = LETTERS; *l; ++l) {
        // After a letter that joins on, so that the last one joins it.
        const std::u32string word = std::u32string(U"ب") + *l;
        std::string utf8;
        for (char32_t ch : word) charset::append_utf8(utf8, ch);
        SCOPED_TRACE(utf8);
        const std::string value = typed(e, word);
        const std::u32string want = fribidi_reference::visual_forms(word);
        // FriBidi gives the last letter read, the leftmost, its final or
        // isolated form.
        const std::u32string shown = shown_letters(ROW);
        EXPECT_EQ(shown, want) << "shown " << fribidi_reference::code_points(shown)
                               << "\nfribidi " << fribidi_reference::code_points(want);
        EXPECT_EQ(without_spaces(value), charset::national(utf8));
        EXPECT_EQ(without_spaces(value), without_spaces(typed(e, word + U" ")));
    }
}

INSTANTIATE_TEST_SUITE_P(Editors, WordEnd,
                         ::testing::Values(Editor::NationalLine, Editor::LatinLine,
                                           Editor::NationalText, Editor::LatinText));

} // namespace
