// keycodes: shows the PC key code of every key pressed, on the station's
// own terminal back end, so that a terminal's keyboard can be checked
// against what the station expects. Two Esc in a row end it.
//
//   keycodes [--log FILE]    appends each code to FILE, one decimal a line
#include "key_names.h"

#include "platform/platform.h"
#include "platform/standard_descriptors.h"
#include "platform/terminal/terminal.h"

#include "station_version.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

namespace {

constexpr const char* USAGE =
    "Usage: keycodes [--log FILE]\n"
    "Shows the PC key code of every key pressed, as the station reads it.\n"
    "Two Esc in a row end it.\n"
    "\n"
    "  --log FILE   append each key code to FILE, one decimal number a line\n"
    "  --help       show this text\n"
    "\n"
    "Exit status: 0 done, 1 no terminal or the log cannot be written, 2 bad usage.\n";

constexpr int HISTORY_TOP = 6;
constexpr int HISTORY_ROWS = 17;

void put_text(int row, int col, uint8_t attr, const std::string& text) {
    uint8_t* video = platform::video();
    for (size_t i = 0; i < text.size() && col + static_cast<int>(i) < platform::COLS; i++) {
        uint8_t* cell = video + (row * platform::COLS + col + static_cast<int>(i)) * 2;
        cell[0] = static_cast<uint8_t>(text[i]);
        cell[1] = attr;
    }
}

void fill_row(int row, uint8_t attr) { put_text(row, 0, attr, std::string(platform::COLS, ' ')); }

const char* family_name(platform::terminal::Family family) {
    using platform::terminal::Family;
    switch (family) {
    case Family::RXVT: return "rxvt";
    case Family::LINUX_CONSOLE: return "Linux console";
    case Family::TMUX: return "tmux/screen";
    case Family::KITTY: return "kitty";
    case Family::XTERM: break;
    }
    return "xterm";
}

const char* colour_name(platform::terminal::ColourMode mode) {
    switch (mode) {
    case platform::terminal::ColourMode::TRUECOLOR: return "24-bit";
    case platform::terminal::ColourMode::CUBE256: return "256";
    case platform::terminal::ColourMode::ANSI16: break;
    }
    return "16";
}

std::string describe(uint16_t code, const platform::KeyStroke& key) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "%5u   ch %3u  scan 0x%02X   %s", code, key.ch, key.scan, key_name(code).c_str());
    return buf;
}

void draw_frame(const std::string& log_path) {
    for (int r = 0; r < platform::ROWS; r++) fill_row(r, 0x07);
    fill_row(0, 0x1F);
    put_text(0, 1, 0x1F, "keycodes: the PC key code of every key pressed          Esc Esc ends");
    platform::terminal::TerminalInfo info = platform::terminal::terminal_info();
    std::string facts = "TERM " + (info.term.empty() ? std::string("(unset)") : info.term) + "  " +
                        family_name(info.family) + " keys" + (info.kitty_keys ? " + kitty protocol" : "") + "  " +
                        colour_name(info.colours) + " colours  Backspace " + (info.kbs == 0x08 ? "^H" : "^?") +
                        (info.inside_tmux ? "  in tmux" : "");
    put_text(1, 1, 0x03, facts);
    put_text(3, 1, 0x07, "Last key:");
    put_text(5, 1, 0x08, " code   character    key");
    fill_row(24, 0x70);
    put_text(24, 1, 0x70, log_path.empty() ? "No log (--log FILE appends every code)" : "Log: " + log_path);
}

void draw_keys(const std::deque<std::string>& history) {
    fill_row(3, 0x07);
    put_text(3, 1, 0x07, "Last key:");
    if (!history.empty()) put_text(3, 11, 0x0E, history.front());
    for (int i = 0; i < HISTORY_ROWS; i++) {
        fill_row(HISTORY_TOP + i, 0x07);
        if (i < static_cast<int>(history.size())) put_text(HISTORY_TOP + i, 1, 0x07, history[i]);
    }
}

int keycodes_main(int argc, char** argv) {
    std::string log_path;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (arg == "--log") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "keycodes: --log needs a file name\nTry 'keycodes --help'.\n");
                return 2;
            }
            log_path = argv[++i];
        } else if (arg.rfind("--log=", 0) == 0) {
            log_path = arg.substr(6);
        } else {
            std::fprintf(stderr, "keycodes: unknown argument '%s'\nTry 'keycodes --help'.\n", arg.c_str());
            return 2;
        }
    }
    if (argc > 1 && log_path.empty()) {
        std::fprintf(stderr, "keycodes: --log needs a file name\n");
        return 2;
    }

    std::FILE* log = nullptr;
    if (!log_path.empty()) {
        log = std::fopen(log_path.c_str(), "a");
        if (!log) {
            std::fprintf(stderr, "keycodes: cannot open the log file '%s': %s\n", log_path.c_str(),
                         std::strerror(errno));
            return 1;
        }
    }

    std::string error;
    if (!platform::terminal::install(&error)) {
        std::fprintf(stderr, "keycodes: %s\n", error.c_str());
        if (log) std::fclose(log);
        return 1;
    }
    platform::set_background_intensity(true);
    platform::set_border_colour(1);
    platform::set_cursor_shape(0x26, 0x07);
    draw_frame(log_path);

    std::deque<std::string> history;
    bool last_was_esc = false;
    int status = 0;
    for (;;) {
        platform::KeyStroke key = platform::read_keystroke();
        uint16_t code = key.ch ? key.ch : static_cast<uint16_t>(256 + key.scan);
        if (log && (std::fprintf(log, "%u\n", code) < 0 || std::fflush(log) != 0)) {
            platform::console_printf(2, "keycodes: cannot write the log file '%s'\n", log_path.c_str());
            status = 1;
            break;
        }
        history.push_front(describe(code, key));
        if (history.size() > HISTORY_ROWS) history.pop_back();
        draw_keys(history);
        if (code == 27 && last_was_esc) break;
        last_was_esc = code == 27;
    }
    if (log) std::fclose(log);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    platform::keep_standard_descriptors();
    if (const int v = answer_version(argc, argv, "keycodes"); v >= 0) return v;
    return platform::run_main(keycodes_main, argc, argv);
}
