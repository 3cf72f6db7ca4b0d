// A program run to its end, its arguments passed as they are (no shell),
// its standard output and standard error kept; and the check of an export
// against the demo sources (check_export.py).
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct ProgramRun {
    int status = -1; // exit status; 128 + signal when killed; -1 not run
    std::string out, err;
};

// Runs argv[0] (a path) in cwd (empty: here) with stdin from /dev/null; a
// program still running after timeout_ms is killed. stdout_closed: the
// program starts with descriptor 1 closed (as `prog >&-` starts it).
inline ProgramRun run_program(const std::vector<std::string>& argv, const std::string& cwd = "",
                              int timeout_ms = 60000, bool stdout_closed = false) {
    ProgramRun r;
    int out[2], err[2];
    if (::pipe(out) != 0) return r;
    if (::pipe(err) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return r;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::close(out[0]);
        ::close(err[0]);
        ::close(out[1]);
        ::close(err[1]);
        if (null > 2) ::close(null);
        if (stdout_closed) ::close(1);
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    if (pid < 0) {
        ::close(out[0]);
        ::close(err[0]);
        return r;
    }
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* into[2] = {&r.out, &r.err};
    int open_pipes = 2, waited = 0;
    while (open_pipes > 0 && waited < timeout_ms) {
        const int n = ::poll(fds, 2, 100);
        if (n == 0) waited += 100;
        if (n < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[65536];
            const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
            if (got > 0) {
                into[i]->append(buf, size_t(got));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    for (pollfd& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    if (open_pipes > 0) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

#ifdef CHECK_EXPORT
// check_export.py over an exported file, against the sources in sources
// (check_export: the demo's): its status, the document numbers it found
// (its output) and the differences (its errors). extra: --form CODE,
// --contains WORD.
inline ProgramRun check_export_of(const std::string& sources, const std::string& format,
                                  const std::string& file,
                                  const std::vector<std::string>& extra = {}) {
    std::vector<std::string> argv = {PYTHON, CHECK_EXPORT, sources, format, file};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return run_program(argv);
}
inline ProgramRun check_export(const std::string& format, const std::string& file,
                               const std::vector<std::string>& extra = {}) {
    std::vector<std::string> argv = {PYTHON, CHECK_EXPORT, DEMO_SOURCES, format, file};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return run_program(argv);
}

// The numbers of check_export's output, in order.
inline std::vector<long> document_numbers(const std::string& lines) {
    std::vector<long> out;
    size_t from = 0;
    while (from < lines.size()) {
        const size_t end = lines.find('\n', from);
        const std::string line =
            lines.substr(from, end == std::string::npos ? std::string::npos : end - from);
        if (!line.empty()) out.push_back(std::strtol(line.c_str(), nullptr, 10));
        if (end == std::string::npos) break;
        from = end + 1;
    }
    return out;
}
#endif
