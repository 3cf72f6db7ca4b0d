// Words with brackets, quotes, digits and Latin typed on the query form of
// the real station: the row holds the bytes the archive builder stores for
// the same words, and the station finds as many documents as the query
// tool does for them, on an archive built from sources holding them.
#include "tests/screens/search_screen.h"

#include "charset/charset.h"
#include "tests/tools/query/program_run.h"
#include "tools/mkarchive/archive_text.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

struct TypedWord {
    const char* text;          // in reading order
    std::vector<const char*> values; // the documents' subjects that hold it (and one that does not)
};

// Each typed as the operator types it; F9 around Latin.
const TypedWord WORDS[] = {
    {"(نظامی)", {"(نظامی)", "خمسه (نظامی) گنجوی", "نظامی"}},
    {"(1337)", {"چاپ (۱۳۳۷)", "سال ۱۳۳۷"}},
    {"نامه(2)", {"نامه(۲)", "نامه(۲) اداری", "نامه ۲"}},
    {"فردوسی(ره)", {"فردوسی(ره)", "فردوسی"}},
    {"123", {"شماره ۱۲۳", "۱۲۳", "۲۱۳"}},
    {"سال 1399", {"سال ۱۳۹۹", "گزارش سال ۱۳۹۹ و ۱۴۰۰"}},
    {"قفسه 11", {"قفسه ۱۱", "قفسه ۱"}},
    {"ردیف (3)", {"ردیف (۳)", "ردیف ۳"}},
    {"گفت\"بله\"", {"گفت\"بله\"", "او گفت\"بله\" و رفت", "گفت بله"}},
    {"2>1", {"۲>۱", "۱>۲"}},
    {"1380/05/12", {"تاریخ ۱۳۸۰/۰۵/۱۲", "۱۳۸۰/۰۵/۱۳"}},
    {"12.5", {"۱۲.۵", "۱۲۵"}},
    {"نسخه+1", {"نسخه+۱", "نسخه ۱"}},
    {"(1) کتاب", {"(۱) کتاب", "کتاب (۱)"}},
    {"کتاب (جلد 2)", {"کتاب (جلد ۲)", "کتاب (جلد ۳)"}},
    {"شعر:نو", {"شعر:نو", "شعر نو"}},
    {"(الف)", {"بند (الف)", "الف"}},
    {"((دو))", {"((دو))", "(دو)"}},
    {"کتاب ABC", {"کتاب ABC", "کتاب ABD"}},
    {"(سند 12)", {"(سند ۱۲)", "سند ۱۲"}},
};

// The keys of a word: letters by the keys the station's keyboard gives
// them, ASCII as it stands (F9 in and out of a Latin stretch).
std::vector<std::string> keys_of(const char* utf8) {
    std::vector<std::string> keys;
    bool latin = false;
    for (char32_t ch : charset::decode_utf8(utf8)) {
        const bool is_latin = (ch >= U'A' && ch <= U'Z') || (ch >= U'a' && ch <= U'z');
        if (is_latin != latin) {
            keys.push_back("F9");
            latin = is_latin;
        }
        // The quote's and the colon's keys on the station's keyboard.
        if (ch == U'"')
            keys.push_back("@");
        else if (ch == U':')
            keys.push_back("^");
        else if (ch < 0x80)
            keys.push_back(std::string(1, char(ch)));
        else
            keys.push_back(std::string(1, char(charset::key_for_unicode(ch))));
    }
    if (latin) keys.push_back("F9");
    return keys;
}

class TypedWordsE2E : public SearchE2E {
  protected:
    void SetUp() override {
        StationTest::SetUp();
        // The demo's forms, layouts and tables; documents of our own.
        const fs::path sources = root_ / "sources";
        fs::create_directories(sources);
        for (const auto& e : fs::directory_iterator(DEMO_SOURCES))
            if (e.path().extension() == ".txt" && e.path().filename() != "documents.txt")
                fs::copy_file(e.path(), sources / e.path().filename());
        std::ofstream docs(sources / "documents.txt");
        int n = 0;
        for (const TypedWord& w : WORDS)
            for (const char* v : w.values) {
                ++n;
                docs << "document " << n << " form 1001 created=01-01-01 packed=01-01-01/01\n"
                     << "  1 \"" << n << "\"\n  5 \"" << archive_escaped(v) << "\"\n\n";
            }
        docs.close();
        for (const char* f : {"VELOR.OVR", "RBA.dat", "DocNo.dat", "DocNo.ndx", "DocNoGrp.ndx"})
            fs::remove(station_ / f);
        const ProgramRun built =
            run_program({MKARCHIVE_TOOL, sources.string(), station_.string()});
        ASSERT_EQ(built.status, 0) << built.err;
        start();
        wait_for_form();
    }
    static std::string archive_escaped(const std::string& s) {
        std::string out;
        for (char c : s) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        return out;
    }
    // The documents the query tool writes for the text.
    long tool_count(const char* text) const {
        const ProgramRun r =
            run_program({QUERY_TOOL, station_.string(), "--format", "jsonl", "--form", "1001", text});
        EXPECT_TRUE(r.status == 0 || r.status == 1) << text << ": " << r.err;
        return std::count(r.out.begin(), r.out.end(), '\n');
    }
};

TEST_F(TypedWordsE2E, TheRowHoldsWhatTheArchiveHoldsAndFindsWhatTheQueryToolFinds) {
    int row = 0;
    for (const TypedWord& w : WORDS) {
        SCOPED_TRACE(w.text);
        for (const std::string& k : keys_of(w.text)) {
            if (k == "F9")
                s_->send_key(k);
            else
                s_->send_text(k);
        }
        s_->settle();
        std::string stored, why;
        ASSERT_TRUE(archive_text::encode(w.text, archive_text::Base::right_to_left, stored, why))
            << why;
        // The value field: 46 cells of the row, its end flush right.
        EXPECT_EQ(trimmed(5 + row % 14, 26, 46), stored) << s_->screen_dump();
        search_until_question();
        const long found = number(DOCUMENTS_ROW, COUNT_COL, COUNT_CELLS);
        EXPECT_GT(found, 0) << s_->screen_dump();
        EXPECT_EQ(found, tool_count(w.text)) << s_->screen_dump();
        // No statistics; a new row starts the next query.
        s_->send_key("Tab");
        s_->send_key("Enter");
        s_->settle();
        s_->send_key("C-j");
        s_->settle();
        ++row;
    }
}

} // namespace
