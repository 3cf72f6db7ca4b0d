// addocs as a person runs it on a copy of the demo archive: what it adds
// (documents, new versions, a form with its layout, a field of a form,
// code-table items) read back with the test's own reader, the sources of
// both runs given back by dumparchive, sources it refuses with nothing
// written, --check, the writer's lock, and a run killed between any two of
// its writes: the archive reads right at once, and the next run completes
// it.
#include "store/writer_lock.h"
#include "tests/tools/addocs/live_archive.h"

#include <chrono>
#include <regex>
#include <thread>

namespace {

using namespace live;

const std::string ADDOCS_TOOL = ADDOCS;

// The demo's form 1002 as its forms.txt gives it, with one field more.
std::string form_1002_with_a_new_field() {
    const std::string all = read_file(fs::path(DEMO_SOURCES) / "forms.txt");
    const size_t from = all.find("form 1002 ");
    const size_t to = all.find("\nform ", from);
    return all.substr(from, to - from) + "\n  field 20 type=nA len=30 label=\"یادداشت\"\n";
}

// The first run: a new form with its layout, a field of form 1002, a code
// table, five documents of the new form and one of form 1002.
void write_first_sources(const fs::path& dir) {
    fs::create_directories(dir);
    write_file(dir / "forms.txt", test_form_text("3001", "گزارش‌های میدانی") +
                                      form_1002_with_a_new_field());
    write_file(dir / "layout-3001.txt", test_layout_text("3001"));
    write_file(dir / "tables.txt",
               "table 950\n  item \"الف\" \"گروه نخست\"\n  item \"ب\" \"گروه دوم\"\n");
    std::vector<SourceDocument> docs;
    for (int n = 5001; n <= 5005; ++n)
        docs.push_back({n,
                        "3001",
                        {{"1", "گزارش کهکشان " + std::to_string(n - 5000)},
                         {"2", "متن گزارش درباره باغ انار"},
                         {"3", "۷۷" + std::to_string(n - 5000)}}});
    docs.push_back({6001, "1002", {{"1", "کتاب باغ"}, {"20", "یادداشت تازه"}}});
    write_file(dir / "documents.txt", documents_text(docs));
}

// The second run (--replace): new versions of documents 1 and 5001, and
// two documents more.
void write_second_sources(const fs::path& dir) {
    fs::create_directories(dir);
    const std::vector<SourceDocument> docs = {
        {1, "1002", {{"1", "شاهنامه"}, {"2[0]", "ابوالقاسم فردوسی"}, {"5", "۱۳۹۹"}}},
        {5001, "3001", {{"1", "گزارش بازنگری شده"}, {"2", "متن تازه بدون آن واژه"}}},
        {5006, "3001", {{"1", "گزارش ششم"}, {"3", "۷۷۶"}}},
        {6002, "1002", {{"1", "کتاب دوم باغ"}}},
    };
    write_file(dir / "documents.txt", documents_text(docs));
}

// The document numbers of the query tool's text output, in order.
std::vector<long> answer_numbers(const std::string& text) {
    std::vector<long> out;
    const std::string mark = "سند: ";
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1))
        if (at == 0 || text[at - 1] == '\n')
            out.push_back(std::strtol(text.c_str() + at + mark.size(), nullptr, 10));
    return out;
}

// Every file of a directory, by name, but the writer's lock file.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename() != "archive.lock")
            out[e.path().filename().string()] = read_file(e.path());
    return out;
}

