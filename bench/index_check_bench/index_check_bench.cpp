// The station's start-up check of a catalogue index against its data
// file, on a Tbl of N records (52 bytes, unique random 8-byte keys): the
// index's header and root (index_fault), then the whole tree walked and
// every live record looked for in it (check_index_file with the data file,
// what ndxcheck --data does), and open_entry of the Tbl entry as the
// station makes it at start (the check, then the index opened).
//
//   build/bench/index_check_bench [--records 200000] [--runs 7] [--dir DIR]
//
// The files are made once in DIR (default: a new directory under /tmp,
// removed at the end); each run prints its figures in milliseconds, the
// last line their medians.
#include "platform/platform.h"
#include "store/btree.h"
#include "store/btree_check.h"
#include "store/catalogue.h"
#include "store/record_file.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int REC_LEN = 52;
constexpr int KEY_LEN = 8;

uint64_t mix(uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

bool write_tbl(const std::string& path, int32_t n) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    uint8_t rec[REC_LEN] = {};
    put_le32(rec + 0, -1);
    put_le32(rec + 12, n + 1);
    out.write(reinterpret_cast<const char*>(rec), REC_LEN);
    for (int32_t r = 1; r <= n; ++r) {
        std::memset(rec, ' ', sizeof rec);
        put_le32(rec, 0);
        const uint64_t v = mix(uint64_t(r));
        for (int i = 0; i < KEY_LEN; ++i) rec[4 + i] = uint8_t(v >> (56 - 8 * i));
        out.write(reinterpret_cast<const char*>(rec), REC_LEN);
    }
    return bool(out);
}

double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty()      ? 0
           : v.size() % 2 ? v[v.size() / 2]
                          : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    int32_t n = 200000;
    int runs = 7;
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--records" && i + 1 < argc)
            n = std::atoi(argv[++i]);
        else if (a == "--runs" && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else if (a == "--dir" && i + 1 < argc)
            dir = argv[++i];
        else {
            std::fprintf(stderr, "usage: index_check_bench [--records N] [--runs R] [--dir DIR]\n");
            return 2;
        }
    }
    const bool own_dir = dir.empty();
    if (own_dir) {
        char pattern[] = "/tmp/index-check-bench-XXXXXX";
        dir = ::mkdtemp(pattern);
    }
    const std::string dat = dir + "/Tbl.dat", ndx = dir + "/Tbl.ndx";
    init_index();
    if (!write_tbl(dat, n)) return 1;
    {
        RecordFile data;
        open_file(data, dat.c_str(), REC_LEN);
        IndexFile ix;
        build_index(data, ix, ndx.c_str(), KEY_LEN, 0, 0);
        close_index(ix);
        close_file(data);
    }
    platform::env_set("DAT", dir);
    platform::env_set("NDX", dir);
    std::vector<double> fault_ms, check_ms, open_ms;
    for (int r = 1; r <= runs; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        const std::string fault = index_fault(ndx.c_str(), KEY_LEN, 0);
        fault_ms.push_back(ms_since(t0));
        RecordFile data;
        open_file(data, dat.c_str(), REC_LEN);
        t0 = std::chrono::steady_clock::now();
        const IndexCheck c = check_index_file(ndx.c_str(), KEY_LEN, 0, &data, 0);
        check_ms.push_back(ms_since(t0));
        data.read_only = true;
        close_file(data);
        t0 = std::chrono::steady_clock::now();
        open_entry(TBL_ENTRY);
        open_ms.push_back(ms_since(t0));
        close_entry(TBL_ENTRY);
        if (!fault.empty() || !c.sound() || c.keys != n) {
            std::fprintf(stderr, "index_check_bench: the index is not sound: %s\n",
                         fault.empty() ? (c.problems.empty() ? "?" : c.problems[0].c_str())
                                       : fault.c_str());
            return 1;
        }
        std::printf("run %d: header and root %.2f ms; whole check against the data %.1f ms; "
                    "open_entry %.1f ms\n",
                    r, fault_ms.back(), check_ms.back(), open_ms.back());
    }
    std::printf(
        "median of %d runs, Tbl of %d records: header and root %.2f ms; whole check %.1f ms; "
        "open_entry %.1f ms\n",
        runs, n, median(fault_ms), median(check_ms), median(open_ms));
    if (own_dir) fs::remove_all(dir);
    return 0;
}
