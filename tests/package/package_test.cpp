// The Debian package as an administrator gets it: made by cpack from this
// build (the CTest fixture), unpacked with dpkg-deb -x into a temporary
// root and run from there, the way the installed files would run.
#include "charset/charset.h"
#include "tests/e2e/harness.h"

#include "station_version.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs the packaged commands as child processes and compares their exit status, output and files
// with what is expected. SetUpTestSuite finds the .deb and unpacks it once into a root that the
// tests share, so a test that altered the root would change what later ones see. Each test works
// in a directory of its own beside that root, where run leaves the output it captures. File trees
// are compared as maps from path to content, and the interactive test drives the station through a
// terminal session instead of run. A file that cannot be opened reads as empty text, so it shows
// up as a failed comparison.
std::string file_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A child ended by a signal leaves status at -1 and a program that could not be started gives 127,
// so both fail a comparison with 0 or 1.
struct Ran {
    int status = -1; // the exit status, or -1 when the program did not exit
    std::string out, err;
};

// Runs argv (argv[0] searched on PATH) with its output in files of dir;
// STATION_ARCHIVE is taken from the environment, then env set.
Ran run(const std::vector<std::string>& argv, const fs::path& dir,
        const std::vector<std::pair<std::string, std::string>>& env = {}) {
    // Output goes to files, not pipes, so the parent can wait first and read afterwards without
    // the child blocking on a full pipe. The names are fixed: each run in the same dir overwrites
    // the last, which is why the text is copied into Ran before returning.
    const fs::path out = dir / "run.out", err = dir / "run.err";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // A program that reads its standard input meets end of file at once instead of waiting on
        // the terminal of whoever runs the tests.
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        ::dup2(o, 1);
        ::dup2(e, 2);
        ::unsetenv("STATION_ARCHIVE");
        // This follows the unsetenv so that a caller can still pass STATION_ARCHIVE itself. The
        // final 1 replaces an inherited value, which LC_ALL needs.
        for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
        // execvp wants a null-terminated array of mutable pointers. They borrow the strings of
        // argv, which stay alive until the new program takes over. If exec fails, _exit ends the
        // child without flushing the test program's copied buffers or running its exit handlers.
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    Ran r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = file_text(out);
    r.err = file_text(err);
    return r;
}

bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    // An unset PATH is read as empty and finds nothing. Empty entries are skipped:
    // "/usr/bin::/bin" tries two directories.
    std::stringstream dirs(path ? path : "");
    for (std::string d; std::getline(dirs, d, ':');)
        if (!d.empty() && ::access((fs::path(d) / program).c_str(), X_OK) == 0) return true;
    return false;
}

// Every entry under dir by its path relative to dir: "d" for a directory,
// "l TARGET" for a link, "f " and the bytes for a file.
std::map<std::string, std::string> tree(const fs::path& dir) {
    std::map<std::string, std::string> t;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
         ++it) {
        // The relative name is worked out from the text alone, so a link is listed under its own
        // place and not under its target's.
        const std::string name = it->path().lexically_relative(dir).string();
        // Links must be tested first: is_directory follows them, so a link to a directory would be
        // recorded as "d" and its target lost.
        if (it->is_symlink())
            t[name] = "l " + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            t[name] = "d";
        else
            t[name] = "f " + file_text(it->path());
    }
    return t;
}

// The package, unpacked once for each test program into its own root.
class Package : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // mkdtemp writes the final name over the X's, so it needs a mutable string.
        std::string pattern = (fs::temp_directory_path() / "station-package-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // Links in the temporary path are resolved here because a later test looks for root_
        // inside a message of the program, and a resolved path there would not match an unresolved
        // one.
        temp_ = fs::canonical(pattern);
        root_ = temp_ / "root";
        fs::create_directories(root_);
        // PACKAGE_DIR is expected to hold a single .deb, since each match replaces the one before.
        // With none, deb_ stays empty, which SetUp also checks.
        for (const auto& e : fs::directory_iterator(PACKAGE_DIR))
            if (e.path().extension() == ".deb") deb_ = e.path();
        ASSERT_FALSE(deb_.empty()) << "no package in " << PACKAGE_DIR;
        const Ran x = run({"dpkg-deb", "-x", deb_.string(), root_.string()}, temp_);
        ASSERT_EQ(x.status, 0) << x.err;
    }
    static void TearDownTestSuite() { fs::remove_all(temp_); }

    void SetUp() override {
        ASSERT_FALSE(deb_.empty());
        // The test's name keeps its run.out and run.err apart from those of other tests.
        // TearDownTestSuite removes these directories together with the root.
        work_ = temp_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(work_);
    }

    // The path contains a slash, so execvp does not search PATH and a station installed on the
    // machine is not run by mistake.
    static fs::path bin(const std::string& command) { return root_ / "usr/bin" / command; }

    // Set by SetUpTestSuite, the one writer, for the test program's run.
    static inline fs::path temp_, root_, deb_;
    fs::path work_;
};

