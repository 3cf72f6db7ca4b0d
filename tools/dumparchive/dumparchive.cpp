// dumparchive: an archive back into the readable sources mkarchive takes
// (national text in reading order, UTF-8): the export of an archive.
#include "tools/mkarchive/archive_files.h"
#include "tools/mkarchive/source_format.h"

#include "platform/platform.h"

#include "station_version.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

const char* USAGE =
    "usage: dumparchive ARCHIVE-DIR OUT-DIR\n"
    "\n"
    "Writes the sources of the archive in ARCHIVE-DIR (forms.txt, layout-NNNN.txt,\n"
    "tables.txt, documents.txt; see tools/mkarchive/README.md) into OUT-DIR, which\n"
    "is created when missing. mkarchive OUT-DIR gives the same archive back.\n"
    "\n"
    "Exit status: 0 done, 1 unreadable archive or unwritable output, 2 usage.\n";

int run(int argc, char** argv) {
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "dumparchive: wrong arguments\n%s", USAGE);
        return 2;
    }
    archive::Archive a;
    std::string why;
    if (!archive::read_archive(argv[1], a, why)) {
        std::fprintf(stderr, "dumparchive: %s: %s\n", argv[1], why.c_str());
        return 1;
    }
    std::error_code ec;
    std::filesystem::create_directories(argv[2], ec);
    if (!archive::write_sources(a, argv[2], why)) {
        std::fprintf(stderr, "dumparchive: %s\n", why.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (const int v = answer_version(argc, argv, "dumparchive"); v >= 0) return v;
    platform::exit_program(run(argc, argv));
}