class Addocs : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("addocs-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
        archive_ = root_ / "archive";
        const ProgramRun made = run_program({MKARCHIVE, DEMO_SOURCES, archive_.string()});
        ASSERT_EQ(made.status, 0) << made.err;
    }
    void TearDown() override { fs::remove_all(root_); }

    ProgramRun addocs(const std::vector<std::string>& args) const {
        std::vector<std::string> argv = {ADDOCS_TOOL};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_program(argv);
    }

    // Every catalogue index holds every live record of its data file, as
    // ndxcheck --data checks it; no temporary is left beside them.
    void expect_indexes_sound(const fs::path& dir, const std::string& when) const {
        struct Index {
            const char* index;
            const char* key;
            const char* data;
            const char* rec_len;
            std::vector<std::string> more;
        };
        // clang-format off
        const Index indexes[] = {
            {"DocNo.ndx", "2", "DocNo.dat", "61", {}},
            {"DocNoGrp.ndx", "5", "DocNo.dat", "61", {"--dup", "--offset", "6"}},
            {"DataDict.ndx", "4", "DataDict.dat", "73", {}},
            {"INDEXDUP.ndx", "4", "INDEXDUP.dat", "29", {"--dup"}},
            {"Tbl.ndx", "8", "Tbl.dat", "52", {}},
        };
        // clang-format on
        for (const Index& x : indexes) {
            std::vector<std::string> argv = {NDXCHECK, (dir / x.index).string(), x.key,
                                             "--data", (dir / x.data).string(),  x.rec_len};
            argv.insert(argv.end(), x.more.begin(), x.more.end());
            const ProgramRun r = run_program(argv);
            EXPECT_EQ(r.status, 0) << when << ": " << x.index << "\n" << r.out << r.err;
        }
        EXPECT_EQ(temporaries(dir), std::vector<std::string>{}) << when;
    }

    fs::path root_, archive_;
};

// ------------------------------------------------------------ what it adds

