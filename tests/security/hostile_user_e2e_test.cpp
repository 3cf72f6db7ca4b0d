// Another local user against the station, run as two users: links at
// every name it creates, its work directory renamed during a start, an
// unsafe TMPDIR, look-alike export names, and exports cut short by
// signals. The station runs as the operator (root, as the tests run); a
// second user (uid 65534) acts in processes of her own: she plants links at the names the station
// and its rebuilds create, renames the work directory and races the start, offers a TMPDIR that
// anyone may write, and puts look-alike names beside the export. After each: nothing outside the
// place meant was created, changed or removed, nothing ran but the station's own viewer, and she
// read nothing of the operator's. Then the ways an export can be cut short.
//
// Root is needed to be two users at once; elsewhere the suite is skipped.
#include "tests/e2e/station_dir.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <thread>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int HOSTILE = 65534; // the second user (nobody)
constexpr int MOMENTS = 20;

// One line per entry under dir, by its path relative to dir: its kind,
// owner, mode and, for a file, its bytes and time; for a link, where it
// points. Links are not followed.
std::map<std::string, std::string> tree(const fs::path& dir) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        struct stat st;
        if (::lstat(it->path().c_str(), &st) != 0) continue;
        std::string line = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid);
        if (S_ISREG(st.st_mode)) {
            std::ifstream in(it->path(), std::ios::binary);
            line += " " + std::string(std::istreambuf_iterator<char>(in), {}) + " " +
                    std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
        } else if (S_ISLNK(st.st_mode)) {
            line += " -> " + fs::read_symlink(it->path()).string();
        }
        out[it->path().lexically_relative(dir).string()] = line;
    }
    return out;
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool has_temporary(const fs::path& dir) {
    for (const std::string& n : names_in(dir))
        if (n.find(".tmp-") != std::string::npos || n.find(".part-") != std::string::npos)
            return true;
    return false;
}

// The machine's name as the station's temporaries carry it.
std::string host_part() {
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    std::string host = name[0] ? name : "localhost";
    for (char& c : host)
        if (c == '/' || c == '-' || c == '\\') c = '_';
    return host;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs what in a process of the second user; its result (0-119), or 120
// and more when it could not become her or did not end.
pid_t start_as_hostile(const std::function<int()>& what) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(HOSTILE) != 0 || ::setuid(HOSTILE) != 0)
            ::_exit(120);
        ::_exit(what());
    }
    return pid;
}
int finish(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return 121;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 122;
}
int as_hostile(const std::function<int()>& what) { return finish(start_as_hostile(what)); }

// What she can read of a file: -1 when she cannot open it.
long readable_bytes(const fs::path& p) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return -1;
    char buf[4096];
    long total = 0;
    for (long n; (n = ::read(fd, buf, sizeof buf)) > 0;) total += n;
    ::close(fd);
    return total;
}

class HostileUser : public StationTest {
  protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root: the suite acts as two users at once (the operator and "
                            "uid 65534), which only root can arrange";
        StationTest::SetUp();
        // She may reach what lies under the test's root, as on a shared
        // machine; what she may write is said for each place.
        fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
        // Her own directory: what her links lead to, and a viewer of hers
        // that would leave its mark there if it ever ran.
        hostile_ = root_ / "hers";
        fs::create_directories(hostile_);
        std::ofstream(hostile_ / "VELRDSP.EXE")
            << "#!/bin/sh\nid > '" << (hostile_ / "ran").string() << "'\n";
        fs::permissions(hostile_ / "VELRDSP.EXE", fs::perms::all);
        std::ofstream(hostile_ / "PG1.PCX") << "her picture";
        std::ofstream(hostile_ / "their.csv") << "her own file";
        ASSERT_EQ(::chown(hostile_.c_str(), HOSTILE, HOSTILE), 0);
        for (const auto& e : fs::directory_iterator(hostile_))
            ASSERT_EQ(::lchown(e.path().c_str(), HOSTILE, HOSTILE), 0);
        fs::permissions(hostile_, fs::perms::all); // the operator's station could write there
        // A directory all may write, sticky as /tmp is: where exports are
        // shared.
        shared_ = root_ / "shared";
        fs::create_directories(shared_);
        fs::permissions(shared_, fs::perms::all | fs::perms::sticky_bit);
        // The operator's files are private to her: an export too.
        old_mask_ = ::umask(077);
        hers_before_ = tree(hostile_);
        station_before_ = tree(station_);
    }
    void TearDown() override {
        if (::geteuid() == 0) ::umask(old_mask_);
        StationTest::TearDown();
    }

