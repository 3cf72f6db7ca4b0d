// wndshow: the window author's preview. Opens window markup (or a stored
// window) on the terminal, runs the field interaction on a scratch data
// buffer, and after giving the terminal back prints the order number and
// the exit key the interaction returned, and the used part of the buffer.
#include "common/boxes.h"
#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/standard_descriptors.h"
#include "platform/terminal/terminal.h"
#include "screen/screen.h"
#include "tools/wndc/window_source.h"
#include "window/field_display.h"
#include "window/navigate.h"
#include "window/window.h"

#include "station_version.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const USAGE =
    "usage: wndshow [options] [MARKUP-OR-FILE]\n"
    "\n"
    "Opens the window on the terminal and runs its fields until an exit key.\n"
    "MARKUP-OR-FILE is window markup in the window source format (UTF-8;\n"
    "national text in reading order between \u00ab and \u00bb; \u21b5 writes a line\n"
    "feed), a window source file (*.wnd), or a stored window file (*.scr).\n"
    "The texts of the box options are written the same way.\n"
    "A stored window is looked up first in the window library named by WND_LIB\n"
    "(the station's WINDOW.DAT, run from the station directory); without one a\n"
    "notice waits for a key, then the file itself is read.\n"
    "At the end it prints, on the restored terminal:\n"
    "  order N key K      the field order and exit key it ended with\n"
    "  data HEX           the used part of the data buffer\n"
    "and, before them, a line when the markup gives more fields than the 250\n"
    "a window holds (the rest are dropped).\n"
    "\n"
    "options:\n"
    "  --start N          start on the field of order N (default 0)\n"
    "  --data TEXT        initial data buffer bytes (same format);\n"
    "                     the rest of the buffer is blanks\n"
    "  --error TEXT       show an error box with TEXT first\n"
    "  --warning TEXT     show a warning box with TEXT first\n"
    "  --confirm TEXT     ask TEXT in a confirm box first; prints \"choice N\"\n"
    "  --default N        the confirm box's default choice (0 or 1)\n"
    "  --fatal TEXT       end through the fatal error box (status 1)\n"
    "  --out FILE         also write the results to FILE\n"
    "  --help             this text\n";

constexpr size_t DATA_BYTES = 4096;

struct Options {
    std::string window; // markup as given, or a file
    int start = 0;
    std::string data;
    std::string error, warning, confirm, fatal;
    int confirm_default = 0;
    std::string out;
};

[[noreturn]] void usage_error(const std::string& what) {
    std::fprintf(stderr, "wndshow: %s\n%s", what.c_str(), USAGE);
    platform::exit_program(2);
}

bool parse_int(const char* s, int& v) {
    char* end = nullptr;
    const long n = std::strtol(s, &end, 10);
    if (end == s || *end != '\0' || n < 0 || n > 255) return false;
    v = static_cast<int>(n);
    return true;
}

Options parse_options(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage_error(a + " needs a value");
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::fputs(USAGE, stdout);
            platform::exit_program(0);
        } else if (a == "--start") {
            if (!parse_int(value().c_str(), o.start)) usage_error("--start takes an order 0-255");
        } else if (a == "--default") {
            if (!parse_int(value().c_str(), o.confirm_default) || o.confirm_default > 1)
                usage_error("--default takes 0 or 1");
        } else if (a == "--data") {
            o.data = value();
        } else if (a == "--error") {
            o.error = value();
        } else if (a == "--warning") {
            o.warning = value();
        } else if (a == "--confirm") {
            o.confirm = value();
        } else if (a == "--fatal") {
            o.fatal = value();
        } else if (a == "--out") {
            o.out = value();
        } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
            usage_error("unknown option " + a);
        } else if (o.window.empty()) {
            o.window = a;
        } else {
            usage_error("only one window may be given");
        }
    }
    if (o.window.empty() && o.error.empty() && o.warning.empty() && o.confirm.empty() &&
        o.fatal.empty())
        usage_error("nothing to show");
    return o;
}

