// A program in a pseudo-terminal, read back through libvterm.
#include "tests/e2e/harness.h"

#include "charset/charset.h"

#include <vterm.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <grp.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

int elapsed_ms(Clock::time_point since) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// The PC's default palette as RGB, in attribute order.
constexpr uint32_t PC_COLOURS[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                     0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                     0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
// The same colours in ANSI order (black red green yellow blue magenta cyan
// white), for libvterm's indexed colours 0-15.
constexpr int ANSI_TO_PC[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int nearest_pc_colour(uint8_t r, uint8_t g, uint8_t b) {
    int best = 0, best_distance = 1 << 30;
    for (int i = 0; i < 16; i++) {
        int dr = r - static_cast<int>((PC_COLOURS[i] >> 16) & 0xFF);
        int dg = g - static_cast<int>((PC_COLOURS[i] >> 8) & 0xFF);
        int db = b - static_cast<int>(PC_COLOURS[i] & 0xFF);
        int d = dr * dr + dg * dg + db * db;
        if (d < best_distance) {
            best_distance = d;
            best = i;
        }
    }
    return best;
}


void discard_output(const char*, size_t, void*) {}

// The length of bytes up to the last UTF-8 sequence that is complete.
size_t complete_utf8_prefix(const std::string& bytes) {
    size_t n = bytes.size();
    for (size_t back = 1; back <= 4 && back <= n; ++back) {
        auto c = static_cast<unsigned char>(bytes[n - back]);
        if ((c & 0xC0) == 0x80) continue; // a continuation byte: look further back
        size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return need > back ? n - back : n;
    }
    return n;
}

} // namespace

struct SessionCallbacks {
    static int settermprop(VTermProp prop, VTermValue* value, void* user) {
        Session* s = static_cast<Session*>(user);
        if (prop == VTERM_PROP_ALTSCREEN) s->alt_screen_ = value->boolean;
        if (prop == VTERM_PROP_CURSORVISIBLE) s->cursor_visible_ = value->boolean;
        return 1;
    }
};

namespace {
const VTermScreenCallbacks SCREEN_CALLBACKS = {
    nullptr, nullptr, nullptr, &SessionCallbacks::settermprop, nullptr, nullptr, nullptr, nullptr,
};
} // namespace

Session::Session(const std::vector<std::string>& argv, const Options& options)
    : rows_(options.rows), cols_(options.cols), keys_(options.keys), answer_(options.answer_queries) {
    if (argv.empty()) throw std::invalid_argument("e2e::Session: no program");
    vt_ = vterm_new(rows_, cols_);
    if (!vt_) throw std::runtime_error("e2e::Session: libvterm could not be set up");
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, discard_output, nullptr);
    VTermState* state = vterm_obtain_state(vt_);
    for (int i = 0; i < 16; i++) {
        uint32_t rgb = PC_COLOURS[i < 8 ? ANSI_TO_PC[i] : 8 + ANSI_TO_PC[i - 8]];
        VTermColor c;
        vterm_color_rgb(&c, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
        vterm_state_set_palette_color(state, i, &c);
    }
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_set_callbacks(screen_, &SCREEN_CALLBACKS, this);
    vterm_screen_reset(screen_, 1);

    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(rows_);
    ws.ws_col = static_cast<unsigned short>(cols_);
    pid_ = ::forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0) {
        vterm_free(vt_);
        throw std::runtime_error(std::string("e2e::Session: forkpty: ") + std::strerror(errno));
    }
    if (pid_ == 0) {
        // The child: a clean signal state, the terminal's environment.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig = 1; sig < NSIG; sig++) std::signal(sig, SIG_DFL);
        for (const char* name :
             {"COLORTERM", "TMUX", "KITTY_WINDOW_ID", "TERM_PROGRAM", "STATION_ARCHIVE"})
            ::unsetenv(name);
        ::setenv("TERM", options.term.c_str(), 1);
        for (const auto& [name, value] : options.env) ::setenv(name.c_str(), value.c_str(), 1);
        if (options.gid >= 0 && (::setgroups(0, nullptr) != 0 || ::setgid(gid_t(options.gid)) != 0)) ::_exit(125);
        if (options.uid >= 0 && ::setuid(uid_t(options.uid)) != 0) ::_exit(125);
        if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
}

Session::~Session() {
    if (pid_ > 0 && !exited_) {
        // Asked to end first, so that it cleans up after itself (the
        // station removes its work directory); killed if it will not.
        ::kill(pid_, SIGTERM);
        Clock::time_point asked = Clock::now();
        while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (elapsed_ms(asked) >= 2000) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                break;
            }
            pump(10);
        }
    }
    if (master_ >= 0) ::close(master_);
    if (vt_) vterm_free(vt_);
}

void Session::send(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t w = ::write(master_, bytes.data(), bytes.size());
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return; // the program has gone
        bytes.remove_prefix(static_cast<size_t>(w));
    }
}

