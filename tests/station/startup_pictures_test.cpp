// Start-up pictures on a program file made by embedfiles: what is written
// out into the work directory (never beside the program), what the viewer
// is run on, and what is left.
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "screen/keys.h"
#include "station/embedded_files.h"
#include "station/startup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_all(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::string random_bytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = char(rng());
    return s;
}

class StartupPictures : public ::testing::Test {
protected:
    void SetUp() override {
        headless::install();
        // Not the library's temporary directory: it follows TEMP, which the
        // station points at a work directory an earlier test has removed.
        const char* tmp = std::getenv("TMPDIR");
        if (tmp) saved_tmpdir_ = tmp;
        std::string pattern = (fs::path(tmp && *tmp ? tmp : "/tmp") / "pictures-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = fs::canonical(pattern);
        for (const char* d : {"prog", "elsewhere", "parts", "tmp"}) fs::create_directories(root_ / d);
        platform::env_set("TMPDIR", (root_ / "tmp").string());
        old_ = fs::current_path();
        fs::current_path(root_ / "elsewhere");
        pg1_ = random_bytes(5000, 1);
        pg2_ = random_bytes(70000, 2); // plain: more than one copy-buffer read
        // The viewer stands in for the real one: it notes each picture it
        // was shown and whether it read what was embedded.
        // It also notes the name it was given, the directory it runs in
        // and the permissions of itself, the picture and that directory.
        viewer_ = "#!/bin/sh\n"
                  "n=$(basename \"$1\")\n"
                  "if cmp -s \"$1\" '" +
                  (root_ / "parts").string() +
                  "/'\"$n\"; then r=same; else r=differs; fi\n"
                  "echo \"$1 $r $(pwd) $(stat -L -c %a \"$0\" \"$1\" . | tr '\\n' ' ')\" >> '" +
                  (root_ / "viewer.log").string() + "'\n";
        write_all(root_ / "parts" / "VELRDSP.EXE", viewer_);
        write_all(root_ / "parts" / "PG1.PCX", pg1_);
        write_all(root_ / "parts" / "PG2.PCX", pg2_);
        program_ = root_ / "prog" / "station";
    }
    void TearDown() override {
        platform::reset_file_ops();
        platform::remove_work_dir();
        if (saved_tmpdir_) platform::env_set("TMPDIR", *saved_tmpdir_);
        else ::unsetenv("TMPDIR");
        fs::current_path(old_);
        fs::remove_all(root_);
    }
    // The program file: some program bytes with the three files appended.
    void make_program(const std::string& program_bytes) {
        write_all(root_ / "parts" / "plain", program_bytes);
        std::string cmd = std::string(EMBEDFILES) + " '" + (root_ / "parts" / "plain").string() + "' '" +
                          (root_ / "parts" / "VELRDSP.EXE").string() + "' '" + (root_ / "parts" / "PG1.PCX").string() +
                          "' '" + (root_ / "parts" / "PG2.PCX").string() + "' '" + program_.string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    // Neither beside the program nor in any work directory.
    bool nothing_extracted() const {
        for (const char* f : {"VELRDSP.EXE", "PG1.PCX", "PG2.PCX"}) {
            if (fs::exists(root_ / "prog" / f)) return false;
            for (const auto& work : fs::directory_iterator(root_ / "tmp"))
                if (fs::exists(work.path() / f)) return false;
        }
        return true;
    }
    bool no_work_directory() const { return fs::is_empty(root_ / "tmp"); }

    fs::path root_, old_, program_;
    std::optional<std::string> saved_tmpdir_;
    std::string pg1_, pg2_, viewer_;
};

TEST_F(StartupPictures, ShowsBothPicturesAndLeavesNothingBehind) {
    make_program(random_bytes(3000, 3));
    locate_program(program_.string());
    show_startup_pictures(program_.string());
    const std::string work = platform::work_dir();
    ASSERT_EQ(fs::path(work).parent_path(), root_ / "tmp");
    // Viewer 700, picture 600, directory 700: the owner's alone.
    EXPECT_EQ(read_all(root_ / "viewer.log"),
              "PG1.PCX same " + work + " 700 600 700 \nPG2.PCX same " + work + " 700 600 700 \n");
    EXPECT_TRUE(nothing_extracted());
    EXPECT_EQ(fs::current_path(), root_ / "prog");
    exit_restore();
    EXPECT_EQ(fs::current_path(), root_ / "elsewhere");
}

TEST_F(StartupPictures, AProgramWithoutEmbeddedFilesGoesOn) {
    // Zeros end the list at once; random bytes give names that are no names.
    for (const std::string& program : {std::string(4000, '\0'), random_bytes(4000, 4), std::string("tiny")}) {
        write_all(program_, program);
        locate_program(program_.string());
        show_startup_pictures(program_.string());
        EXPECT_FALSE(fs::exists(root_ / "viewer.log"));
        EXPECT_TRUE(nothing_extracted());
        EXPECT_EQ(read_all(program_), program) << "the program file is only read";
        exit_restore();
    }
}

TEST_F(StartupPictures, AMissingProgramFileIsFatal) {
    EXPECT_EXIT(
        {
            locate_program(program_.string());
            headless::push_pause();
            headless::push_key(KEY_ESC);
            show_startup_pictures(program_.string());
        },
        ::testing::ExitedWithCode(1), "");
}

// Writes fail once the second embedded file has been created.
int created = 0;
long (*real_write)(int, const void*, size_t) = nullptr;
int (*real_open)(const char*, int, int) = nullptr;
int (*real_open_at)(int, const char*, int, int) = nullptr;
int counting_open(const char* path, int flags, int mode) {
    if (flags & 0100 /* O_CREAT */) ++created;
    return real_open(path, flags, mode);
}
int counting_open_at(int dir, const char* name, int flags, int mode) {
    if (flags & 0100 /* O_CREAT */) ++created;
    return real_open_at(dir, name, flags, mode);
}
long failing_write(int fd, const void* buf, size_t n) { return created >= 2 ? -1 : real_write(fd, buf, n); }

TEST_F(StartupPictures, AFailedWriteLeavesNoExtractedFileBehind) {
    make_program(random_bytes(3000, 5));
    EXPECT_EXIT(
        {
            locate_program(program_.string());
            real_write = platform::file_ops().write;
            real_open = platform::file_ops().open;
            platform::file_ops().write = failing_write;
            real_open_at = platform::file_ops().open_at;
            platform::file_ops().open = counting_open;
            platform::file_ops().open_at = counting_open_at;
            headless::push_pause();
            headless::push_key(KEY_ESC);
            show_startup_pictures(program_.string());
        },
        ::testing::ExitedWithCode(1), "PG1\\.PCX(\u2069)?[[:space:]]");
    // The viewer was written whole before the failure; the exit path took
    // it and the half-written picture away, with the work directory.
    EXPECT_TRUE(nothing_extracted());
    EXPECT_TRUE(no_work_directory());
    EXPECT_FALSE(fs::exists(root_ / "viewer.log"));
}

TEST_F(StartupPictures, AFileThatCannotBeCreatedIsFatalWithItsName) {
    make_program(random_bytes(3000, 6));
    EXPECT_EXIT(
        {
            locate_program(program_.string());
            // A name already taken is never written through, not even by a
            // link planted there.
            const std::string work = platform::make_work_dir();
            fs::create_symlink(root_ / "prog" / "planted", fs::path(work) / "VELRDSP.EXE");
            headless::push_pause();
            headless::push_key(KEY_ESC);
            show_startup_pictures(program_.string());
        },
        ::testing::ExitedWithCode(1), "VELRDSP\\.EXE(\u2069)?[[:space:]]");
    EXPECT_FALSE(fs::exists(root_ / "prog" / "planted"));
    EXPECT_TRUE(nothing_extracted());
    EXPECT_TRUE(no_work_directory()) << "the exit path removed it";
    EXPECT_FALSE(fs::exists(root_ / "viewer.log"));
}

} // namespace
