// The terminal back end: shows the frame through the output diff and reads
// keys through the key decoder.
#include "platform/terminal/terminal.h"

#include "platform/backend.h"
#include "platform/terminal/key_table.h"
#include "platform/terminal/screen_writer.h"
#include "platform/terminal/tty_state.h"

extern "C" {
#include <unibilium.h> // its header declares no C linkage of its own
}

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform::terminal {
namespace {

using Clock = std::chrono::steady_clock;

// How long open waits for the answers to the kitty and device queries.
constexpr int QUERY_WAIT_MS = 250;
// show() writes at once when nothing was written for this long, so that
// work without key waits (a progress bar) is still seen.
constexpr int SHOW_AT_ONCE_AFTER_MS = 100;
// Work that looks for Esc as it goes (a scan, an export) does so no more
// often than this: the operator cannot tell, the work can.
constexpr int KEY_POLL_INTERVAL_MS = 20;

// The alternate screen, no autowrap, explicit bidi, modifyOtherKeys, Alt
// as ESC, and pastes bracketed (read as text, not keys).
const std::string ENTER_MODES =
    "\x1b[?1049h\x1b[?7l\x1b[8l\x1b[?2501l\x1b[>4;1m\x1b[?1036h\x1b[?2004h";
const std::string KITTY_ON = "\x1b[>1u";
const std::string QUERIES = "\x1b[?u\x1b[c";
const std::string LEAVE_MODES =
    "\x1b[0m\x1b[?2004l\x1b[<u\x1b[>4;0m\x1b[?1036l\x1b[8h\x1b[?7h\x1b[0 q\x1b[?25h\x1b[?1049l";
// tmux passes bidi modes on to the outer terminal only inside its
// passthrough.
const std::string TMUX_BIDI_EXPLICIT = "\x1bPtmux;\x1b\x1b[8l\x1b\\";
const std::string TMUX_BIDI_IMPLICIT = "\x1bPtmux;\x1b\x1b[8h\x1b\\";

struct TerminfoFacts {
    int colours = 8;
    bool rgb = false;
    uint8_t kbs = 0x7F;
};

TerminfoFacts read_terminfo(const char* term) {
    TerminfoFacts facts;
    unibi_term* ut = term && *term ? unibi_from_term(term) : nullptr;
    if (!ut) return facts;
    facts.colours = unibi_get_num(ut, unibi_max_colors);
    for (size_t i = 0; i < unibi_count_ext_bool(ut); i++) {
        const char* name = unibi_get_ext_bool_name(ut, i);
        if (name && (std::strcmp(name, "RGB") == 0 || std::strcmp(name, "Tc") == 0) && unibi_get_ext_bool(ut, i))
            facts.rgb = true;
    }
    const char* kbs = unibi_get_str(ut, unibi_key_backspace);
    if (kbs && kbs != reinterpret_cast<const char*>(-1) && kbs[0] == 0x08 && kbs[1] == 0) facts.kbs = 0x08;
    unibi_destroy(ut);
    return facts;
}

// Whether TERM names a terminal that can place the cursor: not "dumb", and
// not one whose terminfo entry has no cursor addressing (cup). A terminal
// terminfo does not know is taken as one that speaks ECMA-48, as the
// terminals the station meets do. False with the reason.
bool can_address_cursor(const char* term, std::string& why) {
    const std::string name = term ? term : "";
    const std::string needed = "; the station needs one that can place the cursor (xterm, GNOME "
                               "Terminal, Konsole, kitty, tmux, screen, the Linux console)";
    if (name.empty()) {
        why = "TERM is not set, so the kind of terminal is not known" + needed;
        return false;
    }
    if (name == "dumb") {
        why = "TERM=dumb is a terminal that cannot place the cursor" + needed;
        return false;
    }
    unibi_term* ut = unibi_from_term(name.c_str());
    if (ut == nullptr) return true;
    const char* cup = unibi_get_str(ut, unibi_cursor_address);
    const bool has = cup != nullptr && cup != reinterpret_cast<const char*>(-1) && *cup != 0;
    unibi_destroy(ut);
    if (!has)
        why = "the terminfo entry of TERM=" + name + " has no cursor addressing (cup)" + needed;
    return has;
}

// The decoder's clock: milliseconds of the steady clock.
int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
        .count();
}

int elapsed_ms(Clock::time_point since) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Removes the replies to the kitty query (CSI ? flags u) and the device
// attributes query (CSI ? ... c) from bytes; says which came.
void strip_replies(std::string& bytes, bool& kitty, bool& attributes) {
    size_t i = 0;
    while ((i = bytes.find("\x1b[?", i)) != std::string::npos) {
        size_t j = i + 3;
        while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) j++;
        if (j < bytes.size() && (bytes[j] == 'u' || bytes[j] == 'c')) {
            (bytes[j] == 'u' ? kitty : attributes) = true;
            bytes.erase(i, j + 1 - i);
        } else {
            i++;
        }
    }
}