// The commands on PATH, each with its manual page.
std::vector<std::string> commands() {
    std::vector<std::string> c = {"station",          "station-query", "station-mkarchive", "station-dumparchive",
                                  "station-ndxcheck", "station-wndc",  "station-keycodes"};
#ifdef WITH_ADDOCS
    // The macro must be set here just as it is for the packaged build, or the comparison of
    // usr/bin with COMMANDS fails.
    c.push_back("station-addocs");
#endif
    return c;
}
const std::vector<std::string> COMMANDS = commands();

TEST_F(Package, IsNamedForItsVersionAndArchitectureAndDependsOnTheLibrariesItsProgramsLink) {
    const Ran arch = run({"dpkg", "--print-architecture"}, work_);
    ASSERT_EQ(arch.status, 0);
    // dpkg ends its answer with a newline, which must not get into the file name: "amd64\n"
    // becomes "amd64".
    const std::string a = arch.out.substr(0, arch.out.find('\n'));
    EXPECT_EQ(deb_.filename().string(),
              std::string("station_") + STATION_VERSION + "_" + a + ".deb");
    // The README's install lines name the package as it is made.
    EXPECT_NE(file_text(README).find(std::string("./build/station_") + STATION_VERSION + "_"),
              std::string::npos)
        << "the README names another version's package";

    const Ran version = run({"dpkg-deb", "-f", deb_.string(), "Version"}, work_);
    EXPECT_EQ(version.out, std::string(STATION_VERSION) + "\n");
    const Ran depends = run({"dpkg-deb", "-f", deb_.string(), "Depends"}, work_);
    ASSERT_EQ(depends.status, 0) << depends.err;
    std::set<std::string> names;
    // A name counts only at the start or after a comma, so version conditions drop out: "libc6 (>=
    // 2.34), libgcc-s1 (>= 3.0)" gives libc6 and libgcc-s1. The second group holds the name.
    static const std::regex name("(^|, )([a-z0-9.+-]+)");
    for (std::sregex_iterator m(depends.out.begin(), depends.out.end(), name), end; m != end; ++m)
        names.insert((*m)[2]);
    // The sets must be equal, so a library newly linked or no longer needed has to be entered or
    // removed here.
    const std::set<std::string> expected = {"libc6",       "libfribidi0", "libgcc-s1",
                                            "libpng16-16", "libstdc++6",  "libunibilium4"};
    EXPECT_EQ(names, expected) << depends.out;
}

