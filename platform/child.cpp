// Child programs, run and waited for with the terminal handed over.
#include "platform/core_state.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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
    pid_t pid = ::fork();
    if (pid == 0) {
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
    core::backend().resume();
    check_termination();
    return status;
}

} // namespace platform
