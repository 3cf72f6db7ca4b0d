// wndc: the window compiler. Turns window sources into stored windows,
// gathers stored windows into a window library, and draws a window as a
// picture or on the terminal.
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/standard_descriptors.h"
#include "platform/terminal/terminal.h"
#include "screen/font.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "tools/wndc/window_source.h"
#include "window/field_display.h"
#include "window/window.h"
#include "window/window_file.h"

#include "station_version.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const USAGE =
    "usage: wndc [--strict] SOURCE.wnd -o OUT.scr\n"
    "                                           compile a window source\n"
    "       wndc --library OUT.DAT FILE.scr...  gather stored windows into a library\n"
    "       wndc --png OUT.png SOURCE.wnd [--data FILE]\n"
    "                                           draw the window as a 640x400 picture\n"
    "       wndc --show SOURCE.wnd [--data FILE]\n"
    "                                           show the window on this terminal until\n"
    "                                           a key is pressed\n"
    "       wndc --help\n"
    "\n"
    "A window source is window markup written as UTF-8: lines beginning with //\n"
    "are comments, line breaks are dropped (the text wraps at the window's width),\n"
    "\u21B5 writes a line feed, \u00AB...\u00BB holds national text in reading order, and\n"
    "other non-ASCII characters (box drawing, Persian digits) stand for their\n"
    "own station codes. --data FILE gives the field values, written the same way\n"
    "(the rest of the data buffer is blanks).\n"
    "A window holds at most 250 fields: a source with more is refused, naming the\n"
    "line of the first one more.\n"
    "Text or a field that runs past the end of its row (and so goes on at the\n"
    "start of the next) or below the window is warned about with its source line;\n"
    "--strict refuses the source instead.\n"
    "Library entries are named after the files, upper case (RETM.SCR).\n"
    "Exit status: 0 done, 1 bad input, 2 bad command line.\n";

constexpr size_t DATA_BYTES = 4096;

int usage_error(const std::string& what) {
    std::fprintf(stderr, "wndc: %s\n(wndc --help tells how to use it)\n", what.c_str());
    return 2;
}

int fail(const std::string& what) {
    std::fprintf(stderr, "wndc: %s\n", what.c_str());
    return 1;
}

bool read_file(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    return static_cast<bool>(out);
}

// Set by --strict: a source whose text or fields run past their row or
// the window is refused, not only warned about. For the whole run.
bool strict = false;

bool load_markup(const std::string& path, std::string& markup, std::string& error) {
    std::string source;
    if (!read_file(path, source)) {
        error = "cannot read " + path;
        return false;
    }
    std::vector<int> lines;
    if (!source_to_markup(source, markup, error, &lines)) {
        error = path + ": " + error;
        return false;
    }
    // A window holds at most 250 fields: the rest would be dropped.
    const long dropped = first_field_past_limit(markup.c_str());
    if (dropped >= 0) {
        error = path + ": line " + std::to_string(lines[static_cast<size_t>(dropped)]) +
                ": a window holds at most " + std::to_string(MAX_WINDOW_FIELDS) +
                " fields; this is one more";
        return false;
    }
    // Text or a field past its row goes on at the start of the next one,
    // over what the source put there; below the window it is not shown.
    // Text that fills a row at the end of a source line and goes on with
    // the next line wraps as its source is laid out, by design.
    for (const LayoutOverrun& o : layout_overruns(markup.c_str())) {
        const auto at = static_cast<size_t>(o.at);
        if (o.kind == LayoutOverrun::TEXT_WRAPS && at > 0 && lines[at] != lines[at - 1]) continue;
        const char* what =
            o.kind == LayoutOverrun::BELOW_WINDOW
                ? "stands below the window's last row"
                : "runs past the end of its row (it goes on at the start of the next)";
        const std::string said =
            path + ": line " + std::to_string(lines[at]) + ": " +
            (o.kind == LayoutOverrun::TEXT_WRAPS ? "text " : "text or a field ") + what;
        if (strict) {
            error = said + " (refused: --strict)";
            return false;
        }
        std::fprintf(stderr, "wndc: warning: %s\n", said.c_str());
    }
    std::string body = markup.substr(markup[0] == '$' || markup[0] == '#' ? 1 : 0);
    if (body.size() >= 2 && body[0] == '<' && (body[1] == 'F' || body[1] == 'f')) {
        error = path + ": a window source describes the window itself, it cannot name a "
                       "window file";
        return false;
    }
    return true;
}

bool load_data(const std::string& path, std::vector<uint8_t>& data, std::string& error) {
    data.assign(DATA_BYTES, ' ');
    if (path.empty()) return true;
    std::string source, bytes;
    if (!read_file(path, source)) {
        error = "cannot read " + path;
        return false;
    }
    if (!source_to_markup(source, bytes, error)) {
        error = path + ": " + error;
        return false;
    }
    std::copy_n(bytes.begin(), std::min(bytes.size(), DATA_BYTES), data.begin());
    return true;
}

// Opens the markup on the installed back end. The window lives as long as
// the markup string it points into.
Window* open_source(const std::string& markup, const std::string& path, std::string& error) {
    std::memset(virtual_screen, 0, sizeof virtual_screen);
    Window* w = open_window(markup.c_str(), nullptr, 0, nullptr, nullptr);
    if (w == nullptr) error = path + ": the window cannot be opened";
    return w;
}

