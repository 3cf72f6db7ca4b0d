// The private copy of the demo station directory and the station started
// in it.
#include "tests/e2e/station_dir.h"

#include "charset/charset.h"

#include <chrono>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

void StationTest::SetUp() {
    std::string pattern = (fs::temp_directory_path() / "station-e2e-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = fs::canonical(pattern);
    station_ = root_ / "station";
    elsewhere_ = root_ / "elsewhere";
    tmp_ = root_ / "tmp";
    fs::create_directories(elsewhere_);
    fs::create_directories(tmp_);
    fs::permissions(tmp_, fs::perms::all | fs::perms::sticky_bit);
    fs::copy(STATION_DEMO_DIR, station_, fs::copy_options::recursive);
    // Work files of an earlier run must not leak into this one.
    fs::remove(station_ / "$$$Ansrs");
}

void StationTest::TearDown() {
    s_.reset();
    fs::remove_all(root_);
}

void StationTest::start(std::vector<std::pair<std::string, std::string>> env, e2e::KeyFamily keys) {
    s_ = launch(std::move(env), keys);
}

std::unique_ptr<e2e::Session> StationTest::launch(std::vector<std::pair<std::string, std::string>> env,
                                                  e2e::KeyFamily keys) const {
    e2e::Options o;
    o.keys = keys;
    // The start-up pictures go by without waiting, unless a test asks; the
    // work directory is made in the test's own TMPDIR, unless it asks.
    // The query history goes to the test's own directory, unless it asks.
    bool picture_wait = false, tmpdir = false, state = false;
    for (const auto& [name, value] : env) {
        picture_wait = picture_wait || name == "PCXVIEW_WAIT_MS";
        tmpdir = tmpdir || name == "TMPDIR";
        state = state || name == "XDG_STATE_HOME";
    }
    if (!picture_wait) env.emplace_back("PCXVIEW_WAIT_MS", "0");
    if (!tmpdir) env.emplace_back("TMPDIR", tmp_.string());
    if (!state) {
        // Another user's stations keep theirs in a directory of their own.
        const fs::path dir = root_ / (uid_ == -1 ? std::string("state") : "state-" + std::to_string(uid_));
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (uid_ != -1 && ::chown(dir.c_str(), uid_t(uid_), gid_t(gid_)) != 0)
            ADD_FAILURE() << "cannot give " << dir << " to user " << uid_;
        env.emplace_back("XDG_STATE_HOME", dir.string());
    }
    o.env = std::move(env);
    o.cwd = elsewhere_.string();
    o.uid = uid_;
    o.gid = gid_;
    std::vector<std::string> argv{(station_ / "station").string()};
    argv.insert(argv.end(), args_.begin(), args_.end());
    return std::make_unique<e2e::Session>(argv, o);
}

bool StationTest::wait_for_form(e2e::Session& s, int timeout_ms) {
    // The first row's query number: national digit one at the right.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < until) {
        s.settle(100, 2000);
        std::vector<int> row = s.row_codes(5);
        if (row.size() > 78 && row[78] == 0x81) return true;
    }
    return false;
}

void StationTest::wait_for_form() {
    if (!wait_for_form(*s_)) FAIL() << "the query form did not appear:\n" << s_->screen_dump();
}

void StationTest::open_statistics(const char* word) {
    s_->send_text(std::string(word) + " ");
    s_->settle();
    s_->send_key("F8");
    ASSERT_TRUE(s_->wait_for_text(shown("شمار سندهای پاسخ پرسش"), 10000)) << s_->screen_dump();
    s_->settle();
    s_->send_key("Enter");
    ASSERT_TRUE(s_->wait_for_text(shown("آمار پاسخ پرسش"))) << s_->screen_dump();
    s_->settle();
}

void StationTest::open_first_document(const char* word, const char* label) {
    ASSERT_NO_FATAL_FAILURE(open_statistics(word));
    s_->send_key("Enter");
    ASSERT_TRUE(s_->wait_for_text(shown("نمایش سند"))) << s_->screen_dump();
    s_->settle();
    s_->send_key("Enter");
    ASSERT_TRUE(s_->wait_for_text(shown(label))) << s_->screen_dump();
    s_->settle();
}

int StationTest::leave() {
    s_->send_key("Esc");
    s_->settle();
    s_->send_key("Tab");
    s_->send_key("Enter");
    std::optional<int> status = s_->wait_exit(10000);
    EXPECT_TRUE(status.has_value()) << s_->screen_dump();
    return status.value_or(-1);
}

std::string StationTest::shown(const char* utf8) { return charset::shown_utf8(charset::national(utf8)); }

std::string StationTest::codes(int row, int col, int n) const {
    std::vector<int> r = s_->row_codes(row);
    std::string out;
    for (int i = col; i < col + n && i < int(r.size()); ++i) out += char(r[i] < 0 ? '?' : r[i]);
    return out;
}

std::vector<fs::path> StationTest::work_dirs() const {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(tmp_, ec))
        if (e.path().filename().string().rfind("station-", 0) == 0) found.push_back(e.path());
    return found;
}

fs::path StationTest::work_dir() const { return s_ ? work_dir_of(s_->pid()) : fs::path(); }

fs::path StationTest::work_dir_of(pid_t pid) const {
    const std::string infix = "-" + std::to_string(pid) + "-";
    for (const fs::path& p : work_dirs())
        if (p.filename().string().find(infix) != std::string::npos) return p;
    return {};
}
