// mkarchive: builds a station archive from readable sources, or a generated
// archive of a given size for benchmarks.
#include "tools/mkarchive/archive_files.h"
#include "tools/mkarchive/source_format.h"
#include "tools/mkarchive/synthetic.h"

#include "platform/platform.h"
#include "platform/standard_descriptors.h"

#include "station_version.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

const char* USAGE = "usage: mkarchive [--strict] SOURCE-DIR OUT-DIR\n"
                    "       mkarchive --synthetic BYTES OUT-DIR [--forms SOURCE-DIR]\n"
                    "\n"
                    "Builds the archive files of the retrieval station in OUT-DIR: DocNo.dat,\n"
                    "DocNo.ndx, DocNoGrp.ndx, DataDict.dat, DataDict.ndx, INDEXDUP.dat,\n"
                    "INDEXDUP.ndx, Tbl.dat, Tbl.ndx, VELOR.OVR, RBA.dat and a DECFnnnn.001 per\n"
                    "form with a layout; from the sources in SOURCE-DIR (forms.txt,\n"
                    "layout-nnnn.txt, tables.txt, documents.txt; see tools/mkarchive/README.md).\n"
                    "Bad sources are refused with file, line and reason, and OUT-DIR is left as\n"
                    "it was. A form without a layout is built with a warning: the station cannot\n"
                    "show its documents.\n"
                    "\n"
                    "Characters the station's set writes as others (Arabic yeh and kaf, ئ, ة, ؤ,\n"
                    "أ, إ, Arabic-Indic digits: the README lists them) are stored as the Persian\n"
                    "letter or digit, with a warning for each with its count and its first file\n"
                    "and line; --strict refuses them instead.\n"
                    "\n"
                    "--synthetic BYTES writes about BYTES bytes of generated documents (at most\n"
                    "2147483647) on the forms and code tables of SOURCE-DIR (default: the demo\n"
                    "sources), with a fixed seed, for benchmarks: past 999999 documents of the\n"
                    "usual size the documents grow, and a size that the forms cannot reach is\n"
                    "refused with the reason (exit status 1).\n"
                    "\n"
                    "Exit status: 0 done (warnings included), 1 refused or failed, 2 usage.\n";

void print_warnings(const archive::Archive& a, const archive::SourceReading& reading) {
    for (const std::string& w : archive::folding_warnings(reading.foldings))
        std::fprintf(stderr, "mkarchive: warning: %s\n", w.c_str());
    for (const std::string& w : archive::source_warnings(a))
        std::fprintf(stderr, "mkarchive: warning: %s\n", w.c_str());
}

int usage_error(const char* what) {
    std::fprintf(stderr, "mkarchive: %s\n%s", what, USAGE);
    return 2;
}

int run(int argc, char** argv) {
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    archive::Archive a;
    archive::SourceError err;
    std::string why;
    if (argc >= 2 && !std::strcmp(argv[1], "--synthetic")) {
        if (argc != 4 && !(argc == 6 && !std::strcmp(argv[4], "--forms"))) return usage_error("wrong arguments");
        char* end = nullptr;
        long long bytes = std::strtoll(argv[2], &end, 10);
        if (*end || bytes < 1 || bytes > 2147483647LL) return usage_error("BYTES must be from 1 to 2147483647");
        std::string forms = argc == 6 ? argv[5] : STATION_DEMO_SOURCES;
        archive::SourceReading reading;
        if (!archive::read_sources(forms, a, err, &reading)) {
            std::fprintf(stderr, "mkarchive: %s\n", err.text().c_str());
            return 1;
        }
        a.documents.clear(); // the forms, layouts and code tables only
        print_warnings(a, reading);
        auto start = std::chrono::steady_clock::now();
        // A little under the limit: the generator's estimate of a record's
        // size runs a few bytes short.
        int64_t target = bytes > 2140000000LL ? 2140000000LL : bytes;
        const int64_t reach = archive::synthetic_reach(a);
        if (target > reach) {
            std::fprintf(stderr,
                         "mkarchive: the forms of %s hold about %lld bytes in 999999 documents "
                         "(every value at "
                         "its full length); %lld bytes cannot be reached\n",
                         forms.c_str(), static_cast<long long>(reach), bytes);
            return 1;
        }
        if (!archive::write_archive(a, archive::synthetic_documents(a, target), argv[3], why)) {
            std::fprintf(stderr, "mkarchive: %s\n", why.c_str());
            return 1;
        }
        // The size asked, less the little that the format's 2 GiB and the
        // estimate of each record's size leave off.
        std::error_code ec;
        const auto written = std::filesystem::file_size(std::string(argv[3]) + "/VELOR.OVR", ec);
        if (ec || static_cast<long long>(written) < bytes - bytes / 100) {
            std::fprintf(stderr, "mkarchive: the documents came to %lld bytes of the %lld asked\n",
                         ec ? 0LL : static_cast<long long>(written), bytes);
            return 1;
        }
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("mkarchive: synthetic archive in %s (%.1f s)\n", argv[3], s);
        return 0;
    }
    archive::SourceReading reading;
    if (argc >= 2 && !std::strcmp(argv[1], "--strict")) {
        reading.strict = true;
        --argc;
        ++argv;
    }
    if (argc != 3) return usage_error("wrong arguments");
    if (!archive::read_sources(argv[1], a, err, &reading)) {
        std::fprintf(stderr, "mkarchive: %s\n", err.text().c_str());
        return 1;
    }
    if (!archive::write_archive(a, argv[2], why)) {
        std::fprintf(stderr, "mkarchive: %s\n", why.c_str());
        return 1;
    }
    print_warnings(a, reading);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    platform::keep_standard_descriptors();
    if (const int v = answer_version(argc, argv, "mkarchive"); v >= 0) return v;
    // A fatal end of the record layer still removes the unfinished files.
    platform::at_exit(archive::remove_unfinished_archive);
    platform::exit_program(run(argc, argv));
}
