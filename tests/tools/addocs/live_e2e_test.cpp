// Stations in pseudo-terminals beside the data-entry tool, as an archive
// room runs them: a stale index at start (rebuilt where the archive may be
// written, built in the work directory where not), an archive grown under
// a running station, and sixteen stations searching and browsing while
// addocs adds a thousand documents (new versions and two new forms among
// them) and is killed twenty times. Every count a station shows is
// checked against a count the test's own reader makes of the archive as
// some whole-document prefix of the additions left it.
#include "tests/e2e/station_dir.h"
#include "tests/tools/addocs/live_archive.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>

namespace {

using namespace live;
using Clock = std::chrono::steady_clock;

const std::string ADDOCS_TOOL = ADDOCS;
// Where the row-count window shows a one-row query's count of hits and its
// number of documents.
constexpr int COUNT_ROW = 10, DOCUMENTS_ROW = 19;

// The national digits (codes 80h-89h) in cells [from, to) of a row, as a
// number; -1 when there are none.
long number_in(const e2e::Session& s, int row, int from, int to) {
    const std::vector<int> codes = s.row_codes(row);
    long n = -1;
    for (int c = from; c < to && c < int(codes.size()); ++c)
        if (codes[c] >= 0x80 && codes[c] <= 0x89) n = (n < 0 ? 0 : n * 10) + (codes[c] - 0x80);
    return n;
}

std::string national_digits(long n) {
    static const char* const DIGITS[] = {"۰", "۱", "۲", "۳", "۴", "۵", "۶", "۷", "۸", "۹"};
    std::string out;
    for (char c : std::to_string(n)) out += DIGITS[c - '0'];
    return out;
}

class LiveArchive : public StationTest {
  protected:
    void SetUp() override {
        StationTest::SetUp();
        // Stations run as an ordinary user must reach the copy.
        fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
        archive_ = root_ / "archive";
        fs::create_directories(archive_);
        for (const auto& e : fs::directory_iterator(station_)) {
            const std::string name = e.path().filename().string();
            if (name == "station" || name == "wnd" || name == "WINDOW.DAT") continue;
            fs::copy(e.path(), archive_ / name, fs::copy_options::recursive);
        }
        args_ = {archive_.string()};
    }
    void TearDown() override {
        for (const auto& e : fs::recursive_directory_iterator(root_))
            fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
        StationTest::TearDown();
    }

    ProgramRun addocs(const std::vector<std::string>& args) const {
        std::vector<std::string> argv = {ADDOCS_TOOL};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_program(argv);
    }

    // Sources of a new form with its layout and documents of it holding
    // word, in dir.
    void write_form_sources(const fs::path& dir, const std::string& code, const std::string& title,
                            const std::string& word, int first, int count) const {
        fs::create_directories(dir);
        write_file(dir / "forms.txt", test_form_text(code, title));
        write_file(dir / ("layout-" + code + ".txt"), test_layout_text(code));
        std::vector<SourceDocument> docs;
        for (int n = first; n < first + count; ++n)
            docs.push_back(
                {n,
                 code,
                 {{"1", "گزارش " + word + " " + national_digits(n)}, {"2", "متن " + word}}});
        write_file(dir / "documents.txt", documents_text(docs));
    }

    int ndxcheck(const std::string& index, const char* key, const std::string& data,
                 const char* rec_len) const {
        return run_program({NDXCHECK, (archive_ / index).string(), key, "--data",
                            (archive_ / data).string(), rec_len})
            .status;
    }

    // Types the word on a new row (the first search on the form's first
    // row), F8, and waits for the question whether to show the statistics.
    static bool search(e2e::Session& s, const std::string& word, bool new_row) {
        if (new_row) {
            s.send_key("C-j");
            s.settle(150);
        }
        s.send_text(word + " ");
        s.settle(150);
        s.send_key("F8");
        return s.wait_for_text(shown("آمار پاسخها نشان داده شود؟"), 30000);
    }
    // From the statistics (escapes - 1 screens further in) back to the
    // form: Esc as often, and yes to the question.
    static bool back_to_form(e2e::Session& s, int escapes) {
        for (int i = 0; i < escapes; ++i) {
            s.send_key("Esc");
            s.settle(150);
        }
        s.send_key("Tab");
        s.send_key("Enter");
        return wait_for_form(s, 30000);
    }

