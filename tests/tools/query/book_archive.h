// A generated archive of 38,000 books (the demo's forms, layouts and code
// tables, documents of its own), built with mkarchive, and what its sources
// hold, read back from the documents.txt written here by a reader of this
// file's own. Its values are chosen so that a value holding another is
// common: 9,577 Latin titles hold "harbour" (a few of them are exactly it),
// and the publishers holding نشر are 5,000, of which only 300 are exactly
// نشر. A blank before a publisher (reading order) is stored, and is no
// part of the value a search or the ranking compares.
#pragma once

#include "tests/tools/query/program_run.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace book_archive {

constexpr long BOOKS = 38000;
constexpr long HARBOUR_BOOKS = 9577;

// What the sources hold, as read back from them.
struct Held {
    // Field 7 (publisher), the blanks around each value left out: its
    // documents.
    std::map<std::string, long> publishers;
    // Documents whose field 3 (Latin title) holds "harbour".
    std::set<long> harbour;
};

// The publisher and Latin title of book i (1 to BOOKS): multiplying by a
// number prime to BOOKS spreads each kind over the archive.
inline std::string publisher(long i) {
    const long p = i * 104729 % BOOKS;
    if (p < 300) return "نشر";
    if (p < 1800) return "نشر نی";
    if (p < 2500) return "نشر نی تهران";
    if (p < 3400) return "نشرنو";
    if (p < 4000) return "  نشر نی";
    if (p < 4600) return "نشر چشمه";
    if (p < 5000) return "چاپ و نشر";
    if (p < 20000) return "امیرکبیر";
    return "سروش";
}
inline std::string latin_title(long i) {
    if (i * 7919 % BOOKS < HARBOUR_BOOKS) {
        static const char* const kinds[] = {"harbour", "old harbour", "harbour master",
                                            "the harbour road", "harbour"};
        return kinds[i % 5];
    }
    static const char* const others[] = {"river", "harbor", "market town"};
    return others[i % 3];
}

inline std::string persian_digits(long n) {
    static const char* const digits[] = {"۰", "۱", "۲", "۳", "۴", "۵", "۶", "۷", "۸", "۹"};
    std::string out;
    for (char c : std::to_string(n)) out += digits[c - '0'];
    return out;
}

// The sources in dir/sources: forms, layouts and tables of the demo.
inline void write_sources(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    fs::create_directories(dir);
    for (const char* f : {"forms.txt", "layout-1001.txt", "layout-1002.txt", "layout-2001.txt",
                          "tables.txt"})
        fs::copy_file(fs::path(DEMO_SOURCES) / f, dir / f, fs::copy_options::overwrite_existing);
    std::ofstream out(dir / "documents.txt", std::ios::binary | std::ios::trunc);
    for (long i = 1; i <= BOOKS; ++i) {
        out << "document " << i << " form 1002 created=02-04-05 packed=03-01-02/13\n"
            << "  1 \"کتاب " << persian_digits(i) << "\"\n"
            << "  3 \"" << latin_title(i) << "\"\n"
            << "  5 \"" << persian_digits(1300 + i % 100) << "\"\n"
            << "  7 \"" << publisher(i) << "\"\n";
    }
}

// The reader: documents.txt of dir, its field 3 and 7 values.
inline Held read_held(const std::filesystem::path& dir) {
    Held held;
    std::ifstream in(dir / "documents.txt");
    const std::regex document(R"(^document (\d+) form 1002)");
    const std::regex value(R"(^\s+(3|7) "([^"]*)\"\s*$)");
    std::string line;
    long doc = -1;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, document)) {
            doc = std::stol(m[1]);
        } else if (std::regex_search(line, m, value)) {
            std::string v = m[2];
            const size_t from = v.find_first_not_of(' ');
            v = from == std::string::npos ? "" : v.substr(from, v.find_last_not_of(' ') - from + 1);
            if (m[1] == "7")
                ++held.publishers[v];
            else if (v.find("harbour") != std::string::npos)
                held.harbour.insert(doc);
        }
    }
    return held;
}

// Sources in dir/sources and the archive built from them into out (a
// station directory, or a new one); mkarchive's run.
inline ProgramRun build(const std::filesystem::path& dir, const std::filesystem::path& out) {
    write_sources(dir / "sources");
    return run_program({MKARCHIVE_TOOL, (dir / "sources").string(), out.string()}, "", 300000);
}

} // namespace book_archive
