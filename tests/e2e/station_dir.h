// A private copy of the demo station directory for one test, and the
// station started in it.
#pragma once

#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class StationTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the station of the copy with the working directory elsewhere.
    void start(std::vector<std::pair<std::string, std::string>> env = {},
               e2e::KeyFamily keys = e2e::KeyFamily::XTERM);
    // The same, as a session of its own (for several stations at once).
    std::unique_ptr<e2e::Session> launch(std::vector<std::pair<std::string, std::string>> env = {},
                                         e2e::KeyFamily keys = e2e::KeyFamily::XTERM) const;
    // Waits until the query form is up (its first row's query number).
    void wait_for_form();
    // The same for any session; false when it did not come up.
    static bool wait_for_form(e2e::Session& s, int timeout_ms = 20000);
    // The word (and a space) on the current row, F8, yes to the question:
    // the statistics are up.
    void open_statistics(const char* word);
    // The same, then Enter on the first line (the summary of its form) and
    // on the summary's first document: waits until its page shows the
    // label (national text in reading order).
    void open_first_document(const char* word, const char* label);
    // Esc, then yes in the confirmation; returns the wait status.
    int leave();
    // UTF-8 of national text as the station shows it.
    static std::string shown(const char* utf8_reading_order);
    // Station codes of a row, from column c, n cells.
    std::string codes(int row, int col, int n) const;
    // The work directories under the stations' TMPDIR (tmp_).
    std::vector<std::filesystem::path> work_dirs() const;
    // The running station's work directory (its pid in the name); empty
    // when there is none.
    std::filesystem::path work_dir() const;
    std::filesystem::path work_dir_of(pid_t pid) const;

    std::filesystem::path root_;    // temp root
    std::filesystem::path station_; // the station directory
    std::filesystem::path elsewhere_;
    // TMPDIR of the stations started here (sticky and open to all, like
    // /tmp, so that a station run as another user can work there).
    std::filesystem::path tmp_;
    // How start() runs the station: its arguments after the program's
    // path, and the user it runs as (-1: the test's own).
    std::vector<std::string> args_;
    int uid_ = -1, gid_ = -1;
    std::unique_ptr<e2e::Session> s_;
};
