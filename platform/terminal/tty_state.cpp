// Terminal modes, their restore string and the signal handlers that use it.
#include "platform/terminal/tty_state.h"

#include "platform/platform.h"

#include <cerrno>
#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace platform::terminal::tty {
namespace {

// Plain storage for the whole process; the handlers read it.
int g_in = -1, g_out = -1;
struct termios g_saved, g_raw;
volatile std::sig_atomic_t g_have_saved = 0; // g_saved holds the modes found
volatile std::sig_atomic_t g_taken = 0;
volatile std::sig_atomic_t g_handed_over = 0;
volatile std::sig_atomic_t g_in_stop = 0;
volatile std::sig_atomic_t g_resized = 0;
volatile std::sig_atomic_t g_redraw = 0;
volatile std::sig_atomic_t g_handlers_installed = 0;

constexpr size_t MODE_MAX = 512;
char g_enter[MODE_MAX];
size_t g_enter_len = 0;
char g_leave[MODE_MAX];
size_t g_leave_len = 0;

constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int N_CRASH = sizeof CRASH_SIGNALS / sizeof CRASH_SIGNALS[0];
struct sigaction g_old_crash[N_CRASH];
struct sigaction g_old_winch, g_old_tstp, g_old_cont;
struct sigaction g_our_tstp;

void raw_write(const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(g_out, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        p += w;
        n -= static_cast<size_t>(w);
    }
}

void enter_modes() {
    ::tcsetattr(g_in, TCSANOW, &g_raw);
    raw_write(g_enter, g_enter_len);
}

void on_winch(int) { g_resized = 1; }

// Ctrl-Z: give the terminal back, stop, and take it again on SIGCONT.
void on_tstp(int) {
    int saved_errno = errno;
    bool ours = g_taken && !g_handed_over;
    if (ours) give_back();
    g_in_stop = 1;
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigemptyset(&dfl.sa_mask);
    ::sigaction(SIGTSTP, &dfl, nullptr);
    sigset_t tstp;
    ::sigemptyset(&tstp);
    ::sigaddset(&tstp, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    ::raise(SIGTSTP); // stopped here until SIGCONT
    ::sigprocmask(SIG_BLOCK, &tstp, nullptr);
    ::sigaction(SIGTSTP, &g_our_tstp, nullptr);
    if (ours) {
        g_taken = 1;
        enter_modes();
    }
    g_in_stop = 0;
    g_redraw = 1;
    errno = saved_errno;
}

// A stop from elsewhere (SIGSTOP) leaves the shell's modes on the terminal.
void on_cont(int) {
    int saved_errno = errno;
    if (g_taken && !g_handed_over && !g_in_stop) enter_modes();
    g_redraw = 1;
    errno = saved_errno;
}

void on_crash(int sig, siginfo_t* info, void*) {
    give_back();
    platform::remove_work_dir();
    for (int i = 0; i < N_CRASH; i++)
        if (CRASH_SIGNALS[i] == sig) ::sigaction(sig, &g_old_crash[i], nullptr);
    // A fault happens again on return and reaches the previous handler as
    // itself; a sent or raised signal is sent again.
    if (info == nullptr || info->si_code <= 0 || sig == SIGABRT) ::raise(sig);
}

void copy_mode(char* dst, size_t& len, const std::string& src) {
    len = src.size() < MODE_MAX ? src.size() : MODE_MAX;
    std::memcpy(dst, src.data(), len);
}

} // namespace

void set_descriptors(int in, int out) {
    g_in = in;
    g_out = out;
}
int input_fd() { return g_in; }
int output_fd() { return g_out; }

void set_mode_strings(const std::string& enter, const std::string& leave) {
    copy_mode(g_enter, g_enter_len, enter);
    copy_mode(g_leave, g_leave_len, leave);
}

bool take() {
    if (::tcgetattr(g_in, &g_saved) != 0) return false;
    g_have_saved = 1;
    g_raw = g_saved;
    g_raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    g_raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    g_raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    g_raw.c_lflag |= ISIG;
    g_raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    g_raw.c_cflag |= CS8;
    g_raw.c_cc[VMIN] = 1;
    g_raw.c_cc[VTIME] = 0;
    // Ctrl-C and Ctrl-\ are keys like any other; ISIG stays for Ctrl-Z.
    g_raw.c_cc[VINTR] = _POSIX_VDISABLE;
    g_raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    if (::tcsetattr(g_in, TCSANOW, &g_raw) != 0) return false;
    g_taken = 1;
    return true;
}

void retake() {
    g_taken = 1;
    enter_modes();
}

void give_back() {
    if (!g_taken) return;
    g_taken = 0;
    raw_write(g_leave, g_leave_len);
    ::tcsetattr(g_in, TCSANOW, &g_saved);
}

void give_back_always() {
    if (!g_have_saved) return;
    g_taken = 0;
    raw_write(g_leave, g_leave_len);
    ::tcsetattr(g_in, TCSANOW, &g_saved);
}

void set_handed_over(bool handed_over) { g_handed_over = handed_over ? 1 : 0; }

void install_handlers() {
    if (g_handlers_installed) return;
    struct sigaction sa {};
    ::sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_winch; // no SA_RESTART: a key wait wakes up
    ::sigaction(SIGWINCH, &sa, &g_old_winch);
    sa.sa_handler = on_cont;
    ::sigaction(SIGCONT, &sa, &g_old_cont);
    sa.sa_handler = on_tstp;
    ::sigaddset(&sa.sa_mask, SIGWINCH);
    g_our_tstp = sa;
    ::sigaction(SIGTSTP, &sa, &g_old_tstp);

    struct sigaction crash {};
    ::sigemptyset(&crash.sa_mask);
    crash.sa_sigaction = on_crash;
    crash.sa_flags = SA_SIGINFO;
    for (int i = 0; i < N_CRASH; i++) ::sigaction(CRASH_SIGNALS[i], &crash, &g_old_crash[i]);
    g_handlers_installed = 1;
}

void remove_handlers() {
    if (!g_handlers_installed) return;
    ::sigaction(SIGWINCH, &g_old_winch, nullptr);
    ::sigaction(SIGCONT, &g_old_cont, nullptr);
    ::sigaction(SIGTSTP, &g_old_tstp, nullptr);
    for (int i = 0; i < N_CRASH; i++) ::sigaction(CRASH_SIGNALS[i], &g_old_crash[i], nullptr);
    g_handlers_installed = 0;
}

bool take_resized() {
    if (!g_resized) return false;
    g_resized = 0;
    return true;
}

bool take_redraw() {
    if (!g_redraw) return false;
    g_redraw = 0;
    return true;
}

bool write_all(const char* text, size_t n) {
    sigset_t hold, old;
    ::sigemptyset(&hold);
    ::sigaddset(&hold, SIGTSTP);
    ::sigaddset(&hold, SIGWINCH);
    ::sigaddset(&hold, SIGCONT);
    ::pthread_sigmask(SIG_BLOCK, &hold, &old);
    bool ok = true;
    while (n > 0) {
        ssize_t w = ::write(g_out, text, n);
        if (w < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (w <= 0) {
            ok = false;
            break;
        }
        text += w;
        n -= static_cast<size_t>(w);
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return ok;
}

} // namespace platform::terminal::tty