TEST_F(Addocs, AddsDocumentsAFormAFieldAndCodesThenNewVersionsAllReadBackFromTheFiles) {
    const ArchiveView before(archive_);
    const std::string velor_before = read_file(archive_ / "VELOR.OVR");
    const auto dict_before = read_file(archive_ / "DataDict.dat");
    write_first_sources(root_ / "one");
    const ProgramRun first = addocs({(root_ / "one").string(), archive_.string()});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.out.find("added form 3001 (3 fields, its layout)"), std::string::npos)
        << first.out;
    EXPECT_NE(first.out.find("added 1 fields to form 1002"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("added 2 code-table items"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("added 6 documents"), std::string::npos) << first.out;

    const ArchiveView mid(archive_);
    EXPECT_EQ(mid.faults, std::vector<std::string>{});
    ASSERT_EQ(mid.documents.size(), before.documents.size() + 6);
    for (const auto& [n, r] : before.documents) EXPECT_TRUE(mid.documents.at(n) == r) << n;
    const Record& d5003 = mid.documents.at(5003);
    EXPECT_EQ(d5003.form, "3001");
    EXPECT_EQ(d5003.values.at("1.0.0"), stored("گزارش کهکشان 3"));
    EXPECT_EQ(d5003.values.at("2.0.0"), stored("متن گزارش درباره باغ انار"));
    EXPECT_EQ(d5003.values.at("3.0.0"), stored("۷۷3"));
    EXPECT_EQ(mid.documents.at(6001).values.at("20.0.0"), stored("یادداشت تازه"));
    // Appended, never overwritten: the old data file is the new one's start,
    // and so is each catalogue data file but its header record.
    const std::string velor_mid = read_file(archive_ / "VELOR.OVR");
    EXPECT_EQ(velor_mid.compare(0, velor_before.size(), velor_before), 0);
    const std::string dict_mid = read_file(archive_ / "DataDict.dat");
    EXPECT_EQ(dict_mid.compare(73, dict_before.size() - 73, dict_before, 73), 0);
    EXPECT_TRUE(docno_forms(archive_).count(packed_code("3001")));
    const auto fields = dictionary_fields(archive_);
    EXPECT_EQ(fields.at(packed_code("3001")), (std::set<int>{1 << 8, 2 << 8, 3 << 8}));
    EXPECT_TRUE(fields.at(packed_code("1002")).count(20 << 8));
    EXPECT_TRUE(fs::exists(archive_ / "DECF3001.001"));
    expect_indexes_sound(archive_, "after the first run");

    write_second_sources(root_ / "two");
    const ProgramRun refused = addocs({(root_ / "two").string(), archive_.string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find(
                  "documents.txt:2: document 1 is in the archive already (--replace gives it "
                  "a new version)"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(read_file(archive_ / "VELOR.OVR"), velor_mid) << "nothing written";
    const ProgramRun second = addocs({"--replace", (root_ / "two").string(), archive_.string()});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.out.find("added 2 documents, gave 2 a new version"), std::string::npos)
        << second.out;

    const ArchiveView after(archive_);
    EXPECT_EQ(after.faults, std::vector<std::string>{});
    EXPECT_EQ(after.documents.size(), mid.documents.size() + 2);
    EXPECT_EQ(after.documents.at(5001).values.at("1.0.0"), stored("گزارش بازنگری شده"));
    EXPECT_EQ(after.documents.at(1).values.at("5.0.0"), stored("۱۳۹۹"));
    EXPECT_EQ(after.documents.at(1).values.count("3.0.0"), 0u)
        << "the new version holds only what it gives";
    // The old versions stay where readers may hold them.
    const std::string velor_after = read_file(archive_ / "VELOR.OVR");
    EXPECT_EQ(velor_after.compare(0, velor_mid.size(), velor_mid), 0);
    Record old;
    ASSERT_TRUE(record_at(velor_after, mid.addresses[5001], old));
    EXPECT_TRUE(old == mid.documents.at(5001));
    EXPECT_NE(after.addresses[5001], mid.addresses[5001]);
    EXPECT_EQ(after.count(stored("کهکشان")), (std::pair<int, int>{4, 4}))
        << "5002 to 5005; 5001 no more";
    expect_indexes_sound(archive_, "after the second run");

    // The same sources again: all there already, nothing written.
    const auto files = snapshot(archive_);
    const ProgramRun again = addocs({"--replace", (root_ / "two").string(), archive_.string()});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("added 0 documents; 4 already there as they are"), std::string::npos)
        << again.out;
    EXPECT_TRUE(snapshot(archive_) == files);
}

// dumparchive of the grown archive gives the sources of both runs (what
// mkarchive of the demo and both runs together gives), and mkarchive of
// that dump answers every search as the grown archive does. The query
// "کهکشان" names a word that only the first version of document 5001 held.
TEST_F(Addocs, GrownArchiveDumpsAsTheSourcesOfBothRunsAndItsRebuildAnswersTheSame) {
    write_first_sources(root_ / "one");
    write_second_sources(root_ / "two");
    ASSERT_EQ(addocs({(root_ / "one").string(), archive_.string()}).status, 0);
    ASSERT_EQ(addocs({"--replace", (root_ / "two").string(), archive_.string()}).status, 0);

    // Both runs' sources merged by hand into the demo's.
    const fs::path all = root_ / "all";
    fs::create_directories(all);
    for (const auto& e : fs::directory_iterator(DEMO_SOURCES))
        if (e.path().extension() == ".txt") fs::copy_file(e.path(), all / e.path().filename());
    std::string forms = read_file(all / "forms.txt");
    const size_t from = forms.find("form 1002 "), to = forms.find("\nform ", from);
    forms = forms.substr(0, from) + form_1002_with_a_new_field() + forms.substr(to) + "\n" +
            test_form_text("3001", "گزارش‌های میدانی");
    write_file(all / "forms.txt", forms);
    fs::copy_file(root_ / "one" / "layout-3001.txt", all / "layout-3001.txt");
    write_file(all / "tables.txt",
               read_file(all / "tables.txt") + "\n" + read_file(root_ / "one" / "tables.txt"));
    std::string docs = read_file(all / "documents.txt");
    const size_t one = docs.find("document 1 form"), two = docs.find("document 2 form");
    const std::string first = read_file(root_ / "one" / "documents.txt");
    const std::string second = read_file(root_ / "two" / "documents.txt");
    auto block = [](const std::string& text, int n) {
        const size_t b = text.find("document " + std::to_string(n) + " form");
        const size_t e = text.find("document ", b + 1);
        return text.substr(b, e == std::string::npos ? std::string::npos : e - b);
    };
    std::string added = block(second, 5001);
    for (int n : {5002, 5003, 5004, 5005}) added += block(first, n);
    added += block(second, 5006) + block(first, 6001) + block(second, 6002);
    docs = docs.substr(0, one) + block(second, 1) + docs.substr(two) + "\n" + added;
    write_file(all / "documents.txt", docs);

    const ProgramRun built =
        run_program({MKARCHIVE, all.string(), (root_ / "all-archive").string()});
    ASSERT_EQ(built.status, 0) << built.err;
    for (const fs::path& a : {archive_, root_ / "all-archive"}) {
        const ProgramRun dumped = run_program({DUMPARCHIVE, a.string(), (a.string() + "-dump")});
        ASSERT_EQ(dumped.status, 0) << dumped.err;
    }
    const auto grown_dump = snapshot(archive_.string() + "-dump");
    const auto all_dump = snapshot((root_ / "all-archive").string() + "-dump");
    ASSERT_EQ(grown_dump.size(), all_dump.size());
    for (const auto& [name, text] : all_dump) EXPECT_TRUE(grown_dump.at(name) == text) << name;

    const fs::path rebuilt = root_ / "rebuilt";
    ASSERT_EQ(run_program({MKARCHIVE, archive_.string() + "-dump", rebuilt.string()}).status, 0);
    const std::vector<std::vector<std::string>> queries = {
        {"کهکشان"},           {"انار"},           {"باغ"},
        {"شاهنامه"},          {"3001:1:::گزارش"}, {"1002:20:::یادداشت"},
        {"اسناد", "|", "باغ"}};
    for (const auto& q : queries) {
        std::vector<std::string> grown = {QUERY_TOOL, archive_.string()},
                                 again = {QUERY_TOOL, rebuilt.string()};
        grown.insert(grown.end(), q.begin(), q.end());
        again.insert(again.end(), q.begin(), q.end());
        const ProgramRun a = run_program(grown), b = run_program(again);
        EXPECT_EQ(a.status, b.status) << q[0];
        EXPECT_EQ(answer_numbers(a.out), answer_numbers(b.out)) << q[0];
        EXPECT_TRUE(a.out == b.out) << q[0] << ": the documents as written";
    }
}

// ---------------------------------------------------------------- refusals

TEST_F(Addocs, SourcesItCannotAddAreRefusedWithFileLineAndReasonAndNothingIsWritten) {
    const std::string f1002 = form_1002_with_a_new_field();
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;
        std::vector<std::string> args; // SRC and ARCHIVE stand for the directories
        int status;
        const char* message;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"a document there already, without --replace",
         {{"documents.txt", "document 3 form 1001 created=01-01-01 packed=01-01-01/01\n  1 \"۱\"\n"}},
         {"SRC", "ARCHIVE"}, 1, "documents.txt:1: document 3 is in the archive already \\(--replace gives it a new version\\)"},
        {"a document of a form neither gives",
         {{"documents.txt", "document 7000 form 4444 created=01-01-01 packed=01-01-01/01\n"}},
         {"--replace", "SRC", "ARCHIVE"}, 1, "documents.txt:1: document of unknown form 4444"},
        {"a field of the archive's form changed",
         {{"forms.txt", std::regex_replace(f1002, std::regex("field 4 type=A len=17"), "field 4 type=A len=18")}},
         {"SRC", "ARCHIVE"}, 1, "forms.txt:5: field 4 of form 1002 changes its length from the archive's"},
        {"a field of the archive's form left out",
         {{"forms.txt", std::regex_replace(f1002, std::regex("\n  field 13 [^\n]*"), "")}},
         {"SRC", "ARCHIVE"}, 1, "forms.txt:1: form 1002 lacks its field 13 of the archive"},
        {"another title for the archive's form",
         {{"forms.txt", std::regex_replace(f1002, std::regex("کتاب‌ها"), "کتاب")}},
         {"SRC", "ARCHIVE"}, 1, "forms.txt:1: form 1002 has another title in the archive"},
        {"a code of a table there with another text",
         {{"tables.txt", "table 903\n  item \"ع\" \"معمولی\"\n"}},
         {"SRC", "ARCHIVE"}, 1, "tables.txt:2: its code stands in table 903 of the archive with another text"},
        {"a value longer than its field",
         {{"documents.txt", "document 7000 form 1002 created=01-01-01 packed=01-01-01/01\n  5 \"۱۲۳۴۵\"\n"}},
         {"SRC", "ARCHIVE"}, 1, "documents.txt:2: value .* is longer than its field 5"},
        {"one directory only", {}, {"SRC"}, 2, "addocs: wrong arguments"},
        {"an unknown option", {}, {"--fast", "SRC", "ARCHIVE"}, 2, "addocs: unknown option --fast"},
        {"no archive there", {}, {"SRC", "SRC"}, 2, "is not an archive directory \\(no VELOR.OVR in it\\)"},
    };
    // clang-format on
    const auto before = snapshot(archive_);
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path src = root_ / ("src" + std::to_string(serial++));
        fs::create_directories(src);
        for (const auto& [name, text] : c.files) write_file(src / name, text);
        std::vector<std::string> args = c.args;
        for (std::string& a : args)
            a = a == "SRC" ? src.string() : a == "ARCHIVE" ? archive_.string() : a;
        const ProgramRun r = addocs(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(std::regex_search(r.err, std::regex(c.message))) << r.err;
        EXPECT_TRUE(snapshot(archive_) == before);
    }
}

