// addocs on a large archive, in documents per second: N documents
// generated on the archive's own forms (the synthetic generator's words and
// lengths) written as sources, then `addocs --replace` of them timed as a
// whole process: lock, repair check of every index, the archive's forms
// and address table read, each document compared with the one it
// replaces, then the records appended and their addresses written, a batch
// at a time with its syncs. The documents take the numbers the archive
// leaves free first, then give new versions to documents spread over it
// (a synthetic archive of 1 GiB holds nearly every number).
//
//   build/tools/mkarchive --synthetic 1073741824 /tmp/big --forms data/demo
//   build/bench/addocs_bench /tmp/big [--documents 10000] [--runs 3] [--keep]
//
// After each run the archive is put back as it was (RBA.dat restored,
// VELOR.OVR and the catalogue files cut back to their length; the indexes
// addocs put in place stay, being the same), unless --keep is given after
// the last run. Nothing else may use the archive meanwhile.
#include "tools/mkarchive/archive_files.h"
#include "tools/mkarchive/source_format.h"
#include "tools/mkarchive/synthetic.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty()      ? 0
           : v.size() % 2 ? v[v.size() / 2]
                          : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Runs addocs with its output to /dev/null; its exit status.
int run_addocs(const std::vector<std::string>& args) {
    std::fflush(stdout); // the child starts with nothing of ours buffered
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (std::freopen("/dev/null", "w", stdout) == nullptr) ::_exit(127);
        std::vector<char*> argv = {const_cast<char*>(ADDOCS)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(ADDOCS, argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

int usage() {
    std::fprintf(stderr, "usage: addocs_bench ARCHIVE-DIR [--documents N] [--runs R] [--keep]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const fs::path dir = argv[1];
    int documents = 10000, runs = 3;
    bool keep = false;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--documents" && i + 1 < argc)
            documents = std::atoi(argv[++i]);
        else if (a == "--runs" && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else if (a == "--keep")
            keep = true;
        else
            return usage();
    }
    if (documents < 1 || runs < 1 || !fs::exists(dir / "VELOR.OVR")) return usage();

    archive::Archive a;
    std::string why;
    if (!archive::read_archive_forms(dir.string(), a, why)) {
        std::fprintf(stderr, "addocs_bench: %s\n", why.c_str());
        return 1;
    }
    const std::string rba = read_file(dir / "RBA.dat");
    std::vector<int32_t> numbers;
    for (int32_t n = int32_t(rba.size() / 4); n <= 999999 && int(numbers.size()) < documents; ++n)
        numbers.push_back(n);
    const size_t fresh = numbers.size();
    const int32_t in_use = int32_t(rba.size() / 4);
    for (int i = 0; int(numbers.size()) < documents; ++i) {
        const int32_t n =
            int32_t(1 + int64_t(i) * (in_use - 2) / std::max(1, documents - int(fresh)));
        if (n >= in_use) break;
        numbers.push_back(n);
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());

    // The documents: generated, then given those numbers.
    archive::DocumentSource next = archive::synthetic_documents(a, int64_t(documents) * 1200, 2026);
    archive::Document d;
    for (int32_t n : numbers) {
        if (!next(d)) break;
        d.number = n;
        a.documents.push_back(d);
    }
    const fs::path src = fs::temp_directory_path() / ("addocs-bench-" + std::to_string(::getpid()));
    fs::create_directories(src);
    if (!archive::write_sources(a, src.string(), why)) {
        std::fprintf(stderr, "addocs_bench: %s\n", why.c_str());
        return 1;
    }
    const uintmax_t velor = fs::file_size(dir / "VELOR.OVR");
    std::vector<std::pair<fs::path, uintmax_t>> grown;
    for (const char* name : {"VELOR.OVR", "DataDict.dat", "DocNo.dat", "Tbl.dat"})
        if (fs::exists(dir / name)) grown.emplace_back(dir / name, fs::file_size(dir / name));

    std::printf("addocs of %zu documents (%zu new numbers, %zu new versions) into %s (%.0f MB)\n",
                a.documents.size(), std::min(fresh, a.documents.size()),
                a.documents.size() - std::min(fresh, a.documents.size()), dir.c_str(),
                double(velor) / 1e6);
    std::vector<double> check, add;
    double added_mb = 0;
    for (int r = 1; r <= runs; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        int status = run_addocs({"--check", "--replace", src.string(), dir.string()});
        const double c =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        t0 = std::chrono::steady_clock::now();
        status = status ? status : run_addocs({"--replace", src.string(), dir.string()});
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (status != 0) {
            std::fprintf(stderr, "addocs_bench: addocs ended with status %d\n", status);
            return 1;
        }
        added_mb = double(fs::file_size(dir / "VELOR.OVR") - velor) / 1e6;
        std::printf("run %d: --check %.3f s; addocs %.3f s: %.0f documents/s, %.1f MB/s appended\n",
                    r, c, s, double(a.documents.size()) / s, added_mb / s);
        check.push_back(c);
        add.push_back(s);
        if (r < runs || !keep) {
            std::ofstream(dir / "RBA.dat", std::ios::binary | std::ios::trunc) << rba;
            for (const auto& [p, size] : grown) fs::resize_file(p, size);
        }
    }
    fs::remove_all(src);
    std::printf(
        "median of %d runs: --check %.3f s; addocs %.3f s: %.0f documents/s (%.1f MB appended)\n",
        runs, median(check), median(add), double(a.documents.size()) / median(add), added_mb);
    return 0;
}