    // Nothing of hers changed, nothing ran from there, and the station's
    // directory (the archive) is as it was, unless a test changed it.
    void expect_untouched(const std::string& when, bool archive_too = true) const {
        EXPECT_EQ(tree(hostile_), hers_before_) << when;
        EXPECT_FALSE(fs::exists(hostile_ / "ran")) << when << ": her viewer ran";
        if (archive_too) {
            EXPECT_EQ(tree(station_), station_before_) << when;
        }
        EXPECT_TRUE(names_in(elsewhere_).empty()) << when;
    }

    // The summary of the first form that a search for word finds.
    void open_summary(const char* word) {
        ASSERT_NO_FATAL_FAILURE(open_statistics(word));
        s_->send_key("Enter");
        ASSERT_TRUE(s_->wait_for_text(shown("نمایش سند"), 10000)) << s_->screen_dump();
        s_->settle();
    }
    // F2, CSV, the name typed in place of the one offered; the name box
    // left for Enter.
    void type_export_name(const std::string& name) {
        s_->send_key("F2");
        ASSERT_TRUE(s_->wait_for_text(shown("قالب پرونده را برگزینید"))) << s_->screen_dump();
        s_->send_key("Enter");
        ASSERT_TRUE(s_->wait_for_text(shown("نام پرونده"))) << s_->screen_dump();
        s_->settle();
        s_->send_text(name);
        for (int i = 0; i < 30; ++i) s_->send_key("Del");
        s_->settle();
    }
    // Esc and yes: the wait status, nothing when it did not end.
    static std::optional<int> leave_session(e2e::Session& s) {
        s.send_key("Esc");
        s.settle();
        s.send_key("Tab");
        s.send_key("Enter");
        return s.wait_exit(20000);
    }
    // From the summary back to the query form.
    void back_to_form() {
        s_->send_key("Esc"); // the statistics
        s_->settle();
        s_->send_key("Esc"); // back to the form? yes
        s_->settle();
        s_->send_key("Tab");
        s_->send_key("Enter");
        wait_for_form();
    }
    // Waits for the box of a finished export, and closes it.
    void expect_written(long documents) {
        const std::string said =
            shown((std::to_string(documents) + " سند در پرونده نوشته شد").c_str());
        ASSERT_TRUE(s_->wait_for_text(said, 10000)) << s_->screen_dump();
        s_->send_key("Esc");
        s_->settle();
    }

    fs::path hostile_, shared_;
    mode_t old_mask_ = 022;
    std::map<std::string, std::string> hers_before_, station_before_;
};

