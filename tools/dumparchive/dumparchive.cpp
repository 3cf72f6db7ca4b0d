// dumparchive: an archive back into the readable sources mkarchive takes
// (national text in reading order, UTF-8): the export of an archive.
//
// What it writes always builds again: the sources are written into a
// temporary directory inside OUT-DIR, read back with mkarchive's own
// reader and written once more, and only sources that the reader takes and
// that come back the same are moved into OUT-DIR. An archive whose
// dictionary, layouts or documents the sources cannot carry (a length past
// the document buffer, a place off the page) is refused, naming the form,
// the field and the value, and nothing is written.
#include "tools/mkarchive/archive_files.h"
#include "tools/mkarchive/source_format.h"

#include "platform/platform.h"
#include "platform/standard_descriptors.h"

#include "station_version.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* USAGE =
    "usage: dumparchive ARCHIVE-DIR OUT-DIR\n"
    "\n"
    "Writes the sources of the archive in ARCHIVE-DIR (forms.txt, layout-NNNN.txt,\n"
    "tables.txt, documents.txt; see tools/mkarchive/README.md) into OUT-DIR, which\n"
    "is created when missing. mkarchive OUT-DIR gives the same archive back: sources\n"
    "that mkarchive would refuse are not written; the message names the form, the\n"
    "field and the value that cannot be carried.\n"
    "\n"
    "Exit status: 0 done, 1 unreadable archive, an archive its sources cannot carry,\n"
    "or unwritable output, 2 usage.\n";

std::vector<std::string> lines_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> words_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// What a line of the written sources stands for, in the archive's terms:
// "form 1001, field 5", "document 3 of form 1001, field 2", "form 1002,
// place of field 4", "table 903". Empty when the line says nothing more.
std::string what_the_line_is(const fs::path& dir, const std::string& file, int line) {
    const std::vector<std::string> lines = lines_of(dir / file);
    if (line < 1 || static_cast<size_t>(line) > lines.size()) return {};
    const std::vector<std::string> here = words_of(lines[static_cast<size_t>(line - 1)]);
    // The nearest line above (or this one) that begins with head.
    auto above = [&](const char* head) -> std::vector<std::string> {
        for (int i = line - 1; i >= 0; --i) {
            std::vector<std::string> w = words_of(lines[static_cast<size_t>(i)]);
            if (!w.empty() && w[0] == head) return w;
        }
        return {};
    };
    std::string what;
    if (file == "forms.txt") {
        std::vector<std::string> form = above("form");
        if (form.size() >= 2) what = "form " + form[1];
        if (here.size() >= 2 && here[0] == "field") what += ", field " + here[1];
    } else if (file == "documents.txt") {
        std::vector<std::string> doc = above("document");
        if (doc.size() >= 4) what = "document " + doc[1] + " of form " + doc[3];
        if (!here.empty() && here[0] != "document") what += ", field " + here[0];
    } else if (file == "tables.txt") {
        std::vector<std::string> table = above("table");
        if (table.size() >= 2) what = "table " + table[1];
    } else if (file.rfind("layout-", 0) == 0 && file.size() >= 11) {
        what = "form " + file.substr(7, 4) + " layout";
        if (here.size() >= 2 && here[0] == "place") what += ", place of field " + here[1];
        if (here.size() >= 2 && here[0] == "colour") what += ", colour " + here[1];
    }
    return what;
}

// The sources' files in dir, each with its text.
std::vector<std::pair<std::string, std::string>> sources_in(const fs::path& dir) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        files.emplace_back(e.path().filename().string(), text.str());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Removes the directory it names when it goes out of scope.
struct Scratch {
    fs::path path;
    ~Scratch() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

bool make_scratch(const fs::path& in, Scratch& s, std::string& why) {
    std::string pattern = (in / ".dumparchive-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        why = "cannot make a directory in " + in.string() + ": " + std::strerror(errno);
        return false;
    }
    s.path = pattern;
    return true;
}

// Writes the sources of a into out (which exists) when mkarchive would
// build them into the same archive again; otherwise says why, and writes
// nothing.
bool dump_checked(const archive::Archive& a, const fs::path& out, std::string& why) {
    Scratch first, second;
    if (!make_scratch(out, first, why) || !make_scratch(out, second, why)) return false;
    if (!archive::write_sources(a, first.path.string(), why)) return false;
    archive::Archive back;
    archive::SourceError err;
    if (!archive::read_sources(first.path.string(), back, err)) {
        const std::string what = what_the_line_is(first.path, err.file, err.line);
        why = (what.empty() ? "" : what + ": ") + err.reason + "; mkarchive would refuse " +
              err.file + (err.line ? " line " + std::to_string(err.line) : "") +
              " of its sources, so none are written";
        return false;
    }
    if (!archive::write_sources(back, second.path.string(), why)) return false;
    const auto written = sources_in(first.path), again = sources_in(second.path);
    for (size_t i = 0; i < written.size(); ++i) {
        if (i < again.size() && written[i] == again[i]) continue;
        const std::string& name = written[i].first;
        // The first line where they part.
        std::istringstream x(written[i].second), y(i < again.size() ? again[i].second : "");
        std::string lx, ly;
        int line = 1;
        while (std::getline(x, lx) && std::getline(y, ly) && lx == ly) ++line;
        const std::string what = what_the_line_is(first.path, name, line);
        why = (what.empty() ? "" : what + ": ") + "\"" + lx + "\" would not come back the same (" +
              name + " line " + std::to_string(line) + "), so no sources are written";
        return false;
    }
    for (const auto& [name, text] : written) {
        std::error_code ec;
        fs::rename(first.path / name, out / name, ec);
        if (ec) {
            why = "cannot write " + (out / name).string() + ": " + ec.message();
            return false;
        }
    }
    return true;
}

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
    fs::create_directories(argv[2], ec);
    if (!dump_checked(a, argv[2], why)) {
        std::fprintf(stderr, "dumparchive: %s: %s\n", argv[1], why.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    platform::keep_standard_descriptors();
    if (const int v = answer_version(argc, argv, "dumparchive"); v >= 0) return v;
    platform::exit_program(run(argc, argv));
}
