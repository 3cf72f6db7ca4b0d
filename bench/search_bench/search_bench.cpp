// search_bench ARCHIVE-DIR [criteria...]: runs the answer search over an
// archive and reports what it found and how long the scan took.
//
// Criteria are written as the query tool takes them (answers/criterion_text.h):
// TEXT, or FORM:FIELD:SUBFIELD:OP:TEXT, joined by the arguments "&" and "|";
// with --latin every TEXT is taken as it stands. --dump writes each
// criterion's stored value in hex on the standard error, to give grep the
// same bytes.
// --per-criterion scans each block once per criterion instead of once for
// all of them. --threads N scans on N threads (default: every core the
// process may run on). --read reads the data file block by block instead
// of mapping it. --isa bytes|sse|avx2 picks the finder's instruction set.
// --repeat N runs the search N times and reports each time. --limit N
// keeps N hits per row (default 5999, as the station does).
// --plain-copy FILE writes the data file unscrambled to FILE and stops
// (what other tools are timed on, in bench/compare.sh). At the end it
// prints the peak resident memory, and the largest anonymous and
// file-backed parts seen while the file was scanned (the mapping's pages
// are file-backed).
#include "answers/archive_forms.h"
#include "answers/criterion_text.h"
#include "archive/scramble.h"
#include "platform/platform.h"
#include "search/answer_file.h"
#include "search/search_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Kilobytes of one line of /proc/self/status ("RssAnon:", "VmHWM:"...),
// or -1.
long status_kb(const char* key) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return -1;
    char line[256];
    long kb = -1;
    const size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f) != nullptr)
        if (std::strncmp(line, key, n) == 0) kb = std::atol(line + n);
    std::fclose(f);
    return kb;
}

struct Resident {
    long anon_kb = 0;
    long file_kb = 0;
    void sample() {
        anon_kb = std::max(anon_kb, status_kb("RssAnon:"));
        file_kb = std::max(file_kb, status_kb("RssFile:"));
    }
};

// The data file unscrambled, written to out; 0 when done.
int plain_copy(const std::string& dir, const std::string& out) {
    std::FILE* in = std::fopen((dir + "/VELOR.OVR").c_str(), "rb");
    std::FILE* to = std::fopen(out.c_str(), "wb");
    if (in == nullptr || to == nullptr) {
        std::fprintf(stderr, "search_bench: cannot copy %s/VELOR.OVR to %s\n", dir.c_str(), out.c_str());
        if (in) std::fclose(in);
        if (to) std::fclose(to);
        return 1;
    }
    std::vector<uint8_t> buffer(size_t(1) << 20);
    size_t n;
    bool ok = true;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) {
        descramble_block(buffer.data(), n);
        ok = ok && std::fwrite(buffer.data(), 1, n, to) == n;
    }
    ok = ok && !std::ferror(in);
    std::fclose(in);
    ok = std::fclose(to) == 0 && ok;
    if (!ok) std::fprintf(stderr, "search_bench: writing %s failed\n", out.c_str());
    return ok ? 0 : 1;
}