// A station's start, watched by a racer that renames its work directory
// the moment given after it appears and puts a link to her directory in
// its place. The racer has the power to rename (the operator's own uid):
// with a TMPDIR that passes the station's check no one else has it, and
// she is shown to fail. Whenever the rename lands, the station goes on in
// the directory it holds.
TEST_F(HostileUser, RenamingTheWorkDirectoryAtTwentyMomentsOfAStartChangesNothing) {
    // How long a start takes to the form, to spread the moments over it.
    const Clock::time_point t0 = Clock::now();
    start();
    wait_for_form();
    const auto start_us =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count();
    // Her try on a running station's directory in a sticky TMPDIR.
    const fs::path work = work_dir();
    ASSERT_FALSE(work.empty());
    const int hers = as_hostile([&] {
        if (::rename(work.c_str(), (tmp_ / "moved").c_str()) == 0) return 1;
        if (::symlink(hostile_.c_str(), (work / "$paste.$$$").c_str()) == 0) return 2;
        if (readable_bytes(work / "$$$Ansrs") >= 0) return 3;
        return errno == EACCES ? 0 : 4;
    });
    EXPECT_EQ(hers, 0) << "1 renamed, 2 planted a link, 3 read the answers";
    ASSERT_EQ(leave(), 0);

    // A few starts at a time, each with a TMPDIR and a racer of its own.
    constexpr int AT_ONCE = 4;
    for (int first = 0; first < MOMENTS; first += AT_ONCE) {
        struct Run {
            int k = 0;
            fs::path tmp;
            pid_t racer = -1;
            std::unique_ptr<e2e::Session> s;
            int raced = -1;
            std::optional<int> status;
        };
        std::vector<Run> runs;
        for (int k = first; k < std::min(MOMENTS, first + AT_ONCE); ++k) {
            Run r;
            r.k = k;
            r.tmp = root_ / ("tmp-" + std::to_string(k));
            fs::create_directories(r.tmp);
            fs::permissions(r.tmp, fs::perms::all | fs::perms::sticky_bit);
            const long delay_us = start_us * k / MOMENTS;
            const fs::path tmp = r.tmp;
            r.racer = ::fork();
            if (r.racer == 0) {
                const Clock::time_point until = Clock::now() + std::chrono::seconds(30);
                while (Clock::now() < until) {
                    for (const std::string& n : names_in(tmp)) {
                        // From the moment the station writes its first
                        // file there.
                        if (n.rfind("station-", 0) != 0 || names_in(tmp / n).empty()) continue;
                        std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
                        if (::rename((tmp / n).c_str(), (tmp / "moved").c_str()) != 0) ::_exit(3);
                        if (::symlink(hostile_.c_str(), (tmp / n).c_str()) != 0) ::_exit(4);
                        ::_exit(0);
                    }
                }
                ::_exit(2);
            }
            r.s = launch({{"TMPDIR", r.tmp.string()}});
            runs.push_back(std::move(r));
        }
        std::vector<std::thread> threads;
        for (Run& r : runs)
            threads.emplace_back([&r] {
                r.raced = finish(r.racer);
                if (wait_for_form(*r.s)) r.status = leave_session(*r.s);
            });
        for (std::thread& t : threads) t.join();
        for (Run& r : runs) {
            SCOPED_TRACE("moment " + std::to_string(r.k));
            EXPECT_EQ(r.raced, 0) << "the racer renamed the directory";
            ASSERT_TRUE(r.status.has_value()) << r.s->screen_dump();
            EXPECT_TRUE(WIFEXITED(*r.status) && WEXITSTATUS(*r.status) == 0) << *r.status;
            // The station took its directory away under the name it had
            // come to have; the link stays, as hers.
            const std::vector<std::string> left = names_in(r.tmp);
            ASSERT_EQ(left.size(), 1u) << (left.empty() ? "" : left.back());
            EXPECT_TRUE(fs::is_symlink(r.tmp / left[0]));
            EXPECT_EQ(fs::read_symlink(r.tmp / left[0]), hostile_);
        }
        expect_untouched("after moments from " + std::to_string(first));
    }
}

// A TMPDIR that others may write and that is not sticky, or that belongs to
// her, is not used: the station says so and works in the operator's
// runtime directory, or refuses to start when there is none.
TEST_F(HostileUser, ATmpdirOthersCouldSubvertIsNotUsed) {
    const fs::path open_dir = root_ / "open";
    fs::create_directories(open_dir);
    fs::permissions(open_dir, fs::perms::all); // 0777, not sticky
    const fs::path her_tmp = root_ / "her-tmp";
    fs::create_directories(her_tmp);
    ASSERT_EQ(::chown(her_tmp.c_str(), HOSTILE, HOSTILE), 0);
    const fs::path runtime = root_ / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    // clang-format off
    const struct { fs::path tmpdir; bool runtime_dir; const char* said; } cases[] = {
        {open_dir, true,  "others may write in it and it is not sticky"},
        {her_tmp,  true,  "it belongs to another user (uid 65534)"},
        {open_dir, false, "XDG_RUNTIME_DIR is not set"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tmpdir.string() + (c.runtime_dir ? " with" : " without") +
                     " a runtime directory");
        std::vector<std::pair<std::string, std::string>> env = {{"TMPDIR", c.tmpdir.string()}};
        env.emplace_back("XDG_RUNTIME_DIR", c.runtime_dir ? runtime.string() : "");
        start(env);
        if (c.runtime_dir) {
            wait_for_form();
            EXPECT_NE(s_->output().find(c.said), std::string::npos) << s_->output();
            EXPECT_NE(s_->output().find("XDG_RUNTIME_DIR (" + runtime.string() + ")"),
                      std::string::npos);
            const std::vector<std::string> in_runtime = names_in(runtime);
            ASSERT_EQ(in_runtime.size(), 1u);
            EXPECT_EQ(in_runtime[0].rfind("station-0-", 0), 0u);
            ASSERT_EQ(leave(), 0);
        } else {
            const std::optional<int> status = s_->wait_exit(10000);
            ASSERT_TRUE(status.has_value());
            EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
            EXPECT_NE(s_->output().find(c.said), std::string::npos) << s_->output();
        }
        EXPECT_TRUE(names_in(c.tmpdir).empty());
        EXPECT_TRUE(names_in(runtime).empty());
        expect_untouched(c.tmpdir.string());
    }
}

