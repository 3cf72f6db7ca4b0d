// Child programs, run and waited for with the terminal handed over.
#include "platform/core_state.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace platform {

int run_child(const std::string& program, const std::vector<std::string>& args) {
    std::string path = resolve_path(program);
    std::vector<char*> argv;
    argv.push_back(path.data());
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The child reports a failed exec through this pipe, which closes
    // unread when the exec succeeds.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return -1;

    std::fflush(nullptr);
    core::backend().suspend();
    // Like system(): an interrupt typed while the child has the terminal
    // goes to the child, not to the station waiting for it.
    struct sigaction ignore {}, saved_int {}, saved_quit {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &saved_int);
    ::sigaction(SIGQUIT, &ignore, &saved_quit);
    pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGQUIT, SIG_DFL);
        ::close(report[0]);
        ::execv(path.c_str(), argv.data());
        int err = errno;
        (void)!::write(report[1], &err, sizeof err);
        ::_exit(127);
    }
    ::close(report[1]);
    int status = -1;
    if (pid > 0) {
        int err = 0;
        ssize_t n;
        do n = ::read(report[0], &err, sizeof err);
        while (n < 0 && errno == EINTR);
        int wstatus = 0;
        pid_t r;
        do r = ::waitpid(pid, &wstatus, 0);
        while (r < 0 && errno == EINTR);
        if (n > 0 || r < 0)
            status = -1;
        else if (WIFEXITED(wstatus))
            status = WEXITSTATUS(wstatus);
        else if (WIFSIGNALED(wstatus))
            status = 128 + WTERMSIG(wstatus);
    }
    ::close(report[0]);
    ::sigaction(SIGINT, &saved_int, nullptr);
    ::sigaction(SIGQUIT, &saved_quit, nullptr);
    core::backend().resume();
    check_termination();
    return status;
}

} // namespace platform