TEST_F(Package, HoldsTheProgramItsToolsPagesAndDemoAndNothingOutsideItsOwnPaths) {
    const std::map<std::string, std::string> t = tree(root_);
    // Where the package may put anything; the directories above them are
    // the system's.
    static const std::regex own(
        "usr/bin/station(-[a-z]+)?|usr/lib/station(/.*)?|usr/share/station(/.*)?|"
        "usr/share/doc/station(/.*)?|usr/share/man/man[15]/station(-[a-z]+)?\\.[15]\\.gz");
    // These paths are accepted only as plain directories. Any other path has to match the pattern
    // above.
    static const std::set<std::string> system = {"usr",
                                                 "usr/bin",
                                                 "usr/lib",
                                                 "usr/share",
                                                 "usr/share/doc",
                                                 "usr/share/man",
                                                 "usr/share/man/man1",
                                                 "usr/share/man/man5"};
    for (const auto& [path, what] : t) {
        if (system.count(path)) {
            EXPECT_EQ(what, "d") << path;
            continue;
        }
        // regex_match takes the whole path: usr/bin/station-query passes, while usr/bin/station2
        // does not.
        EXPECT_TRUE(std::regex_match(path, own)) << path << " is outside the package's own paths";
    }
    // The link resolves to the program in its own directory, beside its
    // windows.
    ASSERT_TRUE(t.count("usr/bin/station"));
    // The target is relative, so it resolves inside the unpacked root as well as under / or
    // another prefix.
    EXPECT_EQ(t.at("usr/bin/station"), "l ../lib/station/station");
    for (const char* f :
         {"usr/lib/station/station", "usr/lib/station/WINDOW.DAT", "usr/lib/station/wnd/retm.scr",
          "usr/share/station/demo/VELOR.OVR", "usr/share/station/demo/RBA.dat",
          "usr/share/doc/station/copyright", "usr/share/doc/station/changelog.gz",
          "usr/share/man/man5/station-archive.5.gz"})
        EXPECT_TRUE(t.count(f) && t.at(f)[0] == 'f') << f;
    // Every command has its page, and every page of section 1 its command.
    std::set<std::string> commands, pages;
    // rfind at position 0 tests for a prefix. The prefixes are 8 and 19 characters long and the
    // ending ".1.gz" is 5, so usr/share/man/man1/station-query.1.gz gives station-query.
    for (const auto& [path, what] : t) {
        if (path.rfind("usr/bin/", 0) == 0) commands.insert(path.substr(8));
        if (path.rfind("usr/share/man/man1/", 0) == 0)
            pages.insert(path.substr(19, path.size() - 19 - 5));
    }
    EXPECT_EQ(commands, std::set<std::string>(COMMANDS.begin(), COMMANDS.end()));
    EXPECT_EQ(pages, commands);
    // Programs are stripped: no symbol table in any of them.
    for (const std::string& c : COMMANDS) {
        // canonical follows the link of usr/bin/station to the program itself. A stripped program
        // may still have .dynsym, which the search for .symtab does not match.
        const Ran sections = run({"readelf", "-S", "-W", fs::canonical(bin(c)).string()}, work_);
        ASSERT_EQ(sections.status, 0) << c << sections.err;
        EXPECT_EQ(sections.out.find(".symtab"), std::string::npos) << c << " is not stripped";
    }
}

