// Descriptors 0-2 closed at a program's start: each gets a placeholder
// that keeps its number from the files the program opens, and on which a
// write fails as it would on the closed descriptor, kept across exec.
#include "platform/standard_descriptors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// In a child with the descriptors of mask closed: the helper's answer,
// the number the next file opened gets, and whether writing to each of 1
// and 2 failed with EBADF; packed into the exit status.
int run_closed(unsigned mask) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (int fd = 0; fd <= 2; ++fd)
            if (mask & (1u << fd)) ::close(fd);
        const unsigned closed = platform::keep_standard_descriptors();
        const int next = ::open("/dev/null", O_RDONLY);
        bool writes_fail = true;
        for (int fd = 1; fd <= 2; ++fd) {
            if (!(mask & (1u << fd))) continue;
            errno = 0;
            writes_fail = writes_fail && ::write(fd, "x", 1) < 0 && errno == EBADF;
        }
        ::_exit(int(closed) | (next > 2 ? 8 : 0) | (writes_fail ? 16 : 0));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StandardDescriptors, EachClosedOneIsHeldAndWritesThereFail) {
    for (unsigned mask : {0u, 1u, 2u, 4u, 6u, 7u}) {
        SCOPED_TRACE(mask);
        // The closed ones said, the next file past 2, writes refused.
        EXPECT_EQ(run_closed(mask), int(mask | 8 | 16));
    }
}

// A program the station starts (a viewer, the shell) inherits the
// placeholders: the numbers stay taken across exec, so its own first file
// is no standard stream either.
TEST(StandardDescriptors, ThePlaceholdersAreKeptAcrossExec) {
    for (unsigned mask : {1u, 2u, 4u, 7u}) {
        SCOPED_TRACE(mask);
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (int fd = 0; fd <= 2; ++fd)
                if (mask & (1u << fd)) ::close(fd);
            platform::keep_standard_descriptors();
            ::execl("/bin/sh", "sh", "-c",
                    "[ -e /proc/self/fd/0 ] && [ -e /proc/self/fd/1 ] && [ -e /proc/self/fd/2 ]",
                    static_cast<char*>(nullptr));
            ::_exit(99);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

} // namespace