TEST_F(Addocs, CheckSaysWhatWouldBeAddedAndChangesNothing) {
    write_first_sources(root_ / "one");
    std::map<std::string, std::string> before;
    for (const auto& e : fs::directory_iterator(archive_))
        before[e.path().filename()] = read_file(e.path());
    const ProgramRun r = addocs({"--check", (root_ / "one").string(), archive_.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "addocs: would add form 3001 (3 fields, its layout)\n"
                     "addocs: would add 1 fields to form 1002\n"
                     "addocs: would add 2 code-table items\n"
                     "addocs: would add 6 documents\n");
    std::map<std::string, std::string> after;
    for (const auto& e : fs::directory_iterator(archive_))
        after[e.path().filename()] = read_file(e.path());
    EXPECT_TRUE(after == before) << "not even the lock file";
}

// ---------------------------------------------------------------- the lock

TEST_F(Addocs, ASecondWriterWaitsForTheLockOrWithNoWaitIsRefused) {
    write_first_sources(root_ / "one");
    write_second_sources(root_ / "two");
    WriterLock held;
    ASSERT_EQ(take_writer_lock(archive_.string(), false, held), platform::LockOutcome::taken);
    const auto before = snapshot(archive_);
    const ProgramRun refused = addocs({"--no-wait", (root_ / "one").string(), archive_.string()});
    EXPECT_EQ(refused.status, 3);
    EXPECT_NE(
        refused.err.find("is being written by process " + std::to_string(::getpid()) + " on "),
        std::string::npos)
        << refused.err;
    EXPECT_TRUE(snapshot(archive_) == before);

    // Two at once, both waiting for the lock held here; then one after the
    // other.
    ProgramRun one, two;
    std::thread a([&] { one = addocs({(root_ / "one").string(), archive_.string()}); });
    std::thread b([&] {
        two = addocs({"--replace", (root_ / "two").string(), archive_.string()});
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_TRUE(snapshot(archive_) == before) << "both wait";
    release_writer_lock(held);
    a.join();
    b.join();
    // Whichever came second may have found 5001 of the first run there.
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_NE(one.err.find("waiting"), std::string::npos);
    EXPECT_NE(two.err.find("waiting"), std::string::npos);
    if (two.status == 1) {
        // The second sources give document 5001 and 6002 of forms the first
        // run makes: before it they are of unknown forms.
        EXPECT_NE(two.err.find("unknown form"), std::string::npos) << two.err;
        ASSERT_EQ(addocs({"--replace", (root_ / "two").string(), archive_.string()}).status, 0);
    } else {
        EXPECT_EQ(two.status, 0) << two.err;
    }
    const ArchiveView after(archive_);
    EXPECT_EQ(after.faults, std::vector<std::string>{});
    for (int n : {1, 5001, 5002, 5005, 5006, 6001, 6002})
        EXPECT_EQ(after.documents.count(n), 1u) << n;
    EXPECT_EQ(after.documents.at(5001).values.at("1.0.0"), stored("گزارش بازنگری شده"));
    expect_indexes_sound(archive_, "after two writers");
}

// ----------------------------------------------------------------- kills

// Both runs' sources in one, so that one run writes a layout, the
// dictionary, the forms, a code table and documents with new versions.
void write_killed_sources(const fs::path& dir) {
    write_first_sources(dir);
    std::vector<SourceDocument> docs = {{1, "1002", {{"1", "شاهنامه"}, {"5", "۱۳۹۹"}}},
                                        {7, "1001", {{"1", "۴۴۴"}, {"8", "نامه بازنگری شده"}}}};
    for (int n = 5001; n <= 5060; ++n)
        docs.push_back({n,
                        n % 2 ? "3001" : "1002",
                        {{"1", "سند " + std::to_string(n) + " باغ"},
                         {n % 2 ? "2" : "12", "متن انار " + std::to_string(n)}}});
    docs.push_back({6001, "1002", {{"1", "کتاب باغ"}, {"20", "یادداشت تازه"}}});
    write_file(dir / "documents.txt", documents_text(docs));
}

// The order that a run killed at any instant, or a power cut, relies on:
// the records of a batch forced to the disk before any of their addresses
// is written (an address that reaches the disk first would lead to bytes
// that never did), and the addresses forced before the run says it is
// done. Read from the calls the program makes, as the tracer sees them.
TEST_F(Addocs, RecordsReachTheDiskBeforeTheAddressesThatPointAtThemAndAddressesBeforeItEnds) {
    const fs::path src = root_ / "src";
    write_killed_sources(src);
    const TracedRun run =
        run_traced({ADDOCS_TOOL, "--replace", src.string(), archive_.string()}, 0);
    ASSERT_EQ(run.status, 0);
    const std::string data = fs::canonical(archive_ / "VELOR.OVR").string();
    const std::string table = fs::canonical(archive_ / "RBA.dat").string();
    int data_writes = 0, table_writes = 0;
    bool data_unsynced = false, table_unsynced = false;
    for (size_t i = 0; i < run.calls.size(); ++i) {
        const TracedCall& c = run.calls[i];
        if (c.path == data) {
            data_writes += c.write();
            data_unsynced = c.write() || (data_unsynced && !c.sync());
        } else if (c.path == table) {
            if (c.write()) {
                ++table_writes;
                EXPECT_FALSE(data_unsynced)
                    << "call " << i << " writes addresses before the records are forced";
            }
            table_unsynced = c.write() || (table_unsynced && !c.sync());
        }
    }
    EXPECT_GT(data_writes, 0);
    EXPECT_GT(table_writes, 0);
    EXPECT_FALSE(data_unsynced);
    EXPECT_FALSE(table_unsynced) << "the addresses were not forced to the disk";
}

TEST_F(Addocs, KilledBetweenAnyTwoWritesLeavesAnArchiveThatReadsRightAndTheNextRunCompletesIt) {
    const fs::path src = root_ / "src";
    write_killed_sources(src);
    const fs::path base = root_ / "base";
    fs::copy(archive_, base, fs::copy_options::recursive);
    const ArchiveView old(base);

    // The run uninterrupted: how many writes it makes, and where it ends.
    const TracedRun whole =
        run_traced({ADDOCS_TOOL, "--replace", src.string(), archive_.string()}, 0);
    ASSERT_EQ(whole.status, 0);
    ASSERT_GE(whole.steps, 40) << "every kind of write at least once";
    const ArchiveView done(archive_);
    ASSERT_EQ(done.documents.size(), old.documents.size() + 61);
    ASSERT_EQ(run_program({DUMPARCHIVE, archive_.string(), (root_ / "done-dump").string()}).status,
              0);
    const auto done_dump = snapshot(root_ / "done-dump");

    constexpr int POINTS = 20;
    for (int i = 0; i < POINTS; ++i) {
        const int at = 1 + i * (whole.steps - 1) / (POINTS - 1);
        const std::string when =
            "killed at write " + std::to_string(at) + " of " + std::to_string(whole.steps);
        SCOPED_TRACE(when);
        const fs::path dir = root_ / ("killed-" + std::to_string(i));
        fs::copy(base, dir, fs::copy_options::recursive);
        const TracedRun killed =
            run_traced({ADDOCS_TOOL, "--replace", src.string(), dir.string()}, at);
        ASSERT_TRUE(killed.killed);

        // What a reader finds now: every address leads to a whole record,
        // each document as it was or as it is to be, and every document's
        // form complete.
        const ArchiveView seen(dir);
        EXPECT_EQ(seen.faults, std::vector<std::string>{});
        const auto forms = docno_forms(dir);
        const auto fields = dictionary_fields(dir);
        for (const auto& [n, r] : seen.documents) {
            const bool as_was = old.documents.count(n) && old.documents.at(n) == r;
            EXPECT_TRUE(as_was || done.documents.at(n) == r) << "document " << n;
            const std::string code = packed_code(r.form);
            EXPECT_TRUE(forms.count(code)) << "document " << n << " of form " << r.form;
            EXPECT_TRUE(fields.count(code)) << "document " << n << " of form " << r.form;
            EXPECT_TRUE(fs::exists(dir / ("DECF" + r.form + ".001"))) << r.form;
        }
        for (const auto& [n, r] : old.documents)
            EXPECT_TRUE(seen.documents.count(n)) << "document " << n << " is gone";
        // An index in place is whole, stale at worst (a station rebuilds or
        // builds its own at start).
        for (const char* x : {"DocNo.ndx", "DataDict.ndx", "Tbl.ndx"}) {
            const char* key = std::string(x) == "DocNo.ndx" ? "2"
                              : std::string(x) == "Tbl.ndx" ? "8"
                                                            : "4";
            EXPECT_EQ(run_program({NDXCHECK, (dir / x).string(), key}).status, 0) << x;
        }

        const ProgramRun next = addocs({"--replace", src.string(), dir.string()});
        ASSERT_EQ(next.status, 0) << next.err;
        ASSERT_EQ(run_program({DUMPARCHIVE, dir.string(), (dir.string() + "-dump")}).status, 0);
        const auto dump = snapshot(dir.string() + "-dump");
        ASSERT_EQ(dump.size(), done_dump.size());
        for (const auto& [name, text] : done_dump) EXPECT_TRUE(dump.at(name) == text) << name;
        expect_indexes_sound(dir, when + ", then run again");
        fs::remove_all(dir);
        fs::remove_all(dir.string() + "-dump");
    }
}

// Dictionary records of a form without its DocNo record are what a run
// killed while it added the form leaves, and what an archive made
// elsewhere may hold of a form of its own. Only the first go: the killed
// run named its forms in the lock file's second line.
TEST_F(Addocs, DictionaryOfAFormWithoutItsDocNoRecordIsFreedOnlyWhenAKilledRunWasAddingIt) {
    // Form 1001's dictionary again under the code 4000, appended live.
    std::string dict = read_file(archive_ / "DataDict.dat");
    std::string added;
    for (const std::string& r : live_records(archive_ / "DataDict.dat", 73))
        if (r.substr(4, 2) == packed_code("1001")) added += r.substr(0, 4) + packed_code("4000") + r.substr(6);
    ASSERT_FALSE(added.empty());
    write_file(archive_ / "DataDict.dat", dict + added);
    const size_t records = (dict.size() + added.size()) / 73;
    fs::create_directories(root_ / "docs");
    write_file(root_ / "docs" / "documents.txt", documents_text({{7001, "1002", {{"1", "کتاب"}}}}));

    const ProgramRun kept = addocs({(root_ / "docs").string(), archive_.string()});
    ASSERT_EQ(kept.status, 0) << kept.err;
    EXPECT_EQ(dictionary_fields(archive_).count(packed_code("4000")), 1u) << "left as it is";

    // As a run killed while it added form 4000 leaves the lock file.
    std::string lock = read_file(archive_ / "archive.lock");
    ASSERT_EQ(lock.size(), 64u) << "the holder's line alone";
    lock += "forms 4000" + std::string(53, ' ') + "\n";
    write_file(archive_ / "archive.lock", lock);
    write_file(root_ / "docs" / "documents.txt", documents_text({{7002, "1002", {{"1", "کتاب"}}}}));
    const ProgramRun freed = addocs({(root_ / "docs").string(), archive_.string()});
    ASSERT_EQ(freed.status, 0) << freed.err;
    EXPECT_NE(freed.err.find("repaired: the dictionary records of form 4000, which never got its DocNo "
                             "record, were freed"),
              std::string::npos)
        << freed.err;
    EXPECT_EQ(dictionary_fields(archive_).count(packed_code("4000")), 0u);
    EXPECT_EQ(read_file(archive_ / "DataDict.dat").size(), records * 73) << "freed, not cut away";
    EXPECT_EQ(read_file(archive_ / "archive.lock").substr(64, 10), std::string(10, ' '));
    expect_indexes_sound(archive_, "after the repair");
}

// A write that stopped short (a full disk, a power cut) leaves a cut record
// at the end of VELOR.OVR and part of an RBA.dat entry: the next run keeps
// every byte of the data file, completes the entry as "no record", and
// what it adds reads right.
TEST_F(Addocs, CutTailsOfAShortWriteStayUnreadAndTheNextRunAppendsAfterThem) {
    const std::string cut =
        read_file(archive_ / "VELOR.OVR").substr(0, 40); // a record's first 40 bytes
    {
        std::ofstream(archive_ / "VELOR.OVR", std::ios::binary | std::ios::app) << cut;
        std::ofstream(archive_ / "RBA.dat", std::ios::binary | std::ios::app)
            << std::string("\x10\x27", 2);
    }
    const std::string velor = read_file(archive_ / "VELOR.OVR");
    const size_t entries = read_file(archive_ / "RBA.dat").size() / 4;
    write_second_sources(root_ / "two");
    fs::remove(root_ / "two" / "documents.txt");
    write_file(root_ / "two" / "documents.txt",
               documents_text({{7000, "1002", {{"1", "کتاب پس از بریدگی"}}}}));
    const ProgramRun r = addocs({(root_ / "two").string(), archive_.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("repaired: RBA.dat ended in a cut entry: completed as no record"),
              std::string::npos)
        << r.err;
    const std::string after = read_file(archive_ / "VELOR.OVR");
    EXPECT_EQ(after.compare(0, velor.size(), velor), 0) << "never shrunk nor overwritten";
    const ArchiveView view(archive_);
    EXPECT_EQ(view.faults, std::vector<std::string>{});
    EXPECT_EQ(view.addresses[entries], -1) << "the cut entry";
    EXPECT_EQ(view.addresses[7000], int32_t(velor.size()));
    EXPECT_EQ(view.documents.at(7000).values.at("1.0.0"), stored("کتاب پس از بریدگی"));
}

} // namespace