int usage() {
    std::fprintf(stderr, "usage: search_bench [--latin] [--dump] [--per-criterion] [--threads N] [--read]\n"
                         "                    [--isa bytes|sse|avx2] [--repeat N] [--limit N] [--plain-copy FILE] ARCHIVE-DIR\n"
                         "                    [criterion | & | \"|\"]...\n"
                         "  criterion: TEXT or FORM:FIELD:SUBFIELD:OP:TEXT\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    bool latin = false;
    bool dump = false;
    bool per_criterion = false;
    bool read = false;
    int threads = 0;
    Isa isa = best_isa();
    int repeat = 1;
    int32_t limit = MAX_HITS;
    std::string copy_to;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--latin")) latin = true;
        else if (!std::strcmp(argv[i], "--dump")) dump = true;
        else if (!std::strcmp(argv[i], "--per-criterion")) per_criterion = true;
        else if (!std::strcmp(argv[i], "--read")) read = true;
        else if (!std::strcmp(argv[i], "--plain-copy") && i + 1 < argc) copy_to = argv[++i];
        else if (!std::strcmp(argv[i], "--threads") && i + 1 < argc) threads = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--isa") && i + 1 < argc) {
            const std::string name = argv[++i];
            isa = name == "bytes" ? Isa::bytes : name == "sse" ? Isa::sse : name == "avx2" ? Isa::avx2 : isa;
            if (!isa_available(isa) || (name != "bytes" && name != "sse" && name != "avx2")) {
                std::fprintf(stderr, "search_bench: this processor does not run --isa %s\n", name.c_str());
                return 2;
            }
        }
        else if (!std::strcmp(argv[i], "--repeat") && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--limit") && i + 1 < argc) limit = std::max(0, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--help")) return usage() - 2;
        else args.push_back(argv[i]);
    }
    if (args.empty()) return usage();
    std::string dir = args[0];
    if (!std::filesystem::exists(dir + "/VELOR.OVR")) {
        std::fprintf(stderr, "search_bench: no VELOR.OVR in %s\n", dir.c_str());
        return 1;
    }
    if (!copy_to.empty()) return plain_copy(dir, copy_to);

    // The criteria as the query tool takes them; operator criteria, and text
    // in fields of a Latin type, read the archive's dictionary when it has
    // one (read as files, so nothing is written beside the archive).
    ArchiveForms forms;
    CriterionTextOptions options;
    options.latin = latin;
    std::string why;
    SearchHooks hooks;
    if (forms.load(dir, why)) {
        options.forms = &forms;
        hooks.lookup = forms.lookup();
    }
    std::vector<uint8_t> rows;
    if (!query_rows_from_text(std::vector<std::string>(args.begin() + 1, args.end()), options, rows, why)) {
        std::fprintf(stderr, "search_bench: %s\n", why.c_str());
        return usage();
    }
    const int nrows = int(rows.size() / QUERY_ROW_BYTES);
    if (dump) {
        for (int r = 0; r < nrows; ++r) {
            const uint8_t* value = rows.data() + r * QUERY_ROW_BYTES + QR_VALUE;
            int from = 0;
            while (from < QR_VALUE_LEN && value[from] == ' ') ++from;
            for (int k = from; k < QR_VALUE_LEN; ++k) std::fprintf(stderr, "%02x", value[k]);
            std::fprintf(stderr, "\n");
        }
    }
    SearchQuery query;
    query.rows = rows.data();
    query.row_count = nrows;
    query.data_path = dir + "/VELOR.OVR";
    query.rba_path = dir + "/RBA.dat";
    // Only the positions: a query of reference rows finds no stored set.
    std::vector<uint8_t> positions(size_t(MAX_QUERIES) * POS_ENTRY_BYTES);
    query.sets = AnswerSets{nullptr, positions.data()};
    query.hit_limit = limit;

    if (per_criterion) hooks.method = ScanMethod::per_criterion;
    hooks.threads = threads;
    hooks.source = read ? BlockSource::read : BlockSource::mapped;
    hooks.isa = isa;
    // What the scan holds, looked at each time the scan reports (every
    // 25 ms) and at the end.
    Resident resident;
    hooks.progress = [&](int64_t) {
        resident.sample();
        return false;
    };
    hooks.scan_finished = [&] { resident.sample(); };
    SearchOutcome o;
    double seconds = 0;
    for (int r = 0; r < repeat; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        o = run_search(query, hooks);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("seconds: %.3f\n", seconds);
    }

    std::printf("bytes scanned: %lld\n", static_cast<long long>(o.bytes_scanned));
    for (int i = 0; i < o.rows; ++i)
        std::printf("row %d: %lld hits%s\n", i + 1, static_cast<long long>(o.row_count[i]),
                    o.cut[i] ? " (over the limit)" : "");
    std::printf("combined entries: %d\n", o.result_count);
    std::printf("distinct documents: %d\n", o.documents);
    if (o.invalid_block) std::printf("Invalid Data Block !\n");
    std::printf("threads: %d\n", o.threads);
    if (o.unreadable) std::printf("%s could not be read whole\n", o.unreadable_path.c_str());
    std::printf("scanned %lld bytes in %.3f s\n", static_cast<long long>(o.bytes_scanned), seconds);
    std::printf(
        "resident: peak %ld kB; during the scan at most %ld kB anonymous, %ld kB file-backed\n",
        status_kb("VmHWM:"), resident.anon_kb, resident.file_kb);
    return 0;
}
