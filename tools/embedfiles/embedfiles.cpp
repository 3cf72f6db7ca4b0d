// embedfiles: writes a copy of the station's program file with the picture
// viewer and the two start-up pictures appended, and the trailer that names
// them (layout in station/embedded_files.h).
#include "station/embedded_files.h"
#include "platform/standard_descriptors.h"

#include "station_version.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {
bool read_file(const char* path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

void usage(std::FILE* to) {
    std::fputs("usage: embedfiles PROGRAM VIEWER PG1.PCX PG2.PCX OUTPUT\n"
               "Writes OUTPUT: PROGRAM followed by VIEWER (as VELRDSP.EXE) and PG1.PCX\n"
               "scrambled, PG2.PCX plain, and the 512-byte trailer naming them.\n",
               to);
}
} // namespace

int main(int argc, char** argv) {
    platform::keep_standard_descriptors();
    if (const int v = answer_version(argc, argv, "embedfiles"); v >= 0) return v;
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        usage(stdout);
        return 0;
    }
    if (argc != 6) {
        usage(stderr);
        return 2;
    }
    std::vector<uint8_t> program;
    if (!read_file(argv[1], program)) {
        std::fprintf(stderr, "embedfiles: cannot read %s\n", argv[1]);
        return 1;
    }
    const char* names[3] = {VIEWER_NAME, "PG1.PCX", PLAIN_PICTURE};
    std::vector<EmbeddedFile> files;
    std::vector<uint8_t> out = program;
    for (int i = 0; i < 3; ++i) {
        std::vector<uint8_t> data;
        if (!read_file(argv[2 + i], data)) {
            std::fprintf(stderr, "embedfiles: cannot read %s\n", argv[2 + i]);
            return 1;
        }
        bool plain = std::strcmp(names[i], PLAIN_PICTURE) == 0;
        if (!plain && data.size() > EMBED_MAX_SCRAMBLED) {
            std::fprintf(stderr, "embedfiles: %s has %zu bytes, more than %u can be embedded\n", argv[2 + i],
                         data.size(), unsigned(EMBED_MAX_SCRAMBLED));
            return 1;
        }
        if (out.size() > 0xFFFFFFFFu - data.size()) {
            std::fprintf(stderr, "embedfiles: the program file would pass 4 GiB\n");
            return 1;
        }
        files.push_back({names[i], uint32_t(data.size()), uint32_t(out.size())});
        if (!plain) scramble_chained(data.data(), data.size());
        out.insert(out.end(), data.begin(), data.end());
    }
    std::vector<uint8_t> trailer = build_embedded_directory(files);
    scramble_chained(trailer.data(), trailer.size());
    trailer.resize(TRAILER_BYTES, 0);
    out.insert(out.end(), trailer.begin(), trailer.end());

    std::string tmp = std::string(argv[5]) + ".tmp";
    {
        std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
        o.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
        if (!o) {
            std::fprintf(stderr, "embedfiles: cannot write %s\n", tmp.c_str());
            std::remove(tmp.c_str());
            return 1;
        }
    }
    std::error_code ignored; // the copy runs like the program it copies
    std::filesystem::permissions(tmp, std::filesystem::status(argv[1]).permissions(), ignored);
    if (std::rename(tmp.c_str(), argv[5]) != 0) {
        std::fprintf(stderr, "embedfiles: cannot write %s\n", argv[5]);
        std::remove(tmp.c_str());
        return 1;
    }
    return 0;
}
