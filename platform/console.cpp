// The console streams written onto the video memory, the way the PC's
// console device shows them: text in attribute 0x07 at the console cursor,
// "\n" (new line), "\r", "\b", "\t", "\a" (bell), ESC [ row ; col H (1-based,
// missing numbers are 1), ESC [ 2 J (clear and home), ESC [ K (clear to the
// end of the line); other sequences are swallowed. Writing past the last
// row scrolls the screen up.
//
// The text of both streams is also kept, without bells and sequences, and
// written to the real stream once the terminal has been restored, so that a
// message the program ended with is still there for the operator to read.
#include "platform/core_state.h"

#include <unistd.h>

#include <cstdarg>
#include <cstring>
#include <string>

namespace platform {
namespace {

constexpr uint8_t CONSOLE_ATTR = 0x07;
constexpr int MAX_PARAMS = 4;
// The kept text of a stream keeps its last this many bytes.
constexpr size_t MAX_KEPT = 64 * 1024;

enum class Parse { TEXT, ESC, CSI };

// The console's cursor and the escape parser, shared by both streams (they
// reach one screen); live for the process.
int g_row = 0, g_col = 0;
Parse g_state = Parse::TEXT;
int g_params[MAX_PARAMS];
int g_param_count = 0;
bool g_param_started = false;

// Kept text per real stream (index 0: standard output, 1: standard error).
// Never destroyed, so the exit path can still write it at process end.
std::string& kept(int index) {
    static std::string* texts = new std::string[2];
    return texts[index];
}

void clear_cells(int from_cell, int to_cell) {
    uint8_t* v = video();
    for (int i = from_cell; i < to_cell; ++i) {
        v[i * 2] = ' ';
        v[i * 2 + 1] = CONSOLE_ATTR;
    }
}

void new_line() {
    g_col = 0;
    if (g_row < ROWS - 1) {
        ++g_row;
        return;
    }
    uint8_t* v = video();
    std::memmove(v, v + COLS * 2, (ROWS - 1) * COLS * 2);
    clear_cells((ROWS - 1) * COLS, ROWS * COLS);
}

void put_char(uint8_t ch) {
    if (g_col >= COLS) new_line();
    uint8_t* cell = video() + (g_row * COLS + g_col) * 2;
    cell[0] = ch;
    cell[1] = CONSOLE_ATTR;
    ++g_col;
}

int param(int i, int fallback) {
    return (i < g_param_count && g_params[i] > 0) ? g_params[i] : fallback;
}

void finish_sequence(char final) {
    switch (final) {
    case 'H':
    case 'f': {
        int row = param(0, 1), col = param(1, 1);
        g_row = (row > ROWS ? ROWS : row) - 1;
        g_col = (col > COLS ? COLS : col) - 1;
        break;
    }
    case 'J':
        if (g_param_count > 0 && g_params[0] == 2) {
            clear_cells(0, ROWS * COLS);
            g_row = g_col = 0;
        }
        break;
    case 'K':
        if (g_col < COLS) clear_cells(g_row * COLS + g_col, (g_row + 1) * COLS);
        break;
    default:
        break;
    }
}

void interpret(uint8_t ch) {
    switch (g_state) {
    case Parse::TEXT:
        switch (ch) {
        case '\n': new_line(); break;
        case '\r': g_col = 0; break;
        case '\a': core::backend().bell(); break;
        case '\b':
            if (g_col > 0) --g_col;
            break;
        case '\t':
            do {
                put_char(' ');
            } while (g_col % 8 != 0 && g_col < COLS);
            break;
        case 0x1B: g_state = Parse::ESC; break;
        default: put_char(ch); break;
        }
        break;
    case Parse::ESC:
        if (ch == '[') {
            g_state = Parse::CSI;
            g_param_count = 0;
            g_param_started = false;
        } else {
            g_state = Parse::TEXT;
        }
        break;
    case Parse::CSI:
        if (ch >= '0' && ch <= '9') {
            if (!g_param_started) {
                if (g_param_count < MAX_PARAMS) g_params[g_param_count] = 0;
                ++g_param_count;
                g_param_started = true;
            }
            int i = g_param_count - 1;
            if (i < MAX_PARAMS && g_params[i] < 10000) g_params[i] = g_params[i] * 10 + (ch - '0');
        } else if (ch == ';') {
            if (!g_param_started) {
                if (g_param_count < MAX_PARAMS) g_params[g_param_count] = 0;
                ++g_param_count;
            }
            g_param_started = false;
        } else if (ch >= 0x40 && ch <= 0x7E) {
            if (g_param_count > MAX_PARAMS) g_param_count = MAX_PARAMS;
            finish_sequence(static_cast<char>(ch));
            g_state = Parse::TEXT;
        } else if (ch < 0x20 || ch > 0x7E) {
            g_state = Parse::TEXT; // not a sequence after all
        }
        break;
    }
}

// What the real stream gets: printable text and line ends; bells and
// sequences are for the screen only.
void keep(int index, std::string_view text) {
    std::string& out = kept(index);
    Parse state = Parse::TEXT;
    for (char c : text) {
        uint8_t ch = static_cast<uint8_t>(c);
        if (state == Parse::ESC) {
            state = ch == '[' ? Parse::CSI : Parse::TEXT;
        } else if (state == Parse::CSI) {
            if (ch >= 0x40 && ch <= 0x7E) state = Parse::TEXT;
        } else if (ch == 0x1B) {
            state = Parse::ESC;
        } else if (ch == '\n' || ch == '\t' || ch >= 0x20) {
            out += c;
        }
    }
    if (out.size() > MAX_KEPT) out.erase(0, out.size() - MAX_KEPT);
}

void write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

bool only_blanks(const std::string& text) {
    return text.find_first_not_of(" \n\t") == std::string::npos;
}

} // namespace

namespace core {

void reset_console_state() {
    g_row = g_col = 0;
    g_state = Parse::TEXT;
    g_param_count = 0;
    kept(0).clear();
    kept(1).clear();
}

void write_kept_console_text() {
    for (int index = 0; index < 2; ++index) {
        std::string text;
        text.swap(kept(index));
        if (only_blanks(text)) continue;
        size_t start = text.find_first_not_of('\n');
        text.erase(0, start);
        if (text.back() != '\n') text += '\n';
        write_all(index == 0 ? STDOUT_FILENO : STDERR_FILENO, text);
    }
}

} // namespace core

void console_write(int stream, std::string_view text) {
    core::ensure_exit_hook();
    for (char c : text) interpret(static_cast<uint8_t>(c));
    if (stream == 1 || stream == 2) keep(stream - 1, text);
    flush_video();
}

void console_note(int stream, std::string_view text) {
    core::ensure_exit_hook();
    if (stream == 1 || stream == 2) keep(stream - 1, text);
}

void console_printf(int stream, const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return;
    console_write(stream, std::string_view(buffer, n < static_cast<int>(sizeof buffer) ? n : sizeof buffer - 1));
}

void bell() { core::backend().bell(); }

} // namespace platform
