// ndxcheck: runs the index integrity checker over an index file and prints
// what it finds. Exit status 0 when the index is sound, 1 when it is not,
// 2 on a usage error.
#include "platform/platform.h"
#include "platform/standard_descriptors.h"
#include "store/btree.h"
#include "store/btree_check.h"
#include "store/record_file.h"

#include "station_version.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void usage(std::FILE* to) {
    std::fprintf(to, "usage: ndxcheck INDEX.ndx KEY_LENGTH [--dup] [--data FILE.dat RECORD_LENGTH "
                     "[--offset N]]\n"
                     "Walks the B-tree of INDEX.ndx and reports broken counts, order, depth,\n"
                     "shared or looping nodes and a broken free list. With --data, also checks\n"
                     "that every item points at a live record of FILE.dat holding its key\n"
                     "(at byte N of the record, 4 when not given), and names every live record\n"
                     "the index lacks. Exit status 0: sound; 1: not sound; 2: wrong use.\n");
}

bool number(const char* s, int& out) {
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (!*s || *end || v < 0 || v > 65535) return false;
    out = int(v);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    platform::keep_standard_descriptors();
    if (const int v = answer_version(argc, argv, "ndxcheck"); v >= 0) return v;
    std::string index, data_path;
    int key_len = 0, rec_len = 0, offset = 0, dup = 0, positional = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        }
        if (a == "--dup") {
            dup = 1;
        } else if (a == "--data" && i + 2 < argc) {
            data_path = argv[++i];
            if (!number(argv[++i], rec_len)) return usage(stderr), 2;
        } else if (a == "--offset" && i + 1 < argc) {
            if (!number(argv[++i], offset)) return usage(stderr), 2;
        } else if (positional == 0 && a[0] != '-') {
            index = a;
            ++positional;
        } else if (positional == 1 && number(argv[i], key_len)) {
            ++positional;
        } else {
            usage(stderr);
            return 2;
        }
    }
    if (positional != 2) {
        usage(stderr);
        return 2;
    }
    if (key_len < 1 || key_len > MAX_KEY_LEN) {
        std::fprintf(stderr, "ndxcheck: the key length must be 1 to %d\n", MAX_KEY_LEN);
        return 2;
    }

    init_index();
    RecordFile data;
    RecordFile* data_file = nullptr;
    if (!data_path.empty()) {
        if (rec_len < HEADER_BYTES || rec_len > SHARED_BUFFER_BYTES || offset + key_len > rec_len ||
            !platform::file_exists(data_path)) {
            std::fprintf(stderr, "ndxcheck: cannot use %s with record length %d\n", data_path.c_str(), rec_len);
            return 2;
        }
        int64_t len = 0;
        const int fd = platform::file_open(data_path, platform::OPEN_READ);
        if (fd >= 0) len = platform::file_length(fd), platform::file_close(fd);
        if (len < rec_len) {
            std::fprintf(stderr, "ndxcheck: %s holds no header record\n", data_path.c_str());
            return 2;
        }
        open_file(data, data_path.c_str(), rec_len);
        if (!op_ok) {
            std::fprintf(stderr, "ndxcheck: cannot open %s\n", data_path.c_str());
            return 2;
        }
        data_file = &data;
    }

    const IndexCheck c = check_index_file(index.c_str(), key_len, dup, data_file, offset);
    if (data_file) {
        data.read_only = true; // a check changes nothing
        close_file(data);
    }
    for (const std::string& p : c.problems) std::printf("%s: %s\n", index.c_str(), p.c_str());
    for (int32_t r : c.missing)
        std::printf("%s: live record %d is missing from the index\n", index.c_str(), r);
    if (c.readable)
        std::printf("%s: %d keys in %d nodes, %d levels, %d free records: %s\n", index.c_str(), c.keys, c.nodes,
                    c.levels, c.free_records, c.sound() ? "sound" : "NOT sound");
    return c.sound() ? 0 : 1;
}
