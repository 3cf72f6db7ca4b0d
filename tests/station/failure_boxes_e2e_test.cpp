// Failures of the disk as the operator meets them in the real station: an
// answer set that cannot be stored (its work directory on a small file
// system that fills up) and a document file gone while the station runs
// each give a box that says so; the query stays unsearched, and F8 after
// the cause has gone stores it. A catalogue file cut short under the
// running station gives up the statistics that read it, not the run.
#include "tests/e2e/station_dir.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/mount.h>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class FailureBoxes : public StationTest {
  protected:
    void TearDown() override {
        s_.reset();
        if (mounted_) ::umount2(small_.c_str(), MNT_DETACH);
        StationTest::TearDown();
    }
    // The word on the first row and F8.
    void search(const char* word) {
        s_->send_text(std::string(word) + " ");
        s_->settle();
        s_->send_key("F8");
    }
    // F8 again on the same query: now its answers are stored and the
    // statistics offered.
    void expect_stored_on_the_next_f8() {
        s_->send_key("F8");
        ASSERT_TRUE(s_->wait_for_text(shown("آمار پاسخها نشان داده شود؟"), 10000))
            << s_->screen_dump();
        s_->settle();
        EXPECT_GT(fs::file_size(work_dir() / "$$$Ansrs"), 0u);
        s_->send_key("Enter");
        ASSERT_TRUE(s_->wait_for_text(shown("آمار پاسخ پرسش"), 10000)) << s_->screen_dump();
        s_->settle();
        s_->send_key("Esc");
        s_->settle();
        s_->send_key("Tab");
        s_->send_key("Enter");
        wait_for_form();
        int status = leave();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    fs::path small_;
    bool mounted_ = false;
};

TEST_F(FailureBoxes, AFullDiskIsSaidAndTheQueryIsSearchedAgainOnceThereIsRoom) {
    // A small file system for the work directory, as the only one with
    // room left; mounting needs root.
    small_ = root_ / "small";
    fs::create_directories(small_);
    if (::mount("tmpfs", small_.c_str(), "tmpfs", 0, "size=1m,mode=1777") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
    mounted_ = true;
    tmp_ = small_;
    start();
    wait_for_form();
    // Every byte left taken.
    {
        std::ofstream filler(small_ / "filler", std::ios::binary);
        std::vector<char> block(4096, 'x');
        while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
        }
    }
    search("اسناد");
    ASSERT_TRUE(s_->wait_for_text(shown("جای خالی روی دیسک نمانده است"), 10000))
        << s_->screen_dump();
    EXPECT_NE(s_->screen_dump().find(shown("پاسخها ذخیره نشد:")), std::string::npos)
        << s_->screen_dump();
    s_->send_key("Esc");
    s_->settle();
    EXPECT_EQ(s_->screen_dump().find(shown("آمار پاسخها نشان داده شود؟")), std::string::npos)
        << "no statistics of answers that were not stored\n"
        << s_->screen_dump();
    fs::remove(small_ / "filler");
    expect_stored_on_the_next_f8();
}

TEST_F(FailureBoxes, ADocumentFileGoneWhileTheStationRunsIsNamed) {
    start();
    wait_for_form();
    fs::rename(station_ / "VELOR.OVR", station_ / "VELOR.away");
    search("اسناد");
    ASSERT_TRUE(s_->wait_for_text(shown("پرونده اسناد را نمی‌توان خواند:"), 10000))
        << s_->screen_dump();
    EXPECT_NE(s_->screen_dump().find("VELOR.OVR"), std::string::npos) << s_->screen_dump();
    EXPECT_EQ(s_->screen_dump().find(shown("هیچ پاسخی یافت نشد")), std::string::npos)
        << s_->screen_dump();
    s_->send_key("Esc");
    s_->settle();
    EXPECT_EQ(fs::file_size(work_dir() / "$$$Ansrs"), 0u);
    fs::rename(station_ / "VELOR.away", station_ / "VELOR.OVR");
    expect_stored_on_the_next_f8();
}

TEST_F(FailureBoxes, ACatalogueFileCutWhileTheStationRunsGivesUpTheWorkAndKeepsTheQueries) {
    start();
    wait_for_form();
    fs::copy_file(station_ / "DataDict.dat", root_ / "DataDict.kept");
    fs::resize_file(station_ / "DataDict.dat", 0);
    search("اسناد");
    ASSERT_TRUE(s_->wait_for_text(shown("آمار پاسخها نشان داده شود؟"), 10000)) << s_->screen_dump();
    s_->settle();
    s_->send_key("Enter"); // the statistics read the dictionary's names
    ASSERT_TRUE(s_->wait_for_text(shown("این فایل خوانده نشد؛ کار رها شد و پرسش‌ها "
                                        "ماندند:"),
                                  10000))
        << s_->screen_dump();
    EXPECT_NE(s_->screen_dump().find("DataDict.dat"), std::string::npos) << s_->screen_dump();
    EXPECT_FALSE(s_->wait_exit(300).has_value()) << "the station ended";
    s_->send_key("Esc");
    s_->settle();
    // The form as it was: the query's row, its answers stored.
    EXPECT_NE(s_->screen_dump().find(shown("اسناد")), std::string::npos) << s_->screen_dump();
    EXPECT_GT(fs::file_size(work_dir() / "$$$Ansrs"), 0u);
    // The file back: the same query's statistics come up.
    fs::copy_file(root_ / "DataDict.kept", station_ / "DataDict.dat",
                  fs::copy_options::overwrite_existing);
    s_->send_key("F8");
    ASSERT_TRUE(s_->wait_for_text(shown("آمار پاسخ پرسش"), 10000)) << s_->screen_dump();
    s_->settle();
    // Cut again under the statistics: the summary that reads it is given
    // up in its turn, and the form comes back as before.
    fs::resize_file(station_ / "DataDict.dat", 0);
    s_->send_key("Enter");
    ASSERT_TRUE(s_->wait_for_text(shown("این فایل خوانده نشد؛ کار رها شد و پرسش‌ها "
                                        "ماندند:"),
                                  10000))
        << s_->screen_dump();
    s_->settle();
    s_->send_key("Esc");
    s_->settle();
    EXPECT_NE(s_->screen_dump().find(shown("اسناد")), std::string::npos) << s_->screen_dump();
    fs::copy_file(root_ / "DataDict.kept", station_ / "DataDict.dat",
                  fs::copy_options::overwrite_existing);
    s_->send_key("F8");
    ASSERT_TRUE(s_->wait_for_text(shown("آمار پاسخ پرسش"), 10000)) << s_->screen_dump();
    s_->settle();
    s_->send_key("Esc");
    s_->settle();
    s_->send_key("Tab");
    s_->send_key("Enter");
    wait_for_form();
    int status = leave();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "a sanitizer's report, if any, ends the output:\n"
        << s_->output().substr(s_->output().size() > 3000 ? s_->output().size() - 3000 : 0);
    EXPECT_NE(s_->output().find("error on reading file " + (station_ / "DataDict.dat").string()),
              std::string::npos)
        << "standard error names it too";
}

} // namespace
