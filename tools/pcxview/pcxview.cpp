// pcxview: the start-up picture viewer, embedded in the station's program
// file as VELRDSP.EXE. Shows one PCX picture on the 80x25 text screen in
// half blocks and waits for a key or a short while.
//
// An embedded file holds at most 64000 bytes, and the station's terminal
// back end alone makes a program about that size; so the viewer draws the
// cells itself: raw mode on the alternate screen, the 16 ANSI colours, and
// everything given back as it was found on every way out.
#include "tools/pcxview/pcx.h"
#include "platform/standard_descriptors.h"

#include "station_version.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {
const char* const USAGE =
    "usage: pcxview [--wait MS] PICTURE.PCX\n"
    "\n"
    "Shows an 8-bit or 4-bit PCX picture on the text screen, scaled to fit\n"
    "80x50 half-cell pixels in the 16 text colours, until a key is pressed or\n"
    "MS milliseconds have passed (default 1500; the environment variable\n"
    "PCXVIEW_WAIT_MS sets the default).\n";

// Pictures larger than this are not read at all.
constexpr long MAX_FILE = 16L << 20;

// The terminal while the picture is up (read and written through tty_in
// and tty_out); main owns it.
int tty_in = -1, tty_out = -1;
bool tty_opened = false; // /dev/tty, not the standard streams
termios saved_mode;
volatile std::sig_atomic_t stop_signal = 0;
// The signals that end the viewer early, the terminal given back first: the
// station passes its own on while a picture shows.
constexpr int STOP_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT};

void on_signal(int sig) { stop_signal = sig; }

void put(const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = ::write(tty_out, s.data() + done, s.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += size_t(n);
    }
}

int parse_ms(const char* text, int fallback) {
    if (text == nullptr || *text == 0) return fallback;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (*end != 0 || v < 0 || v > 60000) return -1;
    return int(v);
}

bool read_file(const char* path, std::vector<uint8_t>& out, std::string& why) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        why = std::strerror(errno);
        return false;
    }
    out.clear();
    uint8_t chunk[16384];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        if (out.size() + n > size_t(MAX_FILE)) {
            std::fclose(f);
            why = "larger than 16 MiB";
            return false;
        }
        out.insert(out.end(), chunk, chunk + n);
    }
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) why = "cannot be read";
    return ok;
}

// Text colour (blue is 1) to ANSI colour (red is 1).
int ansi_of(int c) { return (c & 0x0A) | (c & 1) << 2 | (c & 4) >> 2; }

std::string sgr(int attribute) {
    int fg = ansi_of(attribute & 0x0F), bg = ansi_of(attribute >> 4 & 0x0F);
    return "\x1b[" + std::to_string(fg < 8 ? 30 + fg : 82 + fg) + ";" + std::to_string(bg < 8 ? 40 + bg : 92 + bg) +
           "m";
}

// The cells as terminal output; character 0xDF is the upper half block.
std::string draw(const std::vector<uint8_t>& cells) {
    std::string out = "\x1b[H\x1b[2J";
    for (int row = 0; row < 25; ++row) {
        out += "\x1b[" + std::to_string(row + 1) + ";1H";
        int last = -1;
        for (int col = 0; col < 80; ++col) {
            int attribute = cells[(row * 80 + col) * 2 + 1];
            if (attribute != last) out += sgr(attribute);
            last = attribute;
            out += cells[(row * 80 + col) * 2] == 0xDF ? "\u2580" : " ";
        }
        out += "\x1b[0m";
    }
    return out;
}

// The controlling terminal, or, in a session without one (su -c runs its
// command so), the terminal on standard input and output, as the station
// itself does.
bool take_terminal(std::string& why) {
    why = "no terminal to show the picture on";
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    tty_opened = fd >= 0;
    if (tty_opened) {
        tty_in = tty_out = fd;
    } else if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) {
        tty_in = STDIN_FILENO;
        tty_out = STDOUT_FILENO;
    } else {
        return false;
    }
    if (::tcgetattr(tty_in, &saved_mode) != 0) {
        if (tty_opened) ::close(fd);
        return false;
    }
    termios raw = saved_mode;
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~tcflag_t(IXON | ICRNL);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(tty_in, TCSAFLUSH, &raw);
    put("\x1b[?1049h\x1b[?25l");
    return true;
}

void give_terminal_back() {
    put("\x1b[0m\x1b[2J\x1b[?25h\x1b[?1049l");
    ::tcsetattr(tty_in, TCSAFLUSH, &saved_mode);
    if (tty_opened) ::close(tty_in);
}

// A key (the whole of what it sent), the time running out, or a
// termination signal, whichever comes first. The signals are held from the
// check to the wait, which lets them in, so that one arriving just before
// the wait still ends it at once.
void wait_for_key(int wait_ms) {
    sigset_t held, old;
    sigemptyset(&held);
    for (int sig : STOP_SIGNALS) sigaddset(&held, sig);
    sigprocmask(SIG_BLOCK, &held, &old);
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += wait_ms / 1000;
    until.tv_nsec += long(wait_ms % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    for (;;) {
        if (stop_signal != 0) break;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        long left_ms =
            (until.tv_sec - now.tv_sec) * 1000L + (until.tv_nsec - now.tv_nsec) / 1000000L;
        if (left_ms <= 0) break;
        timespec left{left_ms / 1000, (left_ms % 1000) * 1000000L};
        pollfd p{tty_in, POLLIN, 0};
        int r = ::ppoll(&p, 1, &left, &old);
        if (r > 0) {
            char drain[64];
            (void)!::read(tty_in, drain, sizeof drain);
            break;
        }
        if (r == 0 || errno != EINTR) break;
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
}
} // namespace

int main(int argc, char** argv) {
    platform::keep_standard_descriptors();
    if (const int v = answer_version(argc, argv, "pcxview"); v >= 0) return v;
    int wait_ms = parse_ms(std::getenv("PCXVIEW_WAIT_MS"), 1500);
    if (wait_ms < 0) wait_ms = 1500;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (std::strcmp(argv[i], "--wait") == 0 && i + 1 < argc) {
            wait_ms = parse_ms(argv[++i], -1);
            if (wait_ms < 0) {
                std::fprintf(stderr, "pcxview: --wait takes 0 to 60000 milliseconds\n");
                return 2;
            }
        } else if (file == nullptr && argv[i][0] != '-') {
            file = argv[i];
        } else {
            std::fputs(USAGE, stderr);
            return 2;
        }
    }
    if (file == nullptr) {
        std::fputs(USAGE, stderr);
        return 2;
    }

    std::vector<uint8_t> bytes;
    std::string why;
    if (!read_file(file, bytes, why)) {
        std::fprintf(stderr, "pcxview: %s: %s\n", file, why.c_str());
        return 1;
    }
    pcx::Image image;
    if (!pcx::decode(bytes, image, &why)) {
        std::fprintf(stderr, "pcxview: %s: %s\n", file, why.c_str());
        return 1;
    }

    struct sigaction on {};
    on.sa_handler = on_signal;
    sigemptyset(&on.sa_mask);
    for (int sig : STOP_SIGNALS) ::sigaction(sig, &on, nullptr);
    if (!take_terminal(why)) {
        std::fprintf(stderr, "pcxview: %s\n", why.c_str());
        return 1;
    }
    put(draw(pcx::render_cells(image)));
    if (stop_signal == 0) wait_for_key(wait_ms);
    give_terminal_back();
    return stop_signal ? 128 + stop_signal : 0;
}
