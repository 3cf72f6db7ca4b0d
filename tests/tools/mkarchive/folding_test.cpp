// Characters the station's set writes as others (ئ ة ي ك, Arabic-Indic
// digits): mkarchive stores the letter or digit the set has for each and
// says so once per character, with its count and first place; --strict
// refuses instead; the query tool finds the same documents for the text as
// the sources spell it and as the archive holds it.
#include "tests/tools/mkarchive/archive_fixture.h"
#include "tests/tools/query/program_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// The demo's forms, layouts and tables, and documents of our own.
void write_sources(const TempDir& dir, const std::string& documents) {
    for (const auto& e : fs::directory_iterator(DEMO_SOURCES))
        if (e.path().extension() == ".txt" && e.path().filename() != "documents.txt")
            fs::copy_file(e.path(), dir.path / e.path().filename());
    write_text(dir / "documents.txt", documents);
}

std::string document(int n, const std::string& subject) {
    return "document " + std::to_string(n) + " form 1001 created=01-01-01 packed=01-01-01/01\n" +
           "  1 \"" + std::to_string(n) + "\"\n  5 \"" + subject + "\"\n\n";
}

// Lines 3, 7, ... of documents.txt hold the subjects.
const std::string DOCUMENTS = document(1, "مسئول دبیرخانه") + document(2, "مدرسة علمیة") +
                              document(3, "كتاب عربي") + document(4, "سال ١٣٩٩") +
                              document(5, "رئیس مسئول");

long documents_found(const fs::path& archive, const std::string& text) {
    const ProgramRun r =
        run_program({QUERY_TOOL, archive.string(), "--format", "jsonl", "--form", "1001", text});
    EXPECT_TRUE(r.status == 0 || r.status == 1) << text << ": " << r.err;
    return std::count(r.out.begin(), r.out.end(), '\n');
}

TEST(Folding, EachCharacterTheSetWritesAsAnotherIsSaidOnceWithItsCountAndFirstPlace) {
    TempDir src("fold-src"), out("fold-out");
    write_sources(src, DOCUMENTS);
    const ProgramRun r = run_program({MKARCHIVE, src.path.string(), out.path.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string warnings[] = {
        "documents.txt:3: U+0626 'ئ' is not in the station's character set: stored as U+06CC 'ی' "
        "(3 times, first here)",
        "documents.txt:7: U+0629 'ة' is not in the station's character set: stored as U+0647 'ه' "
        "(2 times, first here)",
        "documents.txt:11: U+0643 'ك' is not in the station's character set: stored as U+06A9 'ک' "
        "(1 time, first here)",
        "documents.txt:11: U+064A 'ي' is not in the station's character set: stored as U+06CC 'ی' "
        "(1 time, first here)",
        "documents.txt:15: U+0661 '١' is not in the station's character set: stored as U+06F1 '۱' "
        "(1 time, first here)",
        "documents.txt:15: U+0663 '٣' is not in the station's character set: stored as U+06F3 '۳' "
        "(1 time, first here)",
        "documents.txt:15: U+0669 '٩' is not in the station's character set: stored as U+06F9 '۹' "
        "(2 times, first here)",
    };
    for (const std::string& w : warnings)
        EXPECT_NE(r.err.find("mkarchive: warning: " + w + "\n"), std::string::npos) << w << "\n"
                                                                                    << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), long(std::size(warnings))) << r.err;
}

TEST(Folding, StrictRefusesTheFirstOneWithItsPlaceAndWritesNothing) {
    TempDir src("fold-strict-src"), out("fold-strict-out");
    write_sources(src, DOCUMENTS);
    const ProgramRun r = run_program({MKARCHIVE, "--strict", src.path.string(), out.path.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("documents.txt:3: character U+0626 'ئ' is not in the station's character "
                         "set, which would store it as U+06CC 'ی' (refused: --strict)"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::is_empty(out.path));
    // Sources that need no folding build as they do without it.
    TempDir plain("fold-plain-src"), plain_out("fold-plain-out");
    write_sources(plain, document(1, "مسیول دبیرخانه"));
    EXPECT_EQ(run_program({MKARCHIVE, "--strict", plain.path.string(), plain_out.path.string()}).status, 0);
}

TEST(Folding, TheTextAsTheSourcesSpellItAndAsTheArchiveHoldsItFindTheSameDocuments) {
    TempDir src("fold-find-src"), out("fold-find-out");
    write_sources(src, DOCUMENTS);
    ASSERT_EQ(run_program({MKARCHIVE, src.path.string(), out.path.string()}).status, 0);
    struct Case {
        const char* spelt;
        const char* stored;
        long documents;
    };
    const Case cases[] = {
        {"مسئول", "مسیول", 2}, {"رئیس", "رییس", 1},      {"مدرسة", "مدرسه", 1},
        {"كتاب", "کتاب", 1},   {"عربي", "عربی", 1},      {"١٣٩٩", "۱۳۹۹", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(documents_found(out.path, c.spelt), c.documents) << c.spelt;
        EXPECT_EQ(documents_found(out.path, c.stored), c.documents) << c.stored;
    }
}

// A half-space the stored forms cannot show (خط‌کش: ط and ک have one code
// for both sides; آزاد‌سازی: د never joins on) would come back as none:
// said once with its count and first place, refused with --strict; one
// that the forms show (خط‌ها, after ط too) is kept and said nothing of.
TEST(Folding, AHalfSpaceTheFormsCannotShowIsSaidAndOneTheyShowIsKept) {
    TempDir src("fold-zwnj-src"), out("fold-zwnj-out");
    write_sources(src, document(1, "خط‌ها و حفظ‌یات") + document(2, "خط‌کش و آزاد‌سازی") +
                           document(3, "کتاب‌ها"));
    const ProgramRun r = run_program({MKARCHIVE, src.path.string(), out.path.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("mkarchive: warning: documents.txt:7: U+200C (half-space) cannot be "
                         "stored where the letters beside it show the same forms without it"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("(2 times, first here)\n"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // What is kept comes back out.
    const ProgramRun text = run_program({QUERY_TOOL, out.path.string(), "--form", "1001", "1001:1::=<:۰"});
    EXPECT_NE(text.out.find("موضوع: خط‌ها و حفظ‌یات\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("موضوع: خطکش و آزادسازی\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("موضوع: کتاب‌ها\n"), std::string::npos) << text.out;

    TempDir strict_out("fold-zwnj-strict");
    const ProgramRun strict =
        run_program({MKARCHIVE, "--strict", src.path.string(), strict_out.path.string()});
    EXPECT_EQ(strict.status, 1);
    EXPECT_NE(strict.err.find("documents.txt:7: U+200C (half-space) after 'ط' before 'ک' cannot be "
                              "stored"),
              std::string::npos)
        << strict.err;
    EXPECT_TRUE(fs::is_empty(strict_out.path));
}

} // namespace