// The names the station and its rebuilds create in an archive directory
// that she may write (data entry shares it): a link where a missing
// catalogue file is expected, links at every temporary name a rebuild of
// a missing index could take, a link in place of an index.
TEST_F(HostileUser, LinksPlantedAtTheArchivesNamesAreNeverFollowed) {
    fs::permissions(station_, fs::perms::all); // 0777: she may replace names there
    station_before_ = tree(station_);
    // The pids the station could get: the next few hundred.
    long last_pid = 0;
    std::ifstream("/proc/sys/kernel/ns_last_pid") >> last_pid;
    const std::string host = host_part();
    ASSERT_EQ(
        as_hostile([&] {
            int bad = 0;
            bad += ::unlink((station_ / "Tbl.ndx").c_str()) != 0;
            for (long pid = last_pid + 1; pid <= last_pid + 400; ++pid)
                bad +=
                    ::symlink(
                        (hostile_ / "planted-index").c_str(),
                        (station_ / ("Tbl.ndx.tmp-" + std::to_string(pid) + "-" + host)).c_str()) !=
                    0;
            bad += ::unlink((station_ / "DataDict.ndx").c_str()) != 0;
            bad += ::symlink((hostile_ / "their.csv").c_str(),
                             (station_ / "DataDict.ndx").c_str()) != 0;
            return bad;
        }),
        0);
    const auto planted = tree(station_);

    start();
    wait_for_form();
    ASSERT_EQ(leave(), 0);
    for (const char* index : {"Tbl.ndx", "DataDict.ndx"}) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(station_ / index))) << index;
        struct stat st;
        ASSERT_EQ(::lstat((station_ / index).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u) << index;
    }
    // Her links are hers: none followed, none removed.
    for (const auto& [name, line] : planted) {
        if (name.find(".tmp-") != std::string::npos) {
            EXPECT_TRUE(fs::is_symlink(station_ / name)) << name;
        }
    }
    expect_untouched("after the rebuilds", false);

    // A data file she replaced by a link to nothing: refused by name.
    ASSERT_EQ(as_hostile([&] {
                  return (::unlink((station_ / "INDEXDUP.dat").c_str()) != 0) +
                         (::symlink((hostile_ / "planted-data").c_str(),
                                    (station_ / "INDEXDUP.dat").c_str()) != 0);
              }),
              0);
    start();
    // The start refuses it in a box that names it, and ends at Esc.
    ASSERT_TRUE(s_->wait_for_text("INDEXDUP.dat", 20000)) << s_->screen_dump();
    s_->send_key("Esc");
    const std::optional<int> status = s_->wait_exit(20000);
    ASSERT_TRUE(status.has_value()) << s_->screen_dump();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
    EXPECT_NE(s_->output().find("INDEXDUP.dat: it is a symbolic link to nothing"),
              std::string::npos)
        << s_->output();
    expect_untouched("after the refusal", false);
    EXPECT_TRUE(work_dirs().empty());
}