bool ends_with(const std::string& s, const std::string& tail) {
    if (s.size() < tail.size()) return false;
    return std::equal(tail.rbegin(), tail.rend(), s.rbegin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

// Source text to station bytes; a text the station's set cannot hold ends
// the tool before the terminal is taken.
std::string converted(const std::string& source, const char* what) {
    std::string out, error;
    if (!source_to_markup(source, out, error)) {
        std::fprintf(stderr, "wndshow: %s: %s\n", what, error.c_str());
        platform::exit_program(2);
    }
    return out;
}

// The markup to open: a stored window through <F...>, a source file's
// text, or the argument itself.
std::string window_markup(const std::string& arg) {
    std::ifstream in(arg, std::ios::binary);
    if (!in) return converted(arg, "markup");
    if (ends_with(arg, ".scr")) return "<F" + arg + ">";
    std::ostringstream text;
    text << in.rdbuf();
    const std::string markup = converted(text.str(), arg.c_str());
    if (markup.empty()) {
        std::fprintf(stderr, "wndshow: %s holds no markup\n", arg.c_str());
        platform::exit_program(2);
    }
    return markup;
}

// The bytes the window's fields address: up to the end of the furthest
// value (packed numbers take half their digits).
size_t used_bytes(const Window* w) {
    size_t used = 0;
    for (int i = 0; i < w->field_count; ++i) {
        const WindowField& f = w->fields[i];
        if (f.type & (FT_LABEL)) continue;
        size_t len = f.length;
        if ((f.type & FT_PACKED) && (f.type & FT_NUMERIC)) len = (len + 1) / 2;
        used = std::max(used, size_t{f.offset} + len);
    }
    return std::min(used, DATA_BYTES);
}

// Packed numbers start as zero, the rest as blanks.
void clear_data(const Window* w, uint8_t* data) {
    std::memset(data, ' ', DATA_BYTES);
    for (int i = 0; i < w->field_count; ++i) {
        const WindowField& f = w->fields[i];
        if (!((f.type & FT_PACKED) && (f.type & FT_NUMERIC))) continue;
        const size_t len = (size_t{f.length} + 1) / 2;
        if (f.offset + len <= DATA_BYTES) std::memset(data + f.offset, 0, len);
    }
}

std::string hex(const uint8_t* p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// Results wait until the terminal is given back.
std::string results;

[[noreturn]] void finish(const Options& o, int status) {
    if (platform::Backend* b = platform::installed_backend()) b->close();
    std::fputs(results.c_str(), stdout);
    std::fflush(stdout);
    if (!o.out.empty()) {
        std::ofstream out(o.out, std::ios::binary);
        out << results;
    }
    platform::exit_program(status);
}

// The fatal end from a few calls deep, as the program's own failures come.
[[noreturn]] void fail_deep(const std::string& message, int depth) {
    if (depth > 0) fail_deep(message, depth - 1);
    fatal_error(message.c_str());
}

int wndshow_main(int argc, char** argv) {
    const Options o = parse_options(argc, argv);
    const std::string markup = o.window.empty() ? std::string() : window_markup(o.window);
    const std::string initial = converted(o.data, "--data");
    const std::string error_text = converted(o.error, "--error");
    const std::string warning_text = converted(o.warning, "--warning");
    const std::string confirm_text = converted(o.confirm, "--confirm");
    const std::string fatal_text = converted(o.fatal, "--fatal");

    std::string error;
    if (!platform::terminal::install(&error)) {
        std::fprintf(stderr, "wndshow: %s\n", error.c_str());
        return 1;
    }
    static uint8_t data[DATA_BYTES];
    Window* w = nullptr;
    // A window holds 250 fields; the author hears of those it drops.
    if (const long dropped = markup.empty() ? -1 : first_field_past_limit(markup.c_str());
        dropped >= 0)
        results += "wndshow: a window holds " + std::to_string(MAX_WINDOW_FIELDS) +
                   " fields; those from byte " + std::to_string(dropped) +
                   " of the markup on are dropped\n";
    if (!markup.empty()) {
        w = open_window(markup.c_str(), data, sizeof data, nullptr, nullptr);
        if (w == nullptr) {
            results = "wndshow: the window could not be opened\n";
            finish(o, 1);
        }
        clear_data(w, data);
        std::memcpy(data, initial.data(), std::min(initial.size(), DATA_BYTES));
        show_window(w); // a window built hidden keeps its image for this
        show_field_values(w, data, sizeof data);
    }
    if (!o.error.empty()) {
        error_box(error_text.c_str());
        results += "error box closed\n";
    }
    if (!o.warning.empty()) {
        warning_box(warning_text.c_str());
        results += "warning box closed\n";
    }
    if (!o.confirm.empty()) {
        const int choice = confirm_box(confirm_text.c_str(), o.confirm_default);
        results += "choice " + std::to_string(choice) + "\n";
    }
    if (!o.fatal.empty()) fail_deep(fatal_text, 3);
    if (w) {
        uint16_t key = 0;
        const int order = navigate_fields(w, static_cast<uint8_t>(o.start), &key);
        const size_t used = used_bytes(w);
        hide_window(w);
        free_window(w);
        results += "order " + std::to_string(order) + " key " + std::to_string(key) + "\n";
        results += "data " + hex(data, used) + "\n";
    }
    finish(o, 0);
}

} // namespace

int main(int argc, char** argv) {
    platform::keep_standard_descriptors();
    if (const int v = answer_version(argc, argv, "wndshow"); v >= 0) return v;
    return platform::run_main(wndshow_main, argc, argv);
}