bool Session::pump(int wait_ms) {
    if (output_ended_) return false;
    struct pollfd pfd {master_, POLLIN, 0};
    int r = ::poll(&pfd, 1, wait_ms);
    if (r <= 0) return false;
    char buf[4096];
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) {
        if (n < 0 && errno == EINTR) return true;
        output_ended_ = true; // EIO: the program and its terminal are gone
        return false;
    }
    output_.append(buf, static_cast<size_t>(n));
    // libvterm takes a UTF-8 sequence cut between two writes as two bad
    // characters, and a read may cut one: hold back an unfinished tail.
    utf8_tail_.append(buf, static_cast<size_t>(n));
    size_t whole = complete_utf8_prefix(utf8_tail_);
    vterm_input_write(vt_, utf8_tail_.data(), whole);
    utf8_tail_.erase(0, whole);
    if (answer_) answer_queries();
    return true;
}

void Session::answer_queries() {
    // A query may be cut between reads: look again at the last few bytes.
    size_t from = answered_up_to_ > 8 ? answered_up_to_ - 8 : 0;
    for (;;) {
        size_t kitty = output_.find("\033[?u", from);
        size_t attributes = output_.find("\033[c", from);
        size_t at = std::min(kitty, attributes);
        if (at == std::string::npos) break;
        size_t end = at + (at == kitty ? 4 : 3);
        if (end > answered_up_to_) send(at == kitty ? "\033[?0u" : "\033[?62;22c");
        from = end;
        answered_up_to_ = std::max(answered_up_to_, end);
    }
    answered_up_to_ = std::max(answered_up_to_, output_.size());
}

bool Session::settle(int quiet_ms, int timeout_ms) {
    Clock::time_point start = Clock::now();
    Clock::time_point last = start;
    for (;;) {
        if (pump(10)) {
            last = Clock::now();
        } else if (output_ended_ || elapsed_ms(last) >= quiet_ms) {
            return true;
        }
        if (elapsed_ms(start) >= timeout_ms) return false;
    }
}

bool Session::wait_for_text(std::string_view text, int timeout_ms) {
    Clock::time_point start = Clock::now();
    for (;;) {
        for (int r = 0; r < rows_; r++)
            if (row_text(r).find(text) != std::string::npos) return true;
        if (elapsed_ms(start) >= timeout_ms) return false;
        if (!pump(20) && output_ended_) return false;
    }
}

std::string Session::row_text(int row) const {
    std::string out;
    for (int col = 0; col < cols_; col++) {
        VTermScreenCell cell;
        VTermPos pos{row, col};
        if (!vterm_screen_get_cell(screen_, pos, &cell) || cell.chars[0] == 0) {
            out += ' ';
            continue;
        }
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; i++) charset::append_utf8(out, cell.chars[i]);
    }
    return out;
}

std::string Session::screen_dump() const {
    std::string out;
    for (int r = 0; r < rows_; r++) out += row_text(r) + "\n";
    return out;
}

std::vector<int> Session::row_codes(int row) const {
    std::vector<int> codes;
    for (int col = 0; col < cols_; col++) {
        VTermScreenCell cell;
        VTermPos pos{row, col};
        uint32_t ch = vterm_screen_get_cell(screen_, pos, &cell) && cell.chars[0] ? cell.chars[0] : U' ';
        codes.push_back(charset::from_unicode(static_cast<char32_t>(ch)));
    }
    return codes;
}

uint8_t Session::attribute(int row, int col) const {
    VTermScreenCell cell;
    VTermPos pos{row, col};
    if (!vterm_screen_get_cell(screen_, pos, &cell)) return 0x07;
    auto colour = [this](VTermColor c, bool background) {
        if (background ? VTERM_COLOR_IS_DEFAULT_BG(&c) : VTERM_COLOR_IS_DEFAULT_FG(&c)) return background ? 0 : 7;
        vterm_screen_convert_color_to_rgb(screen_, &c);
        return nearest_pc_colour(c.rgb.red, c.rgb.green, c.rgb.blue);
    };
    int fg = colour(cell.fg, false), bg = colour(cell.bg, true);
    if (cell.attrs.reverse) std::swap(fg, bg);
    return static_cast<uint8_t>(bg << 4 | fg);
}

int Session::cursor_row() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row;
}

int Session::cursor_col() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col;
}

void Session::resize(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    vterm_set_size(vt_, rows, cols);
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ::ioctl(master_, TIOCSWINSZ, &ws);
}

void Session::signal(int sig) {
    if (pid_ > 0 && !exited_) ::kill(pid_, sig);
}

std::optional<int> Session::wait_exit(int timeout_ms) {
    Clock::time_point start = Clock::now();
    while (!exited_) {
        pump(10);
        pid_t r = ::waitpid(pid_, &status_, WNOHANG);
        if (r == pid_) exited_ = true;
        else if (elapsed_ms(start) >= timeout_ms) return std::nullopt;
    }
    // What it wrote last (the restore sequences) is still in the terminal.
    while (pump(20)) {
    }
    return status_;
}

} // namespace e2e