// The export into a directory all may write: her link at the name is
// replaced as the link after its own question, her link at the name of
// the export's temporary is passed by, her look-alike names are other
// names, and the DOS device names are plain names.
TEST_F(HostileUser, ExportNamesArePlainPathsAndHerLinksAreNeverFollowed) {
    start();
    wait_for_form();
    const std::string host = host_part();
    const std::string pid = std::to_string(s_->pid());
    const std::string named = "answers-1-1002.csv";
    ASSERT_EQ(as_hostile([&] {
                  int bad = 0;
                  bad +=
                      ::symlink((hostile_ / "their.csv").c_str(), (shared_ / named).c_str()) != 0;
                  bad += ::symlink((hostile_ / "planted-temporary").c_str(),
                                   (shared_ / (named + ".tmp-" + pid + "-" + host)).c_str()) != 0;
                  for (const char* twin : {"ANSWERS-1-1002.CSV", "Nul", "nul.CSV", "CON"}) {
                      std::ofstream(shared_ / twin) << "hers: " << twin;
                      bad += !fs::exists(shared_ / twin);
                  }
                  return bad;
              }),
              0);
    const auto hers_in_shared = tree(shared_);
    struct stat null_before;
    ASSERT_EQ(::stat("/dev/null", &null_before), 0);

    ASSERT_NO_FATAL_FAILURE(open_summary("فردوسی")); // form 1002, five letters
    ASSERT_NO_FATAL_FAILURE(type_export_name((shared_ / named).string()));
    s_->send_key("Enter");
    ASSERT_TRUE(s_->wait_for_text(shown("این نام یک پیوند است")))
        << "the link is asked about as a link\n"
        << s_->screen_dump();
    s_->send_key("Tab"); // yes
    s_->send_key("Enter");
    ASSERT_NO_FATAL_FAILURE(expect_written(5));
    for (const char* name : {"nul", "NUL.csv", "con", "aux.txt", "answers-1-1002.CSV"}) {
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(type_export_name((shared_ / name).string()));
        s_->send_key("Enter"); // a new name: no question
        ASSERT_NO_FATAL_FAILURE(expect_written(5));
    }
    ASSERT_NO_FATAL_FAILURE(back_to_form());
    ASSERT_EQ(leave(), 0);

    const std::string csv = slurp(shared_ / named);
    EXPECT_NE(csv.find("\r\n"), std::string::npos);
    for (const char* name :
         {named.c_str(), "nul", "NUL.csv", "con", "aux.txt", "answers-1-1002.CSV"}) {
        struct stat st;
        ASSERT_EQ(::lstat((shared_ / name).c_str(), &st), 0) << name;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
        EXPECT_EQ(st.st_uid, 0u) << name;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
        EXPECT_EQ(slurp(shared_ / name), csv) << name;
        EXPECT_EQ(as_hostile([&] { return readable_bytes(shared_ / name) < 0 ? 0 : 1; }), 0)
            << "she read " << name;
    }
    // Her files stand as she left them; her link at the temporary's name
    // is still hers, nothing written through it.
    const auto shared_now = tree(shared_);
    for (const auto& [name, line] : hers_in_shared) {
        if (name != named) {
            EXPECT_TRUE(shared_now.count(name) && shared_now.at(name) == line) << name;
        }
    }
    struct stat null_after;
    ASSERT_EQ(::stat("/dev/null", &null_after), 0);
    EXPECT_TRUE(S_ISCHR(null_after.st_mode));
    EXPECT_EQ(null_after.st_rdev, null_before.st_rdev);
    EXPECT_EQ(null_after.st_ino, null_before.st_ino);
    expect_untouched("after the exports");
}

// SIGTERM, SIGHUP and SIGKILL while an export is being written: after the
// next start no temporary is left beside it. The station is stopped the
// moment its temporary appears, so the signal finds it at work.
TEST_F(HostileUser, AnExportCutShortBySignalsLeavesNoTemporaryAfterTheNextStart) {
    for (int sig : {SIGTERM, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(strsignal(sig));
        const fs::path dir = root_ / ("out-" + std::to_string(sig));
        fs::create_directories(dir);
        start();
        wait_for_form();
        ASSERT_NO_FATAL_FAILURE(open_summary("کتابخانه")); // 43 letters
        ASSERT_NO_FATAL_FAILURE(type_export_name((dir / "answers.csv").string()));
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, dir.c_str(), IN_CREATE), 0);
        s_->send_key("Enter");
        // The temporary's creation, and at once the station held still.
        bool caught = false;
        alignas(inotify_event) char buf[4096];
        const Clock::time_point until = Clock::now() + std::chrono::seconds(20);
        while (!caught && Clock::now() < until) {
            const long n = ::read(watch, buf, sizeof buf);
            for (long at = 0; n > 0 && at < n;) {
                auto* e = reinterpret_cast<inotify_event*>(buf + at);
                if (e->len > 0 && std::strstr(e->name, ".tmp-") != nullptr) {
                    ::kill(s_->pid(), SIGSTOP);
                    caught = true;
                }
                at += long(sizeof(inotify_event) + e->len);
            }
        }
        ::close(watch);
        ASSERT_TRUE(caught) << s_->screen_dump();
        const bool during = has_temporary(dir);
        s_->signal(sig);
        ::kill(s_->pid(), SIGCONT);
        ASSERT_TRUE(s_->wait_exit(20000).has_value()) << s_->screen_dump();
        if (sig == SIGKILL) {
            EXPECT_TRUE(during) << "the kill found the export at work";
        } else {
            EXPECT_FALSE(has_temporary(dir)) << "the exit path removes it";
        }

        start();
        wait_for_form();
        EXPECT_FALSE(has_temporary(dir)) << "the next start removed it";
        ASSERT_EQ(leave(), 0);
        // The export either is whole or not there at all.
        if (fs::exists(dir / "answers.csv")) {
            const std::string csv = slurp(dir / "answers.csv");
            EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 44) << "header and 43 letters";
        }
        EXPECT_TRUE(work_dirs().empty());
    }
    expect_untouched("after the signals");
}

} // namespace
