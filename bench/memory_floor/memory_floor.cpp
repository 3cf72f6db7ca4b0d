// memory_floor FILE [--threads N] [--repeat N] [--read]: the least time any
// scan of FILE can take from the page cache: the file mapped and its 64-bit
// words summed (on N threads, each a contiguous share), or, with --read,
// read in large pieces into one buffer per thread. Prints the seconds of
// each run and the sum, so that nothing is optimised away.
//
// memory_floor --recache FILE...: drops each file's pages from the page
// cache and reads it back whole in 8 MiB reads, so that files compared
// with each other are cached alike (in large pieces, as a file read whole
// is; a file written in small writes is held in single pages until then,
// and every mapping of it pays for that).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

uint64_t sum_words(const uint8_t* p, size_t n) {
    uint64_t a = 0, b = 0, c = 0, d = 0;
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        uint64_t w[4];
        std::memcpy(w, p + i, 32);
        a += w[0];
        b += w[1];
        c += w[2];
        d += w[3];
    }
    for (; i < n; ++i) a += p[i];
    return a + b + c + d;
}

int usage() {
    std::fprintf(stderr, "usage: memory_floor FILE [--threads N] [--repeat N] [--read]\n"
                         "       memory_floor --recache FILE...\n");
    return 2;
}

} // namespace

int recache(int n, char** files) {
    std::vector<uint8_t> buf(size_t(8) << 20);
    for (int i = 0; i < n; ++i) {
        const int fd = ::open(files[i], O_RDONLY);
        if (fd < 0) {
            std::fprintf(stderr, "memory_floor: cannot open %s\n", files[i]);
            return 1;
        }
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        while (::read(fd, buf.data(), buf.size()) > 0) {
        }
        ::close(fd);
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc >= 2 && !std::strcmp(argv[1], "--recache")) return recache(argc - 2, argv + 2);
    const char* path = nullptr;
    int threads = int(std::thread::hardware_concurrency());
    int repeat = 1;
    bool read = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--threads") && i + 1 < argc)
            threads = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--repeat") && i + 1 < argc)
            repeat = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--read"))
            read = true;
        else if (argv[i][0] == '-' || path)
            return usage();
        else
            path = argv[i];
    }
    if (!path || threads < 1 || repeat < 1) return usage();
    const int fd = ::open(path, O_RDONLY);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        std::fprintf(stderr, "memory_floor: cannot open %s\n", path);
        return 1;
    }
    const size_t length = size_t(st.st_size);
    for (int r = 0; r < repeat; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        std::atomic<uint64_t> total{0};
        const uint8_t* map = nullptr;
        if (!read && length > 0) {
            void* m = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
            if (m == MAP_FAILED) {
                std::fprintf(stderr, "memory_floor: cannot map %s\n", path);
                return 1;
            }
            map = static_cast<const uint8_t*>(m);
        }
        auto share = [&](int t) {
            const size_t from = length / size_t(threads) * size_t(t) / 4096 * 4096;
            const size_t to =
                t + 1 == threads ? length : length / size_t(threads) * size_t(t + 1) / 4096 * 4096;
            if (map) {
                total += sum_words(map + from, to - from);
                return;
            }
            std::vector<uint8_t> buf(size_t(8) << 20);
            uint64_t s = 0;
            for (size_t at = from; at < to;) {
                const ssize_t got =
                    ::pread(fd, buf.data(), std::min(buf.size(), to - at), off_t(at));
                if (got <= 0) break;
                s += sum_words(buf.data(), size_t(got));
                at += size_t(got);
            }
            total += s;
        };
        std::vector<std::thread> pool;
        for (int t = 1; t < threads; ++t) pool.emplace_back(share, t);
        share(0);
        for (std::thread& t : pool) t.join();
        if (map) ::munmap(const_cast<uint8_t*>(map), length);
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("seconds: %.4f (sum %016llx)\n", s,
                    static_cast<unsigned long long>(total.load()));
    }
    return 0;
}