TEST_F(Package, CmakeInstallUnderAnyPrefixLaysOutTheSameFiles) {
    const fs::path prefix = work_ / "opt" / "station";
    const Ran i = run({CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", prefix.string()}, work_);
    ASSERT_EQ(i.status, 0) << i.err;
    // Both trees are keyed from below the prefix, so bin/station has the same key in each. File
    // bytes are compared too, so a plain install must yield the same stripped programs as the
    // package.
    const auto installed = tree(prefix), packaged = tree(root_ / "usr");
    std::set<std::string> only_installed, only_packaged, different;
    for (const auto& [path, what] : installed) {
        auto it = packaged.find(path);
        if (it == packaged.end())
            only_installed.insert(path);
        else if (it->second != what)
            different.insert(path);
    }
    for (const auto& [path, what] : packaged)
        if (!installed.count(path)) only_packaged.insert(path);
    // The package holds the system's directories too (bin, share/man).
    EXPECT_TRUE(only_installed.empty()) << *only_installed.begin();
    // The message is evaluated only when the check fails, so begin() is dereferenced only on a set
    // that has an entry.
    EXPECT_TRUE(different.empty()) << *different.begin();
    for (const std::string& p : only_packaged) ADD_FAILURE() << p << " is in the package only";
}

TEST_F(Package, EveryProgramTellsItsVersionAndUsage) {
    for (const std::string& c : COMMANDS) {
        const Ran v = run({bin(c).string(), "--version"}, work_);
        EXPECT_EQ(v.status, 0) << c;
        // The whole output is compared, so an additional line would fail as well.
        EXPECT_EQ(v.out, c + " (retrieval station) " + STATION_VERSION + "\n");
        EXPECT_EQ(v.err, "") << c;
        const Ran h = run({bin(c).string(), "--help"}, work_);
        EXPECT_EQ(h.status, 0) << c;
        // Leaving out the first letter accepts both "Usage: " and "usage: ".
        EXPECT_NE(h.out.find("sage: "), std::string::npos) << c << ": " << h.out;
    }
}

TEST_F(Package, TheStationWithoutAnArchiveSaysHowToNameOne) {
    // Such a file would give the program an archive to open, and the refusal tested below would
    // not occur.
    if (fs::exists("/etc/station/archive"))
        GTEST_SKIP() << "this machine names its archive in /etc/station/archive";
    const Ran r = run({bin("station").string()}, work_);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The program is started through the link in usr/bin, yet the message must name
    // usr/lib/station, the directory the link leads to.
    EXPECT_NE(r.err.find("station: no archive named, and none beside the program: " +
                         (root_ / "usr/lib/station").string()),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("station ARCHIVE-DIR"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("STATION_ARCHIVE"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("/etc/station/archive"), std::string::npos) << r.err;

    // A name that holds no archive is refused as such, not passed over.
    const Ran named =
        run({bin("station").string()}, work_, {{"STATION_ARCHIVE", (root_ / "usr").string()}});
    // The usr directory exists but has no VELOR.OVR directly in it; the demo's copy lies deeper,
    // in share/station/demo.
    EXPECT_EQ(named.status, 1);
    EXPECT_NE(named.err.find("no VELOR.OVR there"), std::string::npos) << named.err;
    EXPECT_NE(named.err.find("(named by STATION_ARCHIVE)"), std::string::npos) << named.err;
}

// The literals are passed through the national character set and back into their displayed form,
// and it is this result, not the literal, that the terminal's text is searched for.
std::string shown(const char* utf8) { return charset::shown_utf8(charset::national(utf8)); }

bool wait_for_form(e2e::Session& s) {
    // The first row's query number: national digit one at the right.
    for (int i = 0; i < 200; ++i) {
        s.settle(100, 2000);
        std::vector<int> row = s.row_codes(5);
        // The size is checked first because a row may have fewer than 79 codes. After 200 rounds
        // without the digit the caller gets false and dumps the screen.
        if (row.size() > 78 && row[78] == 0x81) return true;
    }
    return false;
}

TEST_F(Package, TheInstalledStationSearchesAndShowsThePackagedDemoAndChangesNothing) {
    const auto before = tree(root_);
    // The station gets a temporary directory of its own, so anything it leaves behind can be seen
    // at the end.
    const fs::path tmp = work_ / "tmp";
    fs::create_directories(tmp);
    e2e::Options o;
    o.env = {{"TMPDIR", tmp.string()}, {"PCXVIEW_WAIT_MS", "0"}};
    o.cwd = work_.string();
    e2e::Session s({bin("station").string(), (root_ / "usr/share/station/demo").string()}, o);
    ASSERT_TRUE(wait_for_form(s)) << s.screen_dump();
    // From here on each key is sent only after the expected screen has appeared and settled. A key
    // sent earlier could be taken by the screen before it.
    s.send_text("اسناد ");
    s.settle();
    s.send_key("F8"); // the search, its counts and the question
    ASSERT_TRUE(s.wait_for_text(shown("شمار سندهای پاسخ پرسش"), 20000)) << s.screen_dump();
    s.settle();
    s.send_key("Enter"); // yes: the statistics
    ASSERT_TRUE(s.wait_for_text(shown("آمار پاسخ پرسش"), 10000)) << s.screen_dump();
    s.settle();
    s.send_key("Enter"); // the summary of the first form
    ASSERT_TRUE(s.wait_for_text(shown("نمایش سند"), 10000)) << s.screen_dump();
    s.settle();
    s.send_key("Enter"); // its first document, on its form
    ASSERT_TRUE(s.wait_for_text(shown("شماره نامه"), 10000)) << s.screen_dump();
    s.settle();
    for (const char* back : {"Esc", "Esc", "Esc"}) {
        s.send_key(back);
        s.settle();
    }
    s.send_key("Tab"); // yes, back to the form
    s.send_key("Enter");
    // Seeing the query number again proves that the form is back; only then does Esc mean leaving
    // the program.
    ASSERT_TRUE(wait_for_form(s)) << s.screen_dump();
    s.send_key("Esc"); // and leave, with a yes
    s.settle();
    s.send_key("Tab");
    s.send_key("Enter");
    const std::optional<int> status = s.wait_exit(10000);
    // An empty status means the program did not exit in time, so this must stop the test before
    // the value is dereferenced.
    ASSERT_TRUE(status.has_value()) << s.screen_dump();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_TRUE(fs::is_empty(tmp)) << "the work directory is removed";
    // Comparing inside EXPECT_TRUE keeps a failure from printing the bytes of every installed
    // file.
    EXPECT_TRUE(tree(root_) == before) << "the installed files are unchanged";
}

TEST_F(Package, TheQueryToolAnswersOnThePackagedDemo) {
    // The year is asked for in ASCII digits and comes back in Persian ones, while the document
    // number stays in ASCII. The comparison is exact down to the CR LF line ends, so a change to
    // the demo's matching books or to the form's columns must be repeated here.
    const Ran r = run({bin("station-query").string(), (root_ / "usr/share/station/demo").string(),
                       "--format", "csv", "--form", "1002", "1002:5:::1371"},
                      work_);
    EXPECT_EQ(r.status, 0) << r.err;
    // The two books of 1371 in data/demo/documents.txt.
    EXPECT_EQ(r.out, "شماره سند,عنوان,نویسنده,سال,ناشر,ثبت\r\n"
                     "4,گلستان,سعدی شیرازی,۱۳۷۱,نشر نی,۲۰۰۰۴\r\n"
                     "160,گلستان چاپ سوم,سعدی شیرازی,۱۳۷۱,امیرکبیر,۲۰۱۶۰\r\n");
}

TEST_F(Package, EveryManualPageFormatsWithoutAWarning) {
    ASSERT_TRUE(on_path("man")) << "man (man-db) is needed to read the pages";
    // Counted so that an empty manual directory cannot pass as having no warnings.
    int pages = 0;
    for (const auto& e : fs::recursive_directory_iterator(root_ / "usr/share/man")) {
        if (!e.is_regular_file()) continue;
        ++pages;
        for (const char* locale : {"C.UTF-8", "C"}) {
            // The option -l formats the given file, not an installed page of that name. Warnings
            // arrive on standard error, hence the check that it is empty. The fixed width keeps
            // line breaks independent of the terminal, and the plain C locale tests the page where
            // output is limited to ASCII.
            const Ran r = run({"man", "--warnings", "-l", e.path().string()}, work_,
                              {{"LC_ALL", locale}, {"MANWIDTH", "80"}});
            EXPECT_EQ(r.status, 0) << e.path();
            EXPECT_EQ(r.err, "") << e.path() << " in " << locale;
            // The page names its program and the version of this build.
            const std::string title = e.path().stem().stem().string();
            // Two stems remove two endings: station-query.1.gz becomes station-query. The pattern
            // then looks for an indented line with that name followed by a dash.
            EXPECT_TRUE(std::regex_search(r.out, std::regex("\\n\\s+" + title + "\\s+-\\s")))
                << e.path();
            EXPECT_NE(r.out.find(std::string("station ") + STATION_VERSION), std::string::npos)
                << e.path();
        }
    }
    EXPECT_GT(pages, 0);
}

// The lintian tags the README explains: the backticked first cells of the
// table under its heading that names lintian.
std::set<std::string> explained_tags() {
    std::istringstream in(file_text(README));
    std::set<std::string> tags;
    bool inside = false;
    static const std::regex cell("^\\| `([a-z0-9-]+)`");
    for (std::string l; std::getline(in, l);) {
        // Each heading decides anew, so the next one without the word lintian ends the table's
        // section. Inside it, a row such as "| `some-tag` | reason |" adds some-tag.
        if (l.rfind("#", 0) == 0) inside = l.find("lintian") != std::string::npos;
        std::smatch m;
        if (inside && std::regex_search(l, m, cell)) tags.insert(m[1]);
    }
    return tags;
}

TEST_F(Package, LintianFindsNothingTheReadmeDoesNotExplain) {
    if (!on_path("lintian")) GTEST_SKIP() << "lintian is not installed";
    // The limit of 0 makes lintian print every occurrence of a tag, and the other options bring in
    // its least severe classes.
    const Ran r = run({"lintian", "--info", "--display-experimental", "--pedantic",
                       "--tag-display-limit", "0", deb_.string()},
                      work_);
    const std::set<std::string> explained = explained_tags();
    // Without this stop, a renamed heading would make every tag look unexplained.
    ASSERT_FALSE(explained.empty()) << "the README's lintian table is not found";
    // Only lines such as "W: station: some-tag" are tags. The explanations that --info adds begin
    // with "N:" and are passed over.
    static const std::regex tag("^([EWIPX]): station: ([a-z0-9-]+)");
    std::istringstream lines(r.out);
    for (std::string l; std::getline(lines, l);) {
        std::smatch m;
        if (!std::regex_search(l, m, tag)) continue;
        EXPECT_TRUE(explained.count(m[2])) << l;
        // An error fails even when the README explains it; explanations excuse only the lesser
        // classes.
        EXPECT_TRUE(m[1] != "E") << l;
    }
    // The exit status comes last, after the separate tags have been reported, and also catches a
    // lintian that failed without printing any.
    EXPECT_TRUE(r.status == 0) << r.out << r.err;
}

} // namespace
