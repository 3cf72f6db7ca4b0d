// The search when the disk fails it, through the headless back end: an
// answer set that cannot be stored (writes failed through the
// file-operations seam), and a document file that cannot be opened or read,
// each say so in a box; nothing is stored, no statistics are offered, and
// F8 tries again.
#include "search/answer_file.h"
#include "tests/search/search_fixture.h"

#include "charset/charset.h"
#include "platform/bytes.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "screen/keys.h"
#include "screens/query_form.h"
#include "screens/run_state.h"
#include "screens/search_answers.h"
#include "screens/search_windows.h"
#include "station/startup.h"
#include "window/window.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace search_test;

namespace {

// The seam: writes fail with this errno while it is not 0.
int write_errno = 0;
long (*real_write)(int, const void*, size_t) = nullptr;
long disk_write(int fd, const void* buf, size_t n) {
    if (write_errno != 0) {
        errno = write_errno;
        return -1;
    }
    return real_write(fd, buf, n);
}

std::string shown(const char* utf8) {
    return charset::codes_to_utf8(charset::national(utf8));
}

class SearchFailure : public ::testing::Test {
  protected:
    void SetUp() override {
        headless::install();
        reset_window_library();
        std::string pattern = (fs::path(scratch_root()) / "search-failure-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = fs::canonical(pattern);
        const fs::path demo = STATION_DEMO_DIR;
        fs::copy(demo / "wnd", dir_ / "wnd", fs::copy_options::recursive);
        fs::copy_file(demo / "WINDOW.DAT", dir_ / "WINDOW.DAT");
        std::string records;
        for (int d = 1; d <= 30; ++d)
            records += record(d, "  12", {{1, 0, -1, d % 3 ? "red" : "blue"}});
        Archive a(records);
        fs::copy_file(fs::path(a.dir()) / "VELOR.OVR", dir_ / "VELOR.OVR");
        fs::copy_file(fs::path(a.dir()) / "RBA.dat", dir_ / "RBA.dat");
        old_ = fs::current_path();
        fs::current_path(dir_);
        platform::env_set("ZOV", dir_.string());
        setup_retrieval(run_);
        // Through the seam, as the station's own answer file is.
        run_.answers.file = platform::stream_open((dir_ / "$$$Ansrs").string(), "w+bx");
        ASSERT_NE(run_.answers.file, nullptr);
        real_write = platform::file_ops().write;
        platform::file_ops().write = disk_write;
        write_errno = 0;
        // The query: one row, "red".
        Row r = Row().value("red");
        std::memcpy(run_.form.rows, r.b, QUERY_ROW_BYTES);
        run_.form.row_count = 1;
    }
    void TearDown() override {
        platform::reset_file_ops();
        release_run(run_);
        exit_cleanup();
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    // F8 on the query with one key to answer what comes up; the screen as
    // that key is read.
    int search_answering(uint16_t key, std::string& screen) {
        headless::push_pause();
        headless::push_snapshot();
        headless::push_key(key);
        const size_t before = headless::snapshots().size();
        int status = search_answers(query_under_cursor(run_.form), run_.answers, run_.windows.row_counts);
        EXPECT_EQ(headless::keys_left(), 0u) << "one box, one key";
        screen = headless::snapshots().size() > before ? headless::snapshots().back() : "";
        return status;
    }
    // The search as it goes when nothing fails: the question, yes.
    void expect_stored_on_the_next_f8() {
        std::string screen;
        EXPECT_EQ(search_answering(KEY_ENTER, screen), 0);
        EXPECT_NE(screen.find(shown("آمار پاسخها نشان داده شود؟")), std::string::npos) << screen;
        EXPECT_EQ(pos_count(run_.answers, 1), 20);
        uint8_t back[9];
        ASSERT_EQ(read_answer_set(run_.answers, 1, back, 1), 1);
        EXPECT_EQ(get_le32(back + 4), 1) << "the first answer, read back";
    }
    fs::path dir_, old_;
    RunState run_;
};

struct StoreFailure {
    const char* name;
    int err;
    std::string reason; // as the box shows it
};

class AnswersNotStored : public SearchFailure,
                         public ::testing::WithParamInterface<StoreFailure> {};

TEST_P(AnswersNotStored, SayWhyStoreNothingAndOfferNoStatistics) {
    const StoreFailure& c = GetParam();
    write_errno = c.err;
    std::string screen;
    EXPECT_NE(search_answering(KEY_ESC, screen), 0);
    EXPECT_NE(screen.find(shown("پاسخها ذخیره نشد:")), std::string::npos) << screen;
    EXPECT_NE(screen.find(c.reason), std::string::npos) << screen;
    EXPECT_EQ(screen.find(shown("آمار پاسخها نشان داده شود؟")), std::string::npos) << screen;
    EXPECT_EQ(pos_count(run_.answers, 1), 0) << "the query stays unsearched";
    // Space again: F8 stores it.
    write_errno = 0;
    expect_stored_on_the_next_f8();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Reasons, AnswersNotStored, ::testing::Values(
    StoreFailure{"DiskFull",  ENOSPC, shown("جای خالی روی دیسک نمانده است")},
    StoreFailure{"Quota",     EDQUOT, shown("سهمیه دیسک شما پر شده است")},
    StoreFailure{"ReadOnly",  EROFS,  shown("دیسک فقط خواندنی است")},
    StoreFailure{"DiskError", EIO,    shown("خطای خواندن یا نوشتن دیسک")},
    StoreFailure{"Other",     ENXIO,  std::strerror(ENXIO)}),
    [](const ::testing::TestParamInfo<StoreFailure>& i) { return i.param.name; });
// clang-format on

// The document data file or the address table gone, or something else in
// its place.
struct Unreadable {
    const char* name;
    const char* file;
    bool directory;
};
class DocumentFileUnreadable : public SearchFailure,
                               public ::testing::WithParamInterface<Unreadable> {};

TEST_P(DocumentFileUnreadable, IsNamedNotTakenForNoAnswers) {
    const Unreadable& c = GetParam();
    const fs::path file = dir_ / c.file;
    fs::rename(file, dir_ / "away");
    if (c.directory) fs::create_directory(file);
    std::string screen;
    EXPECT_NE(search_answering(KEY_ESC, screen), 0);
    EXPECT_NE(screen.find(c.file), std::string::npos) << screen;
    EXPECT_NE(screen.find(shown("پرونده اسناد را نمی‌توان خواند:")), std::string::npos) << screen;
    EXPECT_EQ(screen.find(shown("هیچ پاسخی یافت نشد")), std::string::npos) << screen;
    EXPECT_EQ(pos_count(run_.answers, 1), 0);
    fs::remove(file);
    fs::rename(dir_ / "away", file);
    expect_stored_on_the_next_f8();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Ways, DocumentFileUnreadable, ::testing::Values(
    Unreadable{"DataFileMissing",         "VELOR.OVR", false},
    Unreadable{"DataFileADirectory",      "VELOR.OVR", true},
    Unreadable{"AddressTableMissing",     "RBA.dat",   false},
    Unreadable{"AddressTableADirectory",  "RBA.dat",   true}),
    [](const ::testing::TestParamInfo<Unreadable>& i) { return i.param.name; });
// clang-format on

} // namespace
