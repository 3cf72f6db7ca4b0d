// Child programs, run and waited for with the terminal handed over; a
// program of the work directory run from its descriptor.
//
// A termination signal that reaches the station while a child runs is
// passed on to the child once (the handler does it at once, the wait below
// when the signal came before the child was known), so that the
// child can give the terminal back and end; one that does not end within
// CHILD_GRACE_MS is killed. The station then acts on the signal as soon as
// it has the terminal back.
#include "platform/core_state.h"
#include "platform/platform.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// How long a child that was passed a termination signal may take to end.
constexpr int CHILD_GRACE_MS = 2000;
// The longest sleep of the wait when the child cannot be watched through a
// pidfd (an older kernel).
constexpr int CHILD_POLL_MS = 50;

const int TERMINATION_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT};

int ms_since(Clock::time_point t) {
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// Waits for the child, passing a noted termination on; its wait status,
// or -1 when it could not be waited for. Post: the child is no longer the
// running child.
int wait_for(pid_t pid) {
    int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    sigset_t held, old;
    sigemptyset(&held);
    for (int sig : TERMINATION_SIGNALS) sigaddset(&held, sig);
    bool passed_on = false;
    Clock::time_point since{};
    int wstatus = -1;
    for (;;) {
        // Held from the checks to the sleep, so no signal slips in between;
        // ppoll lets them in while it sleeps.
        ::pthread_sigmask(SIG_BLOCK, &held, &old);
        pid_t r = ::waitpid(pid, &wstatus, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) {
            // Forgotten before the signals are let in again: its pid may
            // soon be another process's.
            core::set_running_child(0);
            ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
            if (r < 0) wstatus = -1;
            break;
        }
        int sig = pending_termination();
        if (sig != 0 && !passed_on) {
            // Sent once: a second one could run the child's own handler
            // again, as it cleans up after the first.
            if (!core::child_was_signalled()) ::kill(pid, sig);
            passed_on = true;
            since = Clock::now();
        }
        if (passed_on && ms_since(since) >= CHILD_GRACE_MS) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
            }
            core::set_running_child(0);
            ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
            break;
        }
        int wait_ms = pidfd >= 0 ? -1 : CHILD_POLL_MS;
        if (passed_on) {
            int left = CHILD_GRACE_MS - ms_since(since);
            wait_ms = wait_ms < 0 ? left : std::min(wait_ms, left);
        }
        struct pollfd pfd {
            pidfd, POLLIN, 0
        };
        struct timespec ts {
            wait_ms / 1000, (wait_ms % 1000) * 1000000L
        };
        ::ppoll(pidfd >= 0 ? &pfd : nullptr, pidfd >= 0 ? 1 : 0, wait_ms < 0 ? nullptr : &ts, &old);
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    if (pidfd >= 0) ::close(pidfd);
    return wstatus;
}

} // namespace

int run_child(const std::string& program, const std::vector<std::string>& args) {
    // A program of the work directory is run from the file itself, opened
    // there without following a link: whatever is done meanwhile to the
    // names, the file run is the one the station wrote.
    std::string work_name;
    const bool in_work = core::work_name(program, work_name);
    std::string path = in_work ? program : resolve_path(program);
    int program_fd = -1;
    if (in_work) {
        program_fd = file_open_at(core::work_dir_fd(), work_name, O_RDONLY | O_NOFOLLOW, 0);
        if (program_fd < 0) return -1;
    }
    std::vector<char*> argv;
    argv.push_back(path.data());
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The child reports a failed exec through this pipe, which closes
    // unread when the exec succeeds.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        if (program_fd >= 0) ::close(program_fd);
        return -1;
    }

    std::fflush(nullptr);
    core::backend().suspend();
    // Like system(): Ctrl-\ typed while the child has the terminal goes to
    // the child, not to the station waiting for it. (A Ctrl-C the terminal
    // turns into SIGINT is passed over by the station's own handler.)
    struct sigaction ignore {
    }, saved_quit{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGQUIT, &ignore, &saved_quit);
    // Termination signals wait until the child is known, so that the
    // handler can pass them on; the child gets them once it runs.
    sigset_t held, old;
    sigemptyset(&held);
    for (int sig : TERMINATION_SIGNALS) sigaddset(&held, sig);
    ::pthread_sigmask(SIG_BLOCK, &held, &old);
    pid_t pid = ::fork();
    if (pid == 0) {
        for (int sig : TERMINATION_SIGNALS) std::signal(sig, SIG_DFL);
        std::signal(SIGQUIT, SIG_DFL);
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
        ::close(report[0]);
        if (in_work) {
            // A descriptor without close-on-exec, so that a script's
            // interpreter can open it too (/dev/fd/N); a program of our
            // own keeps it, unused.
            const int fd = ::fcntl(program_fd, F_DUPFD, 3);
            if (fd >= 0 && ::fchdir(core::work_dir_fd()) == 0) ::fexecve(fd, argv.data(), environ);
        } else {
            ::execv(path.c_str(), argv.data());
        }
        int err = errno;
        (void)!::write(report[1], &err, sizeof err);
        ::_exit(127);
    }
    if (pid > 0) core::set_running_child(pid);
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::close(report[1]);
    int status = -1;
    if (pid > 0) {
        int err = 0;
        ssize_t n;
        do {
            n = ::read(report[0], &err, sizeof err);
        } while (n < 0 && errno == EINTR);
        int wstatus = wait_for(pid);
        if (n > 0 || wstatus == -1)
            status = -1;
        else if (WIFEXITED(wstatus))
            status = WEXITSTATUS(wstatus);
        else if (WIFSIGNALED(wstatus))
            status = 128 + WTERMSIG(wstatus);
    }
    ::close(report[0]);
    if (program_fd >= 0) ::close(program_fd);
    ::sigaction(SIGQUIT, &saved_quit, nullptr);
    core::backend().resume();
    check_termination();
    return status;
}

} // namespace platform