    fs::path archive_;
};

// --------------------------------------------------------- stale at start

// A form whose DataDict and DocNo records the indexes lack, as the issue
// found it: the statistics of its documents name the form and its fields
// all the same, from the archive's index rebuilt where the archive may be
// written, and from one the station builds in its work directory where it
// may not (the archive then left exactly as it was, and the operator told
// after the run).
TEST_F(LiveArchive, StaleIndexAtStartIsRebuiltWhereWritableAndUsedFromTheWorkDirectoryWhereNot) {
    const std::string dict = read_file(archive_ / "DataDict.ndx"),
                      docno = read_file(archive_ / "DocNo.ndx");
    write_form_sources(root_ / "src", "3002", "دفترهای باغ", "زیتون", 9001, 3);
    ASSERT_EQ(addocs({(root_ / "src").string(), archive_.string()}).status, 0);
    write_file(archive_ / "DataDict.ndx", dict);
    write_file(archive_ / "DocNo.ndx", docno);
    ASSERT_EQ(ndxcheck("DataDict.ndx", "4", "DataDict.dat", "73"), 1)
        << "stale, as the test wants it";
    const fs::path stale = root_ / "stale";
    fs::copy(archive_, stale);

    struct Case {
        const char* what;
        bool read_only;
    };
    for (const Case& c :
         {Case{"a read-only archive, an ordinary user", true}, Case{"a writable archive", false}}) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(stale))
            fs::copy_file(e.path(), archive_ / e.path().filename(),
                          fs::copy_options::overwrite_existing);
        std::map<std::string, std::string> before;
        for (const auto& e : fs::directory_iterator(archive_))
            before[e.path().filename()] = read_file(e.path());
        if (c.read_only) {
            for (const auto& e : fs::directory_iterator(archive_))
                fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::remove);
            fs::permissions(archive_, fs::perms::owner_write, fs::perm_options::remove);
            if (::geteuid() == 0) uid_ = gid_ = 65534;
        } else {
            uid_ = gid_ = -1;
        }
        start();
        wait_for_form();
        open_statistics("زیتون");
        const std::string screen = s_->screen_dump();
        EXPECT_NE(screen.find(shown("دفترهای باغ")), std::string::npos) << screen;
        EXPECT_NE(screen.find(shown("عنوان")), std::string::npos) << screen;
        EXPECT_NE(screen.find(shown("متن")), std::string::npos) << screen;
        s_->send_key("Enter"); // the form's summary, and its first document
        ASSERT_TRUE(s_->wait_for_text(shown("گزارش زیتون"), 10000)) << s_->screen_dump();
        s_->settle();
        s_->send_key("Enter");
        EXPECT_TRUE(s_->wait_for_text(shown("متن زیتون"), 10000)) << s_->screen_dump();
        for (int i = 0; i < 3; ++i) {
            s_->send_key("Esc");
            s_->settle();
        }
        s_->send_key("Tab");
        s_->send_key("Enter");
        wait_for_form();
        const int status = leave();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        if (c.read_only) {
            EXPECT_NE(s_->output().find(
                          "DataDict.ndx: 3 live records of DataDict.dat are missing from it; this "
                          "run used an index it built for itself"),
                      std::string::npos)
                << s_->output().substr(s_->output().size() > 2000 ? s_->output().size() - 2000 : 0);
            fs::permissions(archive_, fs::perms::owner_write, fs::perm_options::add);
            std::map<std::string, std::string> after;
            for (const auto& e : fs::directory_iterator(archive_))
                after[e.path().filename()] = read_file(e.path());
            EXPECT_TRUE(after == before) << "the archive as it was";
            for (const auto& e : fs::directory_iterator(archive_))
                fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
        } else {
            EXPECT_EQ(ndxcheck("DataDict.ndx", "4", "DataDict.dat", "73"), 0);
            EXPECT_EQ(ndxcheck("DocNo.ndx", "2", "DocNo.dat", "61"), 0);
        }
        EXPECT_TRUE(work_dirs().empty());
    }
}

// ----------------------------------------------- grown under a station