int compile(const std::string& source, const std::string& out) {
    std::string markup, error;
    if (!load_markup(source, markup, error)) return fail(error);
    headless::install();
    Window* w = open_source(markup, source, error);
    if (w == nullptr) return fail(error);
    if (!window_file::fits_screen(*w)) {
        free_window(w);
        return fail(source + ": the window (with its frame or shadow) does not fit the 80x25 "
                             "screen");
    }
    // The layout is in virtual_screen whatever the prefix said.
    std::vector<uint8_t> image(static_cast<size_t>(image_size(w)));
    capture_image(w, image.data());
    const std::vector<uint8_t> stored = window_file::store_window(*w, image.data());
    free_window(w);
    if (!write_file(out, stored)) return fail("cannot write " + out);
    return 0;
}

// A stored window is whole when its sizes agree with its length.
bool check_stored(const std::vector<uint8_t>& bytes, std::string& error) {
    if (bytes.size() < static_cast<size_t>(window_file::HEADER_BYTES)) {
        error = "shorter than a stored window";
        return false;
    }
    Window w;
    window_file::decode_record(bytes.data(), w);
    if (!window_file::fits_screen(w)) {
        error = "its window does not fit the screen";
        return false;
    }
    const size_t expected = static_cast<size_t>(window_file::HEADER_BYTES) +
                            window_file::FIELD_BYTES * w.field_count + image_size(&w);
    if (bytes.size() != expected) {
        error = "its length does not match its field count and size";
        return false;
    }
    return true;
}

std::string library_name(const std::string& path) {
    std::string name = path.substr(path.find_last_of("/\\") + 1);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

int library(const std::string& out, const std::vector<std::string>& files) {
    std::vector<window_file::LibraryMember> members;
    for (const std::string& file : files) {
        window_file::LibraryMember m;
        m.name = library_name(file);
        std::string bytes, error;
        if (!read_file(file, bytes)) return fail("cannot read " + file);
        m.stored.assign(bytes.begin(), bytes.end());
        if (!check_stored(m.stored, error)) return fail(file + ": " + error);
        for (const auto& other : members)
            if (other.name == m.name) return fail(file + ": a second window named " + m.name);
        members.push_back(std::move(m));
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!window_file::build_library(members, bytes, error)) return fail(error);
    if (!write_file(out, bytes)) return fail("cannot write " + out);
    return 0;
}

// The window over a desk pattern, with its shadow and field values.
Window* draw(const std::string& markup, const std::string& source,
             std::vector<uint8_t>& data, std::string& error) {
    load_screen_font();
    platform::set_background_intensity(true);
    for (int i = 0; i < SCREEN_ROWS * SCREEN_COLS; ++i) {
        virtual_screen[i * 2] = 0xB1;
        virtual_screen[i * 2 + 1] = 0x17;
    }
    std::memcpy(platform::video(), virtual_screen, SCREEN_BYTES);
    // The interior is laid out hidden, then shown with its image.
    const std::string hidden = "$" + markup.substr(markup[0] == '$' || markup[0] == '#' ? 1 : 0);
    static std::string kept;
    kept = hidden;
    Window* w = open_window(kept.c_str(), nullptr, 0, nullptr, nullptr);
    if (w == nullptr) {
        error = source + ": the window cannot be opened";
        return nullptr;
    }
    if (w->image == nullptr) {
        w->image = static_cast<uint8_t*>(platform::heap_alloc(image_size(w)));
        capture_image(w, w->image);
    }
    show_window(w);
    if (!show_field_values(w, data.data(), data.size())) {
        error = source + ": a field reaches past the " + std::to_string(data.size()) +
                "-byte data buffer the window is drawn with";
        free_window(w);
        return nullptr;
    }
    return w;
}

int picture(const std::string& out, const std::string& source, const std::string& data_file) {
    std::string markup, error;
    std::vector<uint8_t> data;
    if (!load_markup(source, markup, error) || !load_data(data_file, data, error))
        return fail(error);
    headless::install();
    Window* w = draw(markup, source, data, error);
    if (w == nullptr) return fail(error);
    platform::flush_video();
    const bool ok = headless::render_png(out);
    free_window(w);
    return ok ? 0 : fail("cannot write " + out);
}

int show(const std::string& source, const std::string& data_file) {
    std::string markup, error;
    std::vector<uint8_t> data;
    if (!load_markup(source, markup, error) || !load_data(data_file, data, error))
        return fail(error);
    if (!platform::terminal::install(&error)) return fail(error);
    Window* w = draw(markup, source, data, error);
    if (w == nullptr) {
        platform::console_write(2, "wndc: " + error + "\n");
        platform::exit_program(1);
    }
    set_cursor_shape(0, 0);
    read_key();
    free_window(w);
    platform::exit_program(0);
}

} // namespace

int main(int argc, char** argv) {
    platform::keep_standard_descriptors();
    if (const int v = answer_version(argc, argv, "wndc"); v >= 0) return v;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--strict") {
        strict = true;
        args.erase(args.begin());
    }
    if (args.empty()) return usage_error("nothing to do");
    if (args[0] == "--help" || args[0] == "-h") {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (args[0] == "--library") {
        if (args.size() < 2) return usage_error("--library needs the library file to write");
        return library(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
    }
    if (args[0] == "--png" || args[0] == "--show") {
        const bool png = args[0] == "--png";
        const size_t need = png ? 3 : 2;
        if (args.size() < need) return usage_error(args[0] + " needs its files");
        std::string data_file;
        if (args.size() == need + 2 && args[need] == "--data")
            data_file = args[need + 1];
        else if (args.size() != need)
            return usage_error("unexpected arguments after " + args[need - 1]);
        return png ? picture(args[1], args[2], data_file) : show(args[1], data_file);
    }
    if (args.size() == 3 && args[1] == "-o") return compile(args[0], args[2]);
    if (args.size() == 3 && args[0] == "-o") return compile(args[2], args[1]);
    return usage_error("expected SOURCE.wnd -o OUT.scr");
}