class TerminalBackend final : public Backend {
public:
    void open() override;
    void close() override;
    void restore_now() override { tty::give_back_always(); }
    void show(const Frame& frame) override;
    bool next_key(KeyStroke& key, int timeout_ms) override;
    bool input_closed() override { return input_closed_; }
    void suspend() override;
    void resume() override;
    void bell() override;
    // A look costs a system call (and a flush of what changed).
    int key_poll_interval_ms() const override { return KEY_POLL_INTERVAL_MS; }

    TerminalInfo info;

private:
    void ask_kitty_protocol(std::string& early_input);
    TermSize query_size() const;
    void flush();
    void handle_signals();
    bool deliver(KeyStroke& key);
    // Reads what is there; false when the input has ended.
    bool read_input();

    bool open_ = false;
    bool input_closed_ = false;
    std::unique_ptr<KeyDecoder> decoder_;
    std::unique_ptr<ScreenWriter> writer_;
    TermSize size_{ROWS, COLS};
    // The last frame shown, copied: the core may change its arrays at once.
    uint8_t cells_[VIDEO_BYTES]{};
    uint8_t palette_[16]{};
    Frame frame_{};
    bool have_frame_ = false;
    bool dirty_ = false;
    Clock::time_point last_write_{};
};

TermSize TerminalBackend::query_size() const {
    struct winsize ws {};
    if (::ioctl(tty::output_fd(), TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return {ROWS, COLS};
    return {ws.ws_row, ws.ws_col};
}

void TerminalBackend::ask_kitty_protocol(std::string& early_input) {
    tty::write_all(QUERIES.data(), QUERIES.size());
    bool kitty = false, attributes = false;
    Clock::time_point start = Clock::now();
    std::string bytes;
    while (!attributes) {
        int left = QUERY_WAIT_MS - elapsed_ms(start);
        if (left <= 0) break;
        struct pollfd pfd {tty::input_fd(), POLLIN, 0};
        int r = ::poll(&pfd, 1, left);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        char buf[256];
        ssize_t n = ::read(tty::input_fd(), buf, sizeof buf);
        if (n <= 0) break;
        bytes.append(buf, static_cast<size_t>(n));
        bool k = false;
        std::string scan = bytes;
        strip_replies(scan, k, attributes);
        kitty = kitty || k;
    }
    strip_replies(bytes, kitty, attributes);
    early_input = bytes;
    info.kitty_keys = kitty;
}

void TerminalBackend::open() {
    if (open_) return;
    const char* term = std::getenv("TERM");
    info.term = term ? term : "";
    info.family = family_of_term(info.term);
    TerminfoFacts facts = read_terminfo(term);
    info.colours = colour_mode_for(std::getenv("COLORTERM"), facts.colours, facts.rgb);
    info.kbs = facts.kbs;
    const char* tmux = std::getenv("TMUX");
    info.inside_tmux = tmux && *tmux;

    if (!tty::take()) throw std::runtime_error("the terminal cannot be put in raw mode");
    std::string enter = ENTER_MODES;
    std::string leave = LEAVE_MODES;
    if (info.inside_tmux) {
        enter += TMUX_BIDI_EXPLICIT;
        leave.insert(0, TMUX_BIDI_IMPLICIT);
    }
    // The first open writes the modes, then asks; only the later entries
    // (after a child or a stop) switch the kitty protocol on with the rest.
    tty::set_mode_strings(enter + "\x1b[?25l", leave);
    tty::write_all(enter.data(), enter.size());
    std::string early_input;
    ask_kitty_protocol(early_input);
    if (info.kitty_keys) {
        enter += KITTY_ON;
        tty::write_all(KITTY_ON.data(), KITTY_ON.size());
    }
    tty::set_mode_strings(enter + "\x1b[?25l", leave);
    tty::install_handlers();

    decoder_ = std::make_unique<KeyDecoder>(info.family, info.term.c_str(), info.kbs);
    writer_ = std::make_unique<ScreenWriter>(info.colours);
    size_ = query_size();
    open_ = true;
    input_closed_ = false;
    tty::take_resized();
    tty::take_redraw();
    if (!early_input.empty()) decoder_->feed_at(early_input, now_ms());
    if (have_frame_) {
        dirty_ = true;
        flush();
    }
}

void TerminalBackend::close() {
    if (!open_) return;
    open_ = false;
    tty::remove_handlers();
    tty::give_back();
}

void TerminalBackend::suspend() {
    if (!open_) return;
    flush();
    tty::set_handed_over(true);
    tty::give_back();
}

void TerminalBackend::resume() {
    if (!open_) return;
    tty::retake();
    tty::set_handed_over(false);
    size_ = query_size();
    writer_->invalidate();
    dirty_ = true;
    flush();
}

void TerminalBackend::show(const Frame& frame) {
    // The same frame again changes nothing on the terminal.
    if (have_frame_ && std::memcmp(cells_, frame.cells, sizeof cells_) == 0 &&
        std::memcmp(palette_, frame.palette, sizeof palette_) == 0 &&
        frame_.cursor_row == frame.cursor_row && frame_.cursor_col == frame.cursor_col &&
        frame_.cursor_start == frame.cursor_start && frame_.cursor_end == frame.cursor_end &&
        frame_.bright_backgrounds == frame.bright_backgrounds &&
        frame_.border_colour == frame.border_colour) {
        if (dirty_ && elapsed_ms(last_write_) >= SHOW_AT_ONCE_AFTER_MS) flush();
        return;
    }
    std::memcpy(cells_, frame.cells, sizeof cells_);
    std::memcpy(palette_, frame.palette, sizeof palette_);
    frame_ = frame;
    frame_.cells = cells_;
    frame_.palette = palette_;
    frame_.font = nullptr;
    have_frame_ = true;
    dirty_ = true;
    if (elapsed_ms(last_write_) >= SHOW_AT_ONCE_AFTER_MS) flush();
}

void TerminalBackend::flush() {
    if (!open_ || !dirty_ || !have_frame_) return;
    std::string out;
    writer_->render(frame_, size_, out);
    dirty_ = false;
    if (!out.empty()) {
        tty::write_all(out.data(), out.size());
        last_write_ = Clock::now();
    }
}

void TerminalBackend::bell() {
    if (open_) tty::write_all("\a", 1);
}

void TerminalBackend::handle_signals() {
    bool resized = tty::take_resized();
    bool redraw = tty::take_redraw();
    if (!resized && !redraw) return;
    size_ = query_size();
    writer_->invalidate();
    dirty_ = true;
    flush();
}

bool TerminalBackend::read_input() {
    char buf[512];
    ssize_t n = ::read(tty::input_fd(), buf, sizeof buf);
    if (n > 0) {
        decoder_->feed_at(std::string_view(buf, static_cast<size_t>(n)), now_ms());
        return true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    input_closed_ = true;
    decoder_->finish();
    return false;
}

// Hands over the next decoded key. Ctrl-C is a key (3) like any other;
// Ctrl-Z reported as a key (the kitty protocol does that) suspends, as the
// terminal driver makes it do elsewhere. While the terminal is too small
// the operator sees only the notice, so keys are dropped unseen rather
// than acted on.
bool TerminalBackend::deliver(KeyStroke& key) {
    uint16_t code;
    while (decoder_->next(code)) {
        if (code == 26) {
            std::raise(SIGTSTP);
            continue;
        }
        if (size_.rows < ROWS || size_.cols < COLS) continue;
        key = keystroke_for_code(code);
        return true;
    }
    return false;
}

bool TerminalBackend::next_key(KeyStroke& key, int timeout_ms) {
    if (!open_) return false;
    Clock::time_point start = Clock::now();
    sigset_t wake, old;
    sigemptyset(&wake);
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGWINCH, SIGCONT, SIGTSTP}) sigaddset(&wake, sig);
    for (;;) {
        // A resize is taken in first: keys typed after the terminal shrank
        // must meet the size they were typed at.
        handle_signals();
        if (deliver(key)) return true;
        if (input_closed_) return false;
        // Held off from here to the wait, so that no signal slips in
        // between the check and the sleep.
        pthread_sigmask(SIG_BLOCK, &wake, &old);
        if (platform::pending_termination() != 0) {
            pthread_sigmask(SIG_SETMASK, &old, nullptr);
            return false;
        }
        handle_signals();
        flush();
        int wait = timeout_ms < 0 ? -1 : std::max(0, timeout_ms - elapsed_ms(start));
        // Held bytes wait for the rest of their key as long as the
        // decoder says, and no longer.
        const int64_t deadline = decoder_->deadline();
        if (deadline >= 0) {
            int rest = static_cast<int>(std::max<int64_t>(0, deadline - now_ms()));
            wait = wait < 0 ? rest : std::min(wait, rest);
        }
        struct pollfd pfd {tty::input_fd(), POLLIN, 0};
        struct timespec ts {wait / 1000, (wait % 1000) * 1000000L};
        int r = ::ppoll(&pfd, 1, wait < 0 ? nullptr : &ts, &old);
        int saved_errno = errno;
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        if (r < 0) {
            if (saved_errno == EINTR) continue; // the loop looks at what the signal meant
            input_closed_ = true;
            return false;
        }
        if (r > 0) {
            if (pfd.revents & (POLLIN | POLLHUP | POLLERR)) read_input();
            continue;
        }
        if (decoder_->expire(now_ms())) continue;
        if (timeout_ms >= 0 && elapsed_ms(start) >= timeout_ms) return deliver(key);
    }
}

// The back end of the process; never destroyed, since the exit path may
// close it while static objects are being destroyed.
TerminalBackend* g_backend = nullptr;

bool open_terminal(int& in, int& out) {
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        if (::isatty(fd)) {
            in = out = fd;
            return true;
        }
        ::close(fd);
    }
    if (::isatty(0) && ::isatty(1)) {
        in = 0;
        out = 1;
        return true;
    }
    return false;
}

} // namespace

bool install(std::string* error) {
    if (!g_backend) {
        std::string why;
        if (!can_address_cursor(std::getenv("TERM"), why)) {
            if (error) *error = why;
            return false;
        }
        int in = -1, out = -1;
        if (!open_terminal(in, out)) {
            if (error) *error = "there is no terminal to show the screen on (not started from a terminal?)";
            return false;
        }
        tty::set_descriptors(in, out);
        g_backend = new TerminalBackend;
    }
    try {
        install_backend(g_backend);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
    return true;
}

TerminalInfo terminal_info() { return g_backend ? g_backend->info : TerminalInfo{}; }

} // namespace platform::terminal