// The archive grows under a running station: a new form, its documents, a
// new version of a demo document. The next search finds them, the
// statistics name the new form from the index put in place meanwhile, and
// the documents open in the summary and on their form.
TEST_F(LiveArchive, ArchiveGrownUnderARunningStationIsFoundNamedAndOpenedByItsNextSearch) {
    start();
    wait_for_form();
    s_->send_text("زیتون ");
    s_->settle();
    s_->send_key("F8");
    ASSERT_TRUE(s_->wait_for_text(shown("هیچ پاسخی یافت نشد"), 10000)) << s_->screen_dump();
    s_->settle();
    EXPECT_EQ(number_in(*s_, COUNT_ROW, 20, 36), 0);
    s_->send_key("Esc");
    ASSERT_TRUE(wait_for_form(*s_)) << s_->screen_dump();
    s_->settle();

    write_form_sources(root_ / "src", "3002", "دفترهای باغ", "زیتون", 9001, 4);
    const ProgramRun added = addocs({(root_ / "src").string(), archive_.string()});
    ASSERT_EQ(added.status, 0) << added.err;
    const std::pair<int, int> expected = ArchiveView(archive_).count(stored("زیتون"));
    ASSERT_EQ(expected, (std::pair<int, int>{8, 4}));

    ASSERT_TRUE(search(*s_, "زیتون", true)) << s_->screen_dump();
    s_->settle();
    EXPECT_EQ(number_in(*s_, COUNT_ROW, 20, 36), 8) << s_->screen_dump();
    EXPECT_EQ(number_in(*s_, DOCUMENTS_ROW, 20, 36), 4) << s_->screen_dump();
    s_->send_key("Enter");
    ASSERT_TRUE(s_->wait_for_text(shown("آمار پاسخ پرسش"), 10000));
    s_->settle();
    EXPECT_TRUE(s_->wait_for_text(shown("دفترهای باغ"), 2000)) << s_->screen_dump();
    s_->send_key("Enter");
    ASSERT_TRUE(s_->wait_for_text(shown(("گزارش زیتون " + national_digits(9001)).c_str()), 10000))
        << s_->screen_dump();
    s_->settle();
    s_->send_key("Enter");
    EXPECT_TRUE(s_->wait_for_text(shown("متن زیتون"), 10000)) << s_->screen_dump();
    ASSERT_TRUE(back_to_form(*s_, 3)) << s_->screen_dump();
    const int status = leave();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// ------------------------------------------- sixteen stations beside it

// The additions of the whole test, in the order the archive takes them:
// each run's documents in ascending number, run after run.
struct Version {
    std::string form, title, text; // UTF-8 as the sources give them
    Record record;                 // as the archive stores it
};
struct Plan {
    struct Step {
        int number, version; // version 1: a new document
    };
    struct Run {
        std::vector<size_t> steps;
        std::string adds_form; // "" or the code of the form it adds
        bool replace = false;
        int kill_at = 0; // killed at this write once, then run again; 0: never
    };
    std::vector<Step> steps;
    std::vector<Run> runs;
    std::map<std::pair<int, int>, Version> versions;
    std::vector<std::string> words;
    // Per word, (hits, documents) of the archive after the first k steps.
    std::vector<std::vector<std::pair<int, int>>> counts;
};

// The tag of a document: a word of its own, its number spelt in letters.
std::string tag_of(int n) {
    static const char* const LETTERS[] = {"ب", "پ", "ت", "ث", "ج", "چ", "ح", "خ", "س", "ش"};
    std::string out = "ژ";
    for (char c : std::to_string(n)) out += LETTERS[c - '0'];
    return out;
}

int occurrences(const Record& r, const std::string& pattern) {
    int n = 0;
    for (const auto& [tag, v] : r.values)
        for (size_t at = v.find(pattern); at != std::string::npos; at = v.find(pattern, at + 1))
            ++n;
    return n;
}

Plan make_plan(const ArchiveView& base, int runs, int per_run) {
    Plan p;
    p.words = {"زیتون", "انار", "کوهستان", "دریاچه"};
    std::mt19937 rng(20);
    int next = 10001;
    std::map<int, int> latest;
    for (int r = 0; r < runs; ++r) {
        Plan::Run run;
        if (r == 0) run.adds_form = "3001";
        if (r == runs / 2) run.adds_form = "3002";
        // Twenty runs killed at one of their first writes: from the lock
        // file's line to the sync of the address table.
        if (r % 5 == 2 || r % 5 == 4) run.kill_at = 1 + (r * 3) % 6;
        std::vector<int> numbers;
        if (r >= 5) {
            std::vector<int> earlier;
            for (const auto& [n, v] : latest) earlier.push_back(n);
            std::shuffle(earlier.begin(), earlier.end(), rng);
            numbers.assign(earlier.begin(), earlier.begin() + 2);
            run.replace = true;
        }
        while (int(numbers.size()) < per_run) numbers.push_back(next++);
        std::sort(numbers.begin(), numbers.end());
        for (int n : numbers) {
            const int v = ++latest[n];
            Version x;
            if (v == 1) {
                const int pick = int(rng() % (r >= runs / 2 ? 3 : 2));
                x.form = pick == 0 ? "1002" : pick == 1 ? "3001" : "3002";
            } else {
                x.form = p.versions.at({n, 1}).form;
            }
            x.text = "متن";
            for (int w = 1 + int(rng() % 5); w > 0; --w)
                x.text += " " + p.words[rng() % p.words.size()];
            x.title = tag_of(n) + " نسخه " + national_digits(v);
            x.record.number = n;
            x.record.form = x.form;
            x.record.values["1.0.0"] = stored(x.title);
            x.record.values[x.form == "1002" ? "12.0.0" : "2.0.0"] = stored(x.text);
            p.versions[{n, v}] = x;
            run.steps.push_back(p.steps.size());
            p.steps.push_back({n, v});
        }
        p.runs.push_back(run);
    }
    p.counts.assign(p.words.size(), {});
    for (size_t w = 0; w < p.words.size(); ++w) {
        const std::string pattern = stored(p.words[w]);
        std::pair<int, int> c = base.count(pattern);
        std::map<int, int> now; // occurrences in each document's version of the moment
        p.counts[w].push_back(c);
        for (const Plan::Step& s : p.steps) {
            const int old = now[s.number];
            const int fresh = occurrences(p.versions.at({s.number, s.version}).record, pattern);
            c.first += fresh - old;
            c.second += (fresh > 0) - (old > 0);
            now[s.number] = fresh;
            p.counts[w].push_back(c);
        }
    }
    return p;
}

void write_run_sources(const Plan& p, const Plan::Run& run, const fs::path& dir) {
    fs::create_directories(dir);
    if (!run.adds_form.empty()) {
        write_file(dir / "forms.txt",
                   test_form_text(run.adds_form, run.adds_form == "3001"
                                                     ? "گزارش‌های میدانی"
                                                     : "دفترهای باغ"));
        write_file(dir / ("layout-" + run.adds_form + ".txt"), test_layout_text(run.adds_form));
    }
    std::vector<SourceDocument> docs;
    for (size_t i : run.steps) {
        const Version& v = p.versions.at({p.steps[i].number, p.steps[i].version});
        docs.push_back(
            {p.steps[i].number, v.form, {{"1", v.title}, {v.form == "1002" ? "12" : "2", v.text}}});
    }
    write_file(dir / "documents.txt", documents_text(docs));
}

// How far the additions have come in the archive as the reader finds it
// now: the steps whose version (or a later one) is there. The steps found
// must be a prefix of the plan, every document in one of its versions.
size_t steps_seen(const Plan& p, const fs::path& dir, std::string& fault) {
    const ArchiveView view(dir);
    if (!view.faults.empty()) fault = "an address to no whole record: " + view.faults.front();
    std::map<int, int> version; // of the documents of the plan found
    for (const auto& [key, v] : p.versions) {
        auto it = view.documents.find(key.first);
        if (it != view.documents.end() && it->second == v.record) version[key.first] = key.second;
    }
    size_t k = 0;
    bool gap = false;
    for (const Plan::Step& s : p.steps) {
        const bool there = version.count(s.number) && version[s.number] >= s.version;
        if (there && gap)
            fault = "document " + std::to_string(s.number) + " is there before an earlier one";
        if (there && !gap) ++k;
        if (!there) gap = true;
    }
    return k;
}

// The failures of the stations' threads, gathered for the test's end.
struct Findings {
    std::mutex m;
    std::vector<std::string> list;
    void add(const std::string& s) {
        std::lock_guard<std::mutex> g(m);
        list.push_back(s);
    }
};

// A longer run by hand (tests/tools/addocs/soak.sh): LIVE_SOAK_RUNS runs of
// addocs (50, a thousand documents), LIVE_SOAK_CYCLES searches of each kind
// per station (3).
int soak_setting(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

TEST_F(LiveArchive,
       SixteenStationsSearchAndBrowseWhileAddocsAddsAThousandDocumentsAndIsKilledTwentyTimes) {
    constexpr int STATIONS = 16, PER_RUN = 20;
    const int RUNS = soak_setting("LIVE_SOAK_RUNS", 50),
              CYCLES = soak_setting("LIVE_SOAK_CYCLES", 3);
    const Plan plan = make_plan(ArchiveView(archive_), RUNS, PER_RUN);
    ASSERT_EQ(plan.steps.size(), size_t(RUNS * PER_RUN));
    int kill_runs = 0;
    for (const Plan::Run& r : plan.runs) kill_runs += r.kill_at > 0;

    // Eight stations as root, eight as an ordinary user on the same archive
    // (which that user may only read).
    std::mutex launching; // launch() reads the user from the fixture
    auto launch_station = [&](int i) {
        std::lock_guard<std::mutex> g(launching);
        uid_ = gid_ = (i % 2 && ::geteuid() == 0) ? 65534 : -1;
        return launch();
    };
    std::vector<std::unique_ptr<e2e::Session>> stations;
    for (int i = 0; i < STATIONS; ++i) stations.push_back(launch_station(i));
    for (auto& s : stations) ASSERT_TRUE(wait_for_form(*s)) << s->screen_dump();

    Findings findings;
    std::atomic<bool> writing{true};
    std::atomic<int> kills{0};
    std::thread writer([&] {
        for (size_t r = 0; r < plan.runs.size(); ++r) {
            const Plan::Run& run = plan.runs[r];
            const fs::path src = root_ / ("run-" + std::to_string(r));
            write_run_sources(plan, run, src);
            std::vector<std::string> argv = {ADDOCS_TOOL};
            if (run.replace) argv.push_back("--replace");
            argv.push_back(src.string());
            argv.push_back(archive_.string());
            if (run.kill_at > 0 && run_traced(argv, run.kill_at).killed) ++kills;
            const ProgramRun done = run_program(argv);
            if (done.status != 0) findings.add("run " + std::to_string(r) + ": " + done.err);
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        }
        writing = false;
    });

    std::vector<std::thread> readers;
    std::atomic<int> searches{0}, opened{0};
    for (int i = 0; i < STATIONS; ++i) {
        readers.emplace_back([&, i] {
            const std::string who = "station " + std::to_string(i) + ": ";
            bool first = true;
            int rows = 0; // of the query form used
            for (int c = 0; c < CYCLES * 2; ++c) {
                // A page of the query form holds 14 rows: a longer run
                // leaves the station after six searches and starts it again.
                if (rows == 6) {
                    e2e::Session& old = *stations[size_t(i)];
                    old.send_key("Esc");
                    old.settle(200);
                    old.send_key("Tab");
                    old.send_key("Enter");
                    const std::optional<int> status = old.wait_exit(30000);
                    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
                        findings.add(who + "did not end well: " + std::to_string(status.value_or(-1)));
                    stations[size_t(i)] = launch_station(i);
                    if (!wait_for_form(*stations[size_t(i)])) {
                        findings.add(who + "no query form after a new start\n" +
                                     stations[size_t(i)]->screen_dump());
                        return;
                    }
                    rows = 0;
                    first = true;
                }
                e2e::Session& s = *stations[size_t(i)];
                // Stations apart in time, so that their searches meet the
                // writer at different moments.
                std::this_thread::sleep_for(
                    std::chrono::milliseconds(137 * ((i * 5 + c) % STATIONS)));
                std::string fault;
                const size_t k0 = steps_seen(plan, archive_, fault);
                if (!fault.empty()) findings.add(who + fault);
                if (c % 2 == 0) {
                    // A count: some prefix of the additions between the
                    // search's start and its end.
                    const size_t w = size_t(i + c) % plan.words.size();
                    if (!search(s, plan.words[w], !first)) {
                        findings.add(who + "no answer to a search\n" + s.screen_dump());
                        return;
                    }
                    first = false;
                    ++rows;
                    s.settle(200);
                    const size_t k1 = steps_seen(plan, archive_, fault);
                    const std::pair<int, int> shown_counts = {
                        int(number_in(s, COUNT_ROW, 20, 36)),
                        int(number_in(s, DOCUMENTS_ROW, 20, 36))};
                    bool some = false;
                    for (size_t k = k0; k <= k1 && !some; ++k)
                        some = plan.counts[w][k] == shown_counts;
                    if (!some) {
                        // Said beside it: what every record of the data file
                        // holds, addressed or not.
                        const auto every = count_every_record(archive_, stored(plan.words[w]));
                        findings.add(
                            who + plan.words[w] + ": " + std::to_string(shown_counts.first) +
                            " hits in " + std::to_string(shown_counts.second) +
                            " documents, none of the counts after " + std::to_string(k0) + " to " +
                            std::to_string(k1) + " additions (" +
                            std::to_string(plan.counts[w][k0].first) + " in " +
                            std::to_string(plan.counts[w][k0].second) + " to " +
                            std::to_string(plan.counts[w][k1].first) + " in " +
                            std::to_string(plan.counts[w][k1].second) +
                            "); every record of VELOR.OVR: " + std::to_string(every.first) +
                            " in " + std::to_string(every.second));
                    }
                    ++searches;
                    s.send_key("Enter");
                    if (!s.wait_for_text(shown("آمار پاسخ پرسش"), 30000) || !back_to_form(s, 1)) {
                        findings.add(who + "lost on the way back\n" + s.screen_dump());
                        return;
                    }
                    continue;
                }
                // The document added last before the search starts: found,
                // opened, and in its version of then or a later one.
                if (k0 == 0) continue;
                const Plan::Step step = plan.steps[k0 - 1];
                if (!search(s, tag_of(step.number), !first)) {
                    findings.add(who + "no answer to a search for document " +
                                 std::to_string(step.number) + "\n" + s.screen_dump());
                    return;
                }
                first = false;
                ++rows;
                s.settle(200);
                if (number_in(s, DOCUMENTS_ROW, 20, 36) != 1)
                    findings.add(who + "document " + std::to_string(step.number) + " not found\n" +
                                 s.screen_dump());
                s.send_key("Enter"); // the statistics: one line
                bool shown_version = false;
                if (s.wait_for_text(shown("آمار پاسخ پرسش"), 30000)) {
                    s.settle(150);
                    s.send_key("Enter"); // its form's summary
                    s.settle(300);
                    s.send_key("Enter"); // the document on its form
                    const auto until = Clock::now() + std::chrono::seconds(20);
                    while (!shown_version && Clock::now() < until) {
                        s.settle(200, 1000);
                        const std::string screen = s.screen_dump();
                        for (int v = step.version; !shown_version; ++v) {
                            auto it = plan.versions.find({step.number, v});
                            if (it == plan.versions.end()) break;
                            // On its form: the summary's heading gone.
                            shown_version =
                                screen.find(shown(it->second.title.c_str())) != std::string::npos &&
                                screen.find(shown("فهرست سندهای فرم")) == std::string::npos;
                        }
                    }
                }
                if (!shown_version)
                    findings.add(who + "document " + std::to_string(step.number) + " version " +
                                 std::to_string(step.version) + " or later did not open\n" +
                                 s.screen_dump());
                else
                    ++opened;
                if (!back_to_form(s, 3)) {
                    findings.add(who + "lost on the way back\n" + s.screen_dump());
                    return;
                }
            }
        });
    }
    for (auto& t : readers) t.join();
    writer.join();

    for (auto& s : stations) {
        s->send_key("Esc");
        s->settle();
        s->send_key("Tab");
        s->send_key("Enter");
        const std::optional<int> status = s->wait_exit(30000);
        if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
            findings.add("a station did not end well: " + std::to_string(status.value_or(-1)));
    }
    for (const std::string& f : findings.list) ADD_FAILURE() << f;
    EXPECT_EQ(kills.load(), kill_runs);
    EXPECT_GE(searches.load(), STATIONS * CYCLES - 2);
    EXPECT_GE(opened.load(), STATIONS * (CYCLES - 1));
    std::string fault;
    EXPECT_EQ(steps_seen(plan, archive_, fault), plan.steps.size()) << fault;
    for (size_t w = 0; w < plan.words.size(); ++w)
        EXPECT_EQ(ArchiveView(archive_).count(stored(plan.words[w])), plan.counts[w].back())
            << plan.words[w];
    for (const auto& [index, key, data, len] :
         std::vector<std::tuple<const char*, const char*, const char*, const char*>>{
             {"DocNo.ndx", "2", "DocNo.dat", "61"},
             {"DataDict.ndx", "4", "DataDict.dat", "73"},
             {"Tbl.ndx", "8", "Tbl.dat", "52"}})
        EXPECT_EQ(ndxcheck(index, key, data, len), 0) << index;
    EXPECT_EQ(temporaries(archive_), std::vector<std::string>{});
    EXPECT_TRUE(work_dirs().empty());
    std::printf("%d searches checked, %d documents opened, %d kills of addocs\n", searches.load(),
                opened.load(), kills.load());
}

} // namespace
