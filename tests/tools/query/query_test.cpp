// The query tool on the demo archive: its exit statuses and messages, the
// documents it writes in each format checked against the demo sources, an
// archive left exactly as it was, and damaged archives read without a
// crash.
#include "tests/tools/query/book_archive.h"
#include "tests/tools/query/program_run.h"

#include "archive/scramble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const std::string DEMO = STATION_DEMO_DIR;

ProgramRun query(std::vector<std::string> args) {
    args.insert(args.begin(), QUERY_TOOL);
    return run_program(args);
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void spit(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A scratch directory with a copy of the demo archive's files.
struct ArchiveCopy {
    fs::path dir;
    ArchiveCopy() {
        std::string pattern = (fs::temp_directory_path() / "query-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        dir = pattern;
        for (const auto& e : fs::directory_iterator(DEMO))
            if (e.is_regular_file() && e.path().filename() != "station")
                fs::copy_file(e.path(), dir / e.path().filename());
    }
    ~ArchiveCopy() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Name, size and bytes of every file: what "unchanged" means.
    std::map<std::string, std::string> state() const {
        std::map<std::string, std::string> s;
        for (const auto& e : fs::directory_iterator(dir))
            s[e.path().filename().string()] =
                std::to_string(fs::last_write_time(e.path()).time_since_epoch().count()) + ":" +
                slurp(e.path());
        return s;
    }
};

struct StatusCase {
    const char* what;
    std::vector<std::string> args;
    int status;
    const char* says; // on standard error ("" for nothing in particular)
    bool nothing_kept = false; // status 6 with no answer left to write
};

TEST(QueryTool, ExitStatusSaysWhetherAnswersCameAndRefusesBadArgumentsWithAUsageLine) {
    const std::string no_archive = fs::temp_directory_path().string();
    const std::vector<StatusCase> cases = {
        {"answers", {DEMO, "کتابخانه"}, 0, ""},
        {"no answers", {DEMO, "واژه‌ای‌که‌نیست"}, 1, ""},
        {"answers, but none of the form", {DEMO, "--form", "2001", "1001:5:::انتقال"}, 1, ""},
        {"no arguments", {}, 2, "usage: query"},
        {"no criterion", {DEMO}, 2, "no criterion"},
        {"not an archive", {no_archive, "کتابخانه"}, 4, "no VELOR.OVR"},
        // The operator's directory is a plain path: not found in another case.
        {"directory in another case",
         {std::string(DEMO) + "/../DEMO", "کتابخانه"},
         4,
         "no directory"},
        {"unknown format", {DEMO, "--format", "xml", "کتابخانه"}, 2, "unknown format 'xml'"},
        {"bad form code", {DEMO, "--form", "10a1", "کتابخانه"}, 2, "not four digits"},
        {"form the archive lacks", {DEMO, "--form", "3001", "کتابخانه"}, 2, "no form 3001"},
        {"field the form lacks", {DEMO, "1001:99:::سند"}, 2, "has no field 99"},
        {"unknown operator", {DEMO, "1002:5::<>:۱۳۷۱"}, 2, "unknown operator '<>'"},
        {"operator without a field",
         {DEMO, "1002:::>=:۱۳۷۱"},
         2,
         "give the form code and the field"},
        {"connective at the end", {DEMO, "کتابخانه", "&"}, 2, "joins nothing"},
        {"two connectives",
         {DEMO, "کتابخانه", "&", "|", "اسناد"},
         2,
         "stands between two criteria"},
        {"reference to an earlier query", {DEMO, "\"1\""}, 2, "earlier query"},
        {"value longer than a row holds", {DEMO, std::string(81, 'x')}, 2, "longer than 80"},
        {"eleven criteria",
         {DEMO, "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"},
         2,
         "at most 10 criteria"},
        {"csv of several forms",
         {DEMO, "--format", "csv", "کتابخانه"},
         2,
         "forms 1001, 1002, 2001"},
        {"unknown option", {DEMO, "--hits", "5", "کتابخانه"}, 2, "unknown option --hits"},
        {"a limit of no hits", {DEMO, "--limit", "0", "کتابخانه"}, 2, "--limit '0'"},
        {"a limit that is no number", {DEMO, "--limit", "5x", "کتابخانه"}, 2, "--limit '5x'"},
        // characters the station's set cannot hold, named
        {"text that is not UTF-8", {DEMO, "\xff\xfe"}, 2, "byte 0xFF at 1 of the text is not UTF-8"},
        {"an emoji", {DEMO, "کتاب😀"}, 2, "U+1F600 '😀' is not in the station's character set"},
        {"Latin text with a byte 0xFF", {DEMO, "--latin", "ab\xff"}, 2, "byte 0xFF"},
        {"a Latin field with a letter beyond ASCII", {DEMO, "1002:3:::café"}, 2, "byte 0xC3"},
        // the limit cuts: what it kept is written, and the status says so
        {"a limit that cuts", {DEMO, "--limit", "3", "کتابخانه"}, 6,
         "criterion 1 has 121 hits; the limit of 3 kept"},
        {"a limit that does not cut", {DEMO, "--limit", "121", "کتابخانه"}, 0, ""},
        // 41 documents hold both words, but the first hit of each is in
        // another document: the cut left none, which is no "no answers"
        {"a limit that cuts the answers to none",
         {DEMO, "--limit", "1", "کتابخانه", "&", "اسناد"},
         6,
         "criterion 2 has 207 hits; the limit of 1 kept",
         true},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun r = query(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        if (c.status == 2) {
            EXPECT_NE(r.err.find("usage: query ARCHIVE-DIR"), std::string::npos) << r.err;
            EXPECT_EQ(r.out, "");
        }
        if (c.status == 1 || c.status == 4) {
            EXPECT_EQ(r.out, "");
        }
        if (c.status == 6) {
            EXPECT_EQ(r.out.empty(), c.nothing_kept) << r.out;
        }
        if (c.status == 4) {
            EXPECT_EQ(r.err.find("usage"), std::string::npos) << r.err;
        }
    }
}

// An archive whose files cannot be read is no empty answer: status 4, the
// file named on standard error, nothing on standard output.
TEST(QueryTool, AnArchiveThatCannotBeReadEndsWithStatusFourNotAsNoAnswers) {
    struct Case {
        const char* what;
        const char* file;
        bool directory; // else the file is removed
        const char* says;
    };
    const Case cases[] = {
        {"address table a directory", "RBA.dat", true, "RBA.dat could not be read"},
        {"document data file a directory", "VELOR.OVR", true, "VELOR.OVR could not be read"},
        {"document data file missing", "VELOR.OVR", false, "no VELOR.OVR"},
        {"dictionary missing", "DataDict.dat", false, "DataDict.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ArchiveCopy copy;
        fs::remove(copy.dir / c.file);
        if (c.directory) fs::create_directory(copy.dir / c.file);
        const ProgramRun r = query({copy.dir.string(), "کتابخانه"});
        EXPECT_EQ(r.status, 4) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST(QueryTool, HelpSaysWhatItDoesOnStandardOutput) {
    const ProgramRun r = query({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* part : {"usage: query", "--format", "--form", "--limit", "Exit status"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part;
    for (int status = 0; status <= 6; ++status)
        EXPECT_NE(r.out.find("\n  " + std::to_string(status) + "  "), std::string::npos)
            << "exit status " << status;
}

// With standard output closed the first file the tool opened would be
// descriptor 1, and the export written into it: the tool holds the number,
// writes nothing anywhere and says it cannot write.
TEST(QueryTool, StandardOutputClosedEndsWithStatusThreeAndNothingWritten) {
    ArchiveCopy copy;
    const fs::path scratch = copy.dir.string() + "-cwd";
    fs::create_directory(scratch);
    const auto before = copy.state();
    for (const char* format : {"text", "csv"}) {
        SCOPED_TRACE(format);
        const ProgramRun r = run_program(
            {QUERY_TOOL, copy.dir.string(), "--format", format, "--form", "1001", "کتابخانه"},
            scratch.string(), 60000, true);
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_NE(r.err.find("standard output is closed"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(copy.state(), before);
    EXPECT_TRUE(fs::is_empty(scratch));
    fs::remove_all(scratch);
}

struct ExportCase {
    const char* format;
    std::vector<std::string> criteria;
    std::vector<std::string> check; // --form / --contains for the checker
};

TEST(QueryTool, DocumentsOfEachFormatHoldWhatTheDemoSourcesGive) {
    const std::vector<ExportCase> cases = {
        {"text", {"کتابخانه"}, {"--contains", "کتابخانه"}},
        {"jsonl", {"کتابخانه"}, {"--contains", "کتابخانه"}},
        {"csv", {"--form", "1001", "کتابخانه"}, {"--form", "1001", "--contains", "کتابخانه"}},
        {"csv", {"--form", "1002", "کتابخانه"}, {"--form", "1002", "--contains", "کتابخانه"}},
        // every document of a form, its repeated fields and subfields too
        {"text", {"--form", "2001", "2001:3::=<:۰"}, {"--form", "2001"}},
        {"jsonl", {"--form", "2001", "2001:3::=<:۰"}, {"--form", "2001"}},
        {"csv", {"--form", "2001", "2001:3::=<:۰"}, {"--form", "2001"}},
        {"text", {"1001:1::=<:۰"}, {"--form", "1001"}},
        {"jsonl", {"1002:5::=<:۰"}, {"--form", "1002"}},
    };
    ArchiveCopy scratch;
    for (const ExportCase& c : cases) {
        std::vector<std::string> args = {DEMO, "--format", c.format};
        args.insert(args.end(), c.criteria.begin(), c.criteria.end());
        SCOPED_TRACE(std::string(c.format) + " " + c.criteria.back());
        const ProgramRun r = query(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const fs::path file = scratch.dir / "export";
        spit(file, r.out);
        const ProgramRun checked = check_export(c.format, file.string(), c.check);
        EXPECT_EQ(checked.status, 0) << checked.err;
        EXPECT_FALSE(document_numbers(checked.out).empty());
    }
}

TEST(QueryTool, TheArchiveStaysExactlyAsItWasAndNothingIsAddedBesideIt) {
    ArchiveCopy copy;
    const auto before = copy.state();
    for (const char* format : {"text", "jsonl"}) {
        const ProgramRun r =
            query({copy.dir.string(), "--format", format, "اسناد", "|", "1002:5::>=:۱۳۷۱"});
        EXPECT_EQ(r.status, 0) << r.err;
    }
    // Indexes the station would rebuild are not rebuilt here either.
    fs::remove(copy.dir / "DataDict.ndx");
    const auto without_index = copy.state();
    EXPECT_EQ(query({copy.dir.string(), "1002:5::>=:۱۳۷۱"}).status, 0);
    EXPECT_EQ(copy.state(), without_index);
    EXPECT_EQ(before.size(), without_index.size() + 1);
}

// The demo's VELOR.OVR with document doc's record changed by damage.
void damage_record(const fs::path& dir, long doc,
                   const std::function<void(std::string& record)>& damage) {
    std::string rba = slurp(dir / "RBA.dat");
    ASSERT_GE(rba.size(), size_t(doc * 4 + 4));
    const auto* a = reinterpret_cast<const uint8_t*>(rba.data() + doc * 4);
    const long at = long(a[0] | a[1] << 8 | a[2] << 16 | uint32_t(a[3]) << 24);
    std::string data = slurp(dir / "VELOR.OVR");
    ASSERT_LT(at + 23, long(data.size()));
    std::string head = data.substr(size_t(at), 23);
    descramble_block(reinterpret_cast<uint8_t*>(head.data()), head.size());
    const long length = std::stol(head.substr(7, 5));
    std::string record = data.substr(size_t(at), size_t(length));
    descramble_block(reinterpret_cast<uint8_t*>(record.data()), record.size());
    damage(record);
    descramble_block(reinterpret_cast<uint8_t*>(record.data()), record.size());
    data.replace(size_t(at), size_t(length), record);
    spit(dir / "VELOR.OVR", data);
}

TEST(QueryTool, ABrokenRecordIsLeftOutAndNamedAndRecordsTheAddressTableDoesNotNameAreNoAnswers) {
    ArchiveCopy copy;
    // Document 3's items break off (a value byte that is no value byte),
    // document 6's address leads to document 3's record, and document 9's
    // far past the end of the data file: the records of 6 and 9 are no
    // document's, and no answer.
    damage_record(copy.dir, 3, [](std::string& r) { r[r.size() - 3] = 0x05; });
    std::string rba = slurp(copy.dir / "RBA.dat");
    rba.replace(6 * 4, 4, rba.substr(3 * 4, 4));
    rba.replace(9 * 4, 4, std::string("\xff\xff\xff\x70", 4));
    spit(copy.dir / "RBA.dat", rba);

    for (const char* format : {"jsonl", "csv", "text"}) {
        SCOPED_TRACE(format);
        const ProgramRun r =
            query({copy.dir.string(), "--format", format, "--form", "1001", "1001:1::=<:۰"});
        EXPECT_EQ(r.status, 5) << r.err;
        EXPECT_NE(r.err.find("document 3 breaks off; document left out"), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("1 of 102 documents left out"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("document 6"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("document 9"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("IEDF"), std::string::npos);
        // The others are there, each whole, as the sources give them.
        const fs::path file = copy.dir / "export";
        spit(file, r.out);
        const ProgramRun checked = check_export(format, file.string(), {"--form", "1001"});
        EXPECT_EQ(checked.status, 0) << checked.err;
        const std::vector<long> numbers = document_numbers(checked.out);
        EXPECT_EQ(numbers.size(), 101u);
        for (long gone : {3, 6, 9})
            EXPECT_EQ(std::count(numbers.begin(), numbers.end(), gone), 0) << gone;
    }

    // Left out under a limit that cut: 5 wins, and both are said.
    const ProgramRun cut =
        query({copy.dir.string(), "--format", "jsonl", "--limit", "5", "1001:1::=<:۰"});
    EXPECT_EQ(cut.status, 5) << cut.err;
    EXPECT_NE(cut.err.find("document 3 breaks off; document left out"), std::string::npos)
        << cut.err;
    EXPECT_NE(cut.err.find("1 of 5 documents left out"), std::string::npos) << cut.err;
    EXPECT_NE(cut.err.find("the limit of 5 kept"), std::string::npos) << cut.err;
    EXPECT_EQ(std::count(cut.out.begin(), cut.out.end(), '\n'), 4);

    // Every answer's record broken (document 3 alone has letter number
    // 1021): nothing could be read, which is status 4, not 5.
    const ProgramRun none = query({copy.dir.string(), "--format", "jsonl", "1001:1::=:۱۰۲۱"});
    EXPECT_EQ(none.status, 4) << none.err;
    EXPECT_NE(none.err.find("no document of the answers has a readable record"), std::string::npos)
        << none.err;
    EXPECT_EQ(none.out, "");
}

// A form of hard values, its sources written here and built with
// mkarchive: half-spaces after ط and ظ, blanks the values hold, control
// bytes, labels taken twice or left out. Every format is checked against
// these sources by check_export.py, a document with a broken record
// among them.
TEST(QueryTool, HardValuesComeOutAsTheSourcesHoldThemInEveryFormat) {
    ArchiveCopy scratch;
    const fs::path sources = scratch.dir / "hard";
    const fs::path archive = scratch.dir / "hard-archive";
    fs::create_directories(sources);
    spit(sources / "forms.txt",
         "form 3001 title=\"آزمون‌ها\"\n"
         "  field 1 type=nA len=40 label=\"عنوان\" heading=\"عنوان\" width=20 column=1\n"
         "  field 2 type=A len=40 label=\"کد\" heading=\"کد\" width=12 column=2\n"
         "  field 3 type=nT len=400 label=\"متن\"\n"
         "  field 4 type=T len=400 label=\"Text\"\n"
         "  field 5 type=nA len=40 label=\"عنوان\"\n"
         "  field 6 type=nA len=20\n"
         "  field 7 type=L len=0 label=\"نشانی\"\n"
         "  field 7.1 type=nA len=20 occ=2 label=\"شهر\"\n"
         "  field 7.2 type=nA len=20 occ=2 label=\"شهر\"\n"
         "  field 8 type=nA len=20 label=\"form\"\n");
    spit(sources / "documents.txt",
         "document 1 form 3001 created=02-04-05 packed=03-01-02/13\n"
         "  1 \"خط‌ها و لفظ‌ها\"\n"
         "  2 \"  lead\\x1Bx\\x7Fy\"\n"
         "  3 \"سطر اول  \"\n"
         "    \"\"\n"
         "    \"    تورفته\"\n"
         "  4 \"first  \"\n"
         "    \"\"\n"
         "    \"    indented\\x1B\"\n"
         "  5 \"حفظ‌یات\"\n"
         "  6 \"بی‌نام\"\n"
         "  7.1[0] \"تهران\"\n"
         "  7.2[0] \"شیراز\"\n"
         "  7.1[1] \"خط‌ها\"\n"
         "  8 \"فرم\"\n"
         "document 2 form 3001 created=02-04-05 packed=03-01-02/13\n"
         "  1 \"  پیش از آن دو فاصله\"\n"
         "  2 \"a,b \\\"c\\\"\"\n"
         "  4 \"\\x00zero\"\n"
         "document 3 form 3001 created=02-04-05 packed=03-01-02/13\n"
         "  1 \"شکسته\"\n"
         "  5 \"ناتمام\"\n"
         "document 4 form 3001 created=02-04-05 packed=03-01-02/13\n"
         "  1 \"ساده\"\n");
    const ProgramRun built =
        run_program({MKARCHIVE_TOOL, sources.string(), archive.string()});
    ASSERT_EQ(built.status, 0) << built.err;
    // No half-space of these sources is lost: mkarchive says nothing of one.
    EXPECT_EQ(built.err.find("half-space"), std::string::npos) << built.err;
    damage_record(archive, 3, [](std::string& r) { r[r.size() - 3] = 0x05; });

    for (const char* format : {"text", "jsonl", "csv"}) {
        SCOPED_TRACE(format);
        const ProgramRun r =
            query({archive.string(), "--format", format, "--form", "3001", "3001:1::=<:ا"});
        EXPECT_EQ(r.status, 5) << r.err;
        EXPECT_NE(r.err.find("document 3 breaks off"), std::string::npos) << r.err;
        const fs::path file = scratch.dir / "export";
        spit(file, r.out);
        const ProgramRun checked =
            check_export_of(sources.string(), format, file.string(), {"--form", "3001"});
        EXPECT_EQ(checked.status, 0) << checked.err;
        EXPECT_EQ(document_numbers(checked.out), (std::vector<long>{1, 2, 4}));
    }
    // The export holds the half-spaces after ط and ظ, and names of their
    // own for the labels taken twice.
    const ProgramRun text = query({archive.string(), "3001:1::=<:ا"});
    for (const char* part : {"عنوان: خط‌ها و لفظ‌ها\n", "عنوان (field 5): حفظ‌یات\n",
                             "\n6: بی‌نام\n", "نشانی 2/شهر: خط‌ها\n", "نشانی 1/شهر (subfield 2): شیراز\n",
                             "کد:   lead␛x␡y\n", "Text: first  \n  \n      indented␛\n"})
        EXPECT_NE(text.out.find(part), std::string::npos) << part << "\n" << text.out;
}

// The 38,000 books: every one of the 9,577 whose title holds "harbour"
// comes out, in one run; the station's limit, asked for, cuts them.
TEST(QueryTool, AWordOfNineThousandBooksGivesThemAllAndALimitCutsThemWithStatusSix) {
    ArchiveCopy scratch;
    const fs::path archive = scratch.dir / "books";
    const ProgramRun built = book_archive::build(scratch.dir, archive);
    ASSERT_EQ(built.status, 0) << built.err;
    const book_archive::Held held = book_archive::read_held(scratch.dir / "sources");
    ASSERT_EQ(held.harbour.size(), size_t(book_archive::HARBOUR_BOOKS));

    auto documents = [](const std::string& jsonl) {
        std::set<long> out;
        const std::regex number(R"(^\{"document":(\d+),)");
        std::istringstream in(jsonl);
        std::string line;
        std::smatch m;
        while (std::getline(in, line))
            if (std::regex_search(line, m, number)) out.insert(std::stol(m[1]));
        return out;
    };
    const ProgramRun all = query({archive.string(), "--format", "jsonl", "1002:3:::harbour"});
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(all.err, "");
    EXPECT_EQ(documents(all.out), held.harbour);

    const ProgramRun cut =
        query({archive.string(), "--format", "jsonl", "--limit", "5999", "1002:3:::harbour"});
    EXPECT_EQ(cut.status, 6) << cut.err;
    EXPECT_NE(cut.err.find("criterion 1 has 9577 hits; the limit of 5999 kept"), std::string::npos)
        << cut.err;
    const std::set<long> kept = documents(cut.out);
    EXPECT_EQ(kept.size(), 5999u);
    EXPECT_TRUE(std::includes(held.harbour.begin(), held.harbour.end(), kept.begin(), kept.end()));

    // "=" finds the publishers that are the text whole, blanks around them
    // left out; the text alone finds every one that holds it.
    for (const auto& [publisher, n] : held.publishers) {
        SCOPED_TRACE(publisher);
        const ProgramRun r =
            query({archive.string(), "--format", "jsonl", "1002:7::=:" + publisher});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(long(documents(r.out).size()), n);
    }
    ASSERT_EQ(held.publishers.at("نشر"), 300);
    EXPECT_EQ(documents(query({archive.string(), "--format", "jsonl", "1002:7:::نشر"}).out).size(),
              5000u);
}

TEST(QueryTool, AnAddressTableThatNamesNoRecordGivesNoAnswersAndStatusOne) {
    ArchiveCopy copy;
    // Every address -1: the words still stand in VELOR.OVR, but in no
    // record the table names, so they are no answers (not unreadable ones).
    spit(copy.dir / "RBA.dat", std::string(slurp(copy.dir / "RBA.dat").size(), '\xff'));
    const ProgramRun r =
        query({copy.dir.string(), "--format", "jsonl", "--form", "1001", "1001:1::=<:۰"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.find("readable record"), std::string::npos) << r.err;
}

} // namespace
