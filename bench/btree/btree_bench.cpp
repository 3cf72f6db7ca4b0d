// Index build and look-up speed on a Tbl-like data file: N records of 52
// bytes with unique 8-byte keys at bytes 4-11, indexed through build_index,
// then N look-ups of random present keys through find_key.
//
//   btree_bench [--records N] [--dir DIR] [--seed S] [--keep]
//   btree_bench --write-data FILE [--records N] [--seed S]
//
// The second form only writes the data file (a record file: header record,
// then the records), so that the same records can be loaded elsewhere.
// --keep leaves DIR/bench_tbl.dat and DIR/bench_tbl.ndx behind.
#include "platform/platform.h"
#include "store/btree.h"
#include "store/catalogue.h"
#include "store/record_file.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int REC_LEN = 52;
constexpr int KEY_LEN = 8;

// A bijection on 64-bit values, so distinct record numbers give distinct keys.
uint64_t mix(uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

void key_of(int32_t rec, uint64_t seed, uint8_t* key) {
    const uint64_t v = mix(uint64_t(rec) ^ (seed << 32));
    for (int i = 0; i < KEY_LEN; ++i) key[i] = uint8_t(v >> (56 - 8 * i));
}

bool write_data(const std::string& path, int32_t n, uint64_t seed) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    uint8_t rec[REC_LEN] = {};
    put_le32(rec + 0, -1);
    put_le32(rec + 12, n + 1);
    out.write(reinterpret_cast<const char*>(rec), REC_LEN);
    for (int32_t r = 1; r <= n; ++r) {
        std::memset(rec, ' ', sizeof rec);
        put_le32(rec, 0);
        key_of(r, seed, rec + 4);
        std::snprintf(reinterpret_cast<char*>(rec + 12), 40, "record %d", r);
        out.write(reinterpret_cast<const char*>(rec), REC_LEN);
    }
    return bool(out);
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

int usage() {
    std::fprintf(stderr,
                 "usage: btree_bench [--records N] [--dir DIR] [--seed S] [--keep]\n"
                 "       btree_bench --write-data FILE [--records N] [--seed S]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    int32_t n = 1000000;
    uint64_t seed = 1;
    std::string dir = "/tmp", data_only;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help") return usage(), 0;
        if (a == "--keep") {
            keep = true;
            continue;
        }
        if (i + 1 >= argc) return usage();
        if (a == "--records") n = std::atoi(argv[++i]);
        else if (a == "--dir") dir = argv[++i];
        else if (a == "--seed") seed = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--write-data") data_only = argv[++i];
        else return usage();
    }
    if (n < 1) return usage();

    if (!data_only.empty()) {
        if (!write_data(data_only, n, seed)) {
            std::fprintf(stderr, "btree_bench: cannot write %s\n", data_only.c_str());
            return 1;
        }
        std::printf("%s: %d records of %d bytes, 8-byte keys at bytes 4-11\n", data_only.c_str(), n, REC_LEN);
        return 0;
    }

    const std::string dat = dir + "/bench_tbl.dat", ndx = dir + "/bench_tbl.ndx";
    if (!write_data(dat, n, seed)) {
        std::fprintf(stderr, "btree_bench: cannot write %s\n", dat.c_str());
        return 1;
    }
    init_index();
    RecordFile data;
    open_file(data, dat.c_str(), REC_LEN);
    if (!op_ok) return 1;

    IndexFile ix;
    auto t0 = std::chrono::steady_clock::now();
    build_index(data, ix, ndx.c_str(), KEY_LEN, 0, 0);
    close_index(ix); // the build is done when its nodes are on disk
    const double build = seconds_since(t0);
    if (!op_ok) return 1;
    std::printf("build_index: %d records in %.3f s, %.0f records/s\n", n, build, n / build);

    open_index(ix, ndx.c_str(), KEY_LEN, 0);
    std::mt19937_64 rng(seed);
    std::vector<int32_t> wanted(static_cast<size_t>(n));
    for (auto& w : wanted) w = int32_t(rng() % uint64_t(n)) + 1;
    int32_t misses = 0;
    t0 = std::chrono::steady_clock::now();
    for (int32_t w : wanted) {
        uint8_t key[KEY_LEN];
        key_of(w, seed, key);
        int32_t d = 0;
        if (!find_key(ix, d, key) || d != w) ++misses;
    }
    const double look = seconds_since(t0);
    std::printf("find_key:    %d look-ups in %.3f s, %.0f records/s (%d wrong)\n", n, look, n / look, misses);
    close_index(ix);
    close_file(data);
    if (!keep) {
        std::remove(dat.c_str());
        std::remove(ndx.c_str());
    }
    return misses == 0 ? 0 : 1;
}
