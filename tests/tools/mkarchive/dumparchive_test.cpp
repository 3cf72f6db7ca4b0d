// dumparchive over damaged dictionaries and layouts: each dump either is
// refused (exit status 1, the form, the field and the value named, nothing
// written) or builds again with mkarchive into an archive whose dump is the
// same sources.
#include "tests/tools/mkarchive/archive_fixture.h"
#include "tests/tools/query/program_run.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

namespace fs = std::filesystem;

constexpr int DATADICT_RECORD = 73;
constexpr int LAYOUT_ENTRY = 21;

// The demo archive, built once for the whole suite.
class DumpArchive : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        demo_ = new TempDir("dump-demo");
        ProgramRun made = run_program({MKARCHIVE, DEMO_SOURCES, demo_->path.string()});
        ASSERT_EQ(made.status, 0) << made.err;
    }
    static void TearDownTestSuite() {
        delete demo_;
        demo_ = nullptr;
    }

    // A copy of the demo archive with one file changed by damage.
    void damaged(const std::string& file, const std::function<void(std::string&)>& damage) {
        fs::copy(demo_->path, archive_.path,
                 fs::copy_options::overwrite_existing | fs::copy_options::recursive);
        std::string bytes = file_text(archive_ / file);
        damage(bytes);
        write_text(archive_ / file, bytes);
    }

    // Runs dumparchive and holds it to its promise; the run is returned.
    ProgramRun dump_and_check(const std::string& what) {
        SCOPED_TRACE(what);
        ProgramRun dump = run_program({DUMPARCHIVE, archive_.path.string(), out_.path.string()});
        EXPECT_TRUE(dump.status == 0 || dump.status == 1) << dump.status << " " << dump.err;
        if (dump.status != 0) {
            EXPECT_TRUE(fs::is_empty(out_.path)) << "a refused dump wrote sources";
            return dump;
        }
        // It builds again, and the dump of what it builds is the same.
        TempDir rebuilt("dump-rebuilt"), again("dump-again");
        ProgramRun make = run_program({MKARCHIVE, out_.path.string(), rebuilt.path.string()});
        EXPECT_EQ(make.status, 0) << "mkarchive refuses what dumparchive wrote: " << make.err;
        if (make.status != 0) return dump;
        ProgramRun redump = run_program({DUMPARCHIVE, rebuilt.path.string(), again.path.string()});
        EXPECT_EQ(redump.status, 0) << redump.err;
        for (const auto& e : fs::directory_iterator(out_.path)) {
            const std::string name = e.path().filename().string();
            EXPECT_TRUE(file_text(out_ / name) == file_text(again / name))
                << name << " came back changed";
        }
        return dump;
    }

    static TempDir* demo_;
    TempDir archive_{"dump-archive"}, out_{"dump-out"};
};

TempDir* DumpArchive::demo_ = nullptr;

// The live DataDict record of form 1001's field (and subfield) in the file.
size_t record_of(const std::string& datadict, uint8_t field, uint8_t sub) {
    for (size_t at = DATADICT_RECORD; at + DATADICT_RECORD <= datadict.size();
         at += DATADICT_RECORD)
        if (std::memcmp(datadict.data() + at, "\0\0\0\0\x10\x01", 6) == 0 &&
            uint8_t(datadict[at + 6]) == field && uint8_t(datadict[at + 7]) == sub)
            return at;
    ADD_FAILURE() << "no record of field " << int(field);
    return 0;
}

