// The letter forms the terminal output writes for every national word and
// phrase of the demo archive's sources and of the window sources, read back
// through a terminal emulator (libvterm), against GNU FriBidi's own Arabic
// joining and shaping of the same text.
#include "platform/terminal/screen_writer.h"
#include "tests/charset/fribidi_reference.h"

#include "charset/charset.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using fribidi_reference::code_points;
using fribidi_reference::letters_only;
using fribidi_reference::visual_forms;

constexpr char32_t ZWNJ = 0x200C;

std::vector<std::string> lines_of(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<fs::path> files_ending(const fs::path& dir, const std::string& ending) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ending) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string utf8(std::u32string_view text) {
    std::string out;
    for (char32_t ch : text)
        charset::append_utf8(out, ch);
    return out;
}

// A character of a Persian word: a letter, a mark on it, or the non-joiner
// inside the word.
bool in_word(char32_t ch) {
    return fribidi_reference::is_letter(ch) || (ch >= 0x064B && ch <= 0x065F) || ch == 0x0670 ||
           ch == ZWNJ;
}

// The Persian runs of a line: words and the single spaces between them.
std::vector<std::string> persian_runs(const std::string& line) {
    const std::u32string text = charset::decode_utf8(line);
    std::vector<std::string> runs;
    size_t i = 0;
    while (i < text.size()) {
        if (!in_word(text[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() &&
               (in_word(text[end]) ||
                (text[end] == U' ' && end + 1 < text.size() && in_word(text[end + 1]))))
            ++end;
        runs.push_back(utf8(text.substr(i, end - i)));
        i = end;
    }
    return runs;
}

// The national runs «...» of a window source, comment lines left out.
std::vector<std::string> national_runs(const std::string& line) {
    std::vector<std::string> runs;
    if (line.rfind("//", 0) == 0) return runs;
    const std::string open = "\u00AB", close = "\u00BB";
    for (size_t at = line.find(open); at != std::string::npos; at = line.find(open, at)) {
        const size_t from = at + open.size();
        const size_t to = line.find(close, from);
        if (to == std::string::npos) break;
        runs.push_back(line.substr(from, to - from));
        at = to + close.size();
    }
    return runs;
}

// A text too long for one row, cut at spaces into pieces that fit (a space
// joins nothing, so the cut changes no form).
std::vector<std::string> rows_of(const std::string& text) {
    std::vector<std::string> pieces;
    std::string piece, word;
    std::istringstream words(text);
    while (std::getline(words, word, ' ')) {
        const std::string longer = piece.empty() ? word : piece + " " + word;
        if (!piece.empty() && charset::national(longer).size() > size_t(platform::COLS)) {
            pieces.push_back(piece);
            piece = word;
        } else {
            piece = longer;
        }
    }
    if (!piece.empty()) pieces.push_back(piece);
    return pieces;
}

// Station bytes shown 25 rows at a time by the terminal output, read back
// cell by cell from a terminal emulator.
class Terminal {
  public:
    Terminal() : writer_(platform::terminal::ColourMode::TRUECOLOR) {
        vt_ = vterm_new(platform::ROWS, platform::COLS);
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
        for (int i = 0; i < 16; ++i)
            palette_[i] = uint8_t(i);
        frame_.cells = cells_;
        frame_.palette = palette_;
        frame_.cursor_start = 0x26; // hidden
        frame_.bright_backgrounds = true;
    }
    ~Terminal() { vterm_free(vt_); }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Pre: rows.size() <= 25, each at most 80 bytes.
    std::vector<std::u32string> show(const std::vector<std::string>& rows) {
        for (int i = 0; i < platform::ROWS * platform::COLS; ++i) {
            cells_[2 * i] = ' ';
            cells_[2 * i + 1] = 0x07;
        }
        for (size_t r = 0; r < rows.size(); ++r)
            std::memcpy(cells_ + r * platform::COLS * 2, spaced(rows[r]).data(),
                        rows[r].size() * 2);
        std::string out;
        writer_.render(frame_, {platform::ROWS, platform::COLS}, out);
        vterm_input_write(vt_, out.data(), out.size());
        std::vector<std::u32string> shown;
        for (size_t r = 0; r < rows.size(); ++r) {
            std::u32string row;
            for (int c = 0; c < platform::COLS; ++c) {
                VTermScreenCell cell;
                if (vterm_screen_get_cell(screen_, VTermPos{int(r), c}, &cell) && cell.chars[0])
                    row.push_back(cell.chars[0]);
                else
                    row.push_back(U' ');
            }
            shown.push_back(row);
        }
        return shown;
    }

  private:
    static std::string spaced(const std::string& codes) {
        std::string cells;
        for (char c : codes) {
            cells.push_back(c);
            cells.push_back(0x07);
        }
        return cells;
    }

    platform::terminal::ScreenWriter writer_;
    VTerm* vt_;
    VTermScreen* screen_;
    uint8_t cells_[platform::VIDEO_BYTES];
    uint8_t palette_[16];
    platform::Frame frame_{};
};

// Every text, each once, as it reads; and a list of those whose letters the
// terminal shows otherwise than FriBidi shapes them.
std::vector<std::string> differing(const std::vector<std::string>& texts) {
    std::vector<std::string> pieces;
    for (const std::string& t : texts)
        for (const std::string& p : rows_of(t))
            pieces.push_back(p);
    Terminal terminal;
    std::vector<std::string> differ;
    for (size_t from = 0; from < pieces.size(); from += platform::ROWS) {
        const size_t to = std::min(pieces.size(), from + platform::ROWS);
        std::vector<std::string> stored;
        for (size_t i = from; i < to; ++i)
            stored.push_back(charset::national(pieces[i]));
        const std::vector<std::u32string> shown = terminal.show(stored);
        for (size_t i = from; i < to; ++i) {
            const std::u32string want = visual_forms(charset::decode_utf8(pieces[i]));
            const std::u32string got = letters_only(shown[i - from]);
            if (got != want)
                differ.push_back(pieces[i] + "\n    terminal " + code_points(got) +
                                 "\n    fribidi  " + code_points(want));
        }
    }
    return differ;
}

std::string listed(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& s : items)
        out += "  " + s + "\n";
    return out;
}

// Each phrase and each of its words (a word alone stands at the edges of
// its cells, where a phrase has neighbours).
void add_with_words(std::set<std::string>& texts, const std::string& phrase) {
    texts.insert(phrase);
    std::istringstream words(phrase);
    for (std::string word; std::getline(words, word, ' ');)
        if (!word.empty()) texts.insert(word);
}

std::vector<std::string> distinct(const std::set<std::string>& texts) {
    return std::vector<std::string>(texts.begin(), texts.end());
}

// A body of sources: the files of a directory with an ending, the national
// texts a line of them holds, and one text that must be among them (so
// that a source read wrongly does not pass as agreeing).
struct Sources {
    const char* name;
    const char* dir;
    const char* ending;
    std::vector<std::string> (*texts_of)(const std::string& line);
    const char* sample;
};
void PrintTo(const Sources& s, std::ostream* os) { *os << s.name; }

class FribidiSources : public ::testing::TestWithParam<Sources> {};

TEST_P(FribidiSources, EveryNationalTextIsShownAsFribidiShapesIt) {
    const Sources& src = GetParam();
    std::set<std::string> texts;
    for (const fs::path& f : files_ending(src.dir, src.ending))
        for (const std::string& line : lines_of(f))
            for (const std::string& run : src.texts_of(line)) add_with_words(texts, run);
    ASSERT_TRUE(texts.count(src.sample)) << "the sources were not read";
    const std::vector<std::string> differ = differing(distinct(texts));
    EXPECT_TRUE(differ.empty()) << differ.size() << " of " << texts.size()
                                << " words and phrases differ:\n"
                                << listed(differ);
}

INSTANTIATE_TEST_SUITE_P(FribidiForms, FribidiSources,
                         ::testing::Values(Sources{"WindowSources", WINDOW_SOURCES, ".wnd",
                                                   national_runs, "بازیابی اسناد بایگانی : پرسش"},
                                           Sources{"DemoSources", DEMO_SOURCES, ".txt",
                                                   persian_runs, "شاهنامه"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FribidiForms, TheComparisonSeesAWrongForm) {
    // The query form's title word shown code by code, as the terminal once
    // showed it: گ initial after a joining ی.
    const std::string stored = charset::national("بایگانی");
    std::u32string code_by_code;
    for (char c : stored)
        code_by_code.push_back(charset::to_unicode(uint8_t(c)));
    EXPECT_NE(letters_only(code_by_code), visual_forms(U"بایگانی"));
    EXPECT_EQ(differing({"بایگانی"}), std::vector<std::string>{});
}

} // namespace