void put16(std::string& b, size_t at, int v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

struct DictDamage {
    const char* what;
    uint8_t field;
    int offset; // in the record
    int bytes;  // 1 or 2
    int value;
    // Words the refusal names; none: the dump must build again.
    std::vector<std::string> named;
};

TEST_F(DumpArchive, EveryDamagedDictionaryIsRefusedByNameOrBuildsAgain) {
    // Form 1001: field 5 (len 60, text), 6 (occ 4, stride 30), 8 (a long
    // text at 297).
    // clang-format off
    const DictDamage cases[] = {
        {"a length past the buffer",     5, 40, 2, 32767,  {"form 1001", "field 5", "len=32767"}},
        {"a place near the buffer end",  5, 44, 2, 31999,  {"form 1001", "field 5", "31999"}},
        {"a length of zero",             5, 40, 2, 0,      {"form 1001", "field 5", "len=0"}},
        {"a negative length",            5, 40, 2, -1,     {"form 1001", "field 5", "len=-1"}},
        {"a long text past the buffer",  8, 40, 2, 32000,  {"form 1001", "field 8", "32000"}},
        {"a negative place",             5, 44, 2, -100,   {"form 1001", "field 5", "at=-100"}},
        {"a place over another field",   5, 44, 2, 0,      {"form 1001", "field 5", "overlaps"}},
        {"no occurrences",               6, 42, 1, 0,      {"form 1001", "field 6", "occ=0"}},
        {"too many occurrences",         6, 42, 1, 255,    {"form 1001", "field 6", "occ=255"}},
        {"occurrences on one another",   6, 46, 2, 0,      {"form 1001", "field 6", "overlaps"}},
        {"a stride backwards",           6, 46, 2, -30,    {"form 1001", "field 6", "overlaps"}},
        {"a label type with values",     5, 38, 1, 'L',    {"form 1001", "field 5"}},
        {"a field number changed",       5,  6, 1, 0,      {"form 1001", "field 5"}},
        {"a subfield out of nothing",    5,  7, 1, 255,    {"form 1001", "field 5"}},
        {"flags beyond the two",         5, 39, 1, 255,    {"form 1001", "field 5", "flags=255"}},
        {"a summary width past a row",   5, 70, 1, 200,    {"form 1001", "field 5", "width=200"}},
        {"a summary column past a row",  5, 71, 1, 200,    {"form 1001", "field 5", "column=200"}},
        {"an unknown type byte",         5, 38, 1, 0,      {}},
        {"a word of all ones",           5, 48, 2, 65535,  {}},
        {"no summary column",            5, 71, 1, 0,      {}},
        {"a label byte of 255",          5, 23, 1, 255,    {}},
        {"a heading holding NUL",        5, 60, 1, 0,      {}},
    };
    // clang-format on
    for (const DictDamage& c : cases) {
        damaged("DataDict.dat", [&](std::string& b) {
            const size_t at = record_of(b, c.field, 0) + size_t(c.offset);
            if (c.bytes == 2)
                put16(b, at, c.value);
            else
                b[at] = char(c.value);
        });
        const ProgramRun dump = dump_and_check(c.what);
        EXPECT_EQ(dump.status, c.named.empty() ? 0 : 1) << c.what << ": " << dump.err;
        for (const std::string& word : c.named)
            EXPECT_NE(dump.err.find(word), std::string::npos) << c.what << ": " << dump.err;
        fs::remove_all(out_.path);
        fs::create_directories(out_.path);
    }
}

TEST_F(DumpArchive, LayoutPlacesOffTheirPageAreRefusedByName) {
    // The layout of form 1001: its pages, colours, then the field table;
    // the trailer gives the counts.
    struct Case {
        const char* what;
        int offset, value;
        std::vector<std::string> named;
    } cases[] = {
        {"a page the layout does not have", 3, 99, {"form 1001", "place of field", "page 99"}},
        {"a row below the page", 14, 30, {"form 1001", "place of field", "row=30"}},
        {"a column past the row", 15, 200, {"form 1001", "place of field", "col=200"}},
    };
    for (const Case& c : cases) {
        damaged("DECF1001.001", [&](std::string& b) {
            const int fields = uint8_t(b[b.size() - 4]) | uint8_t(b[b.size() - 3]) << 8;
            const size_t first = b.size() - 6 - size_t(fields) * LAYOUT_ENTRY;
            b[first + size_t(c.offset)] = char(c.value);
        });
        const ProgramRun dump = dump_and_check(c.what);
        EXPECT_EQ(dump.status, 1) << c.what;
        for (const std::string& word : c.named)
            EXPECT_NE(dump.err.find(word), std::string::npos) << c.what << ": " << dump.err;
        fs::remove_all(out_.path);
        fs::create_directories(out_.path);
    }
}

TEST_F(DumpArchive, TheDemoArchiveDumpsAndNothingElseIsLeftInTheOutput) {
    damaged("DataDict.dat", [](std::string&) {});
    ASSERT_EQ(dump_and_check("the demo").status, 0);
    int files = 0;
    for (const auto& e : fs::directory_iterator(out_.path)) {
        EXPECT_NE(e.path().filename().string()[0], '.') << "a temporary left: " << e.path();
        ++files;
    }
    EXPECT_EQ(files, 6); // forms, three layouts, tables, documents
}

} // namespace
