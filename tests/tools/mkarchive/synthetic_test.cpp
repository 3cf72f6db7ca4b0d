// The generated archives of mkarchive --synthetic: the size asked is
// reached, past the document-number cap too, or refused with the reason
// before anything is written.
#include "tests/tools/mkarchive/archive_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// One form of two occurrences of one short field: a record of it holds at
// most 24 + 2 * (30 + 4) bytes.
const char* SMALL_FORMS = "form 1001 title=\"نامه\"\n"
                          "  field 1 type=nA len=30 occ=2\n";

// Runs mkarchive; its exit status, and what it wrote on standard error.
int mkarchive(const std::string& args, std::string& err, const TempDir& dir) {
    const std::string log = dir / "stderr.txt";
    const int status = std::system((std::string(MKARCHIVE) + " " + args + " > /dev/null 2> " + log).c_str());
    err = file_text(log);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Synthetic, ReachesTheSizeAskedPastTheDocumentNumberCap) {
    TempDir dir("synthetic");
    std::filesystem::create_directories(dir / "forms");
    write_text(dir / "forms/forms.txt", SMALL_FORMS);
    struct Case {
        long long bytes;
    };
    // 70 MB asks for 70 bytes a record of 999999, where values drawn as
    // usual give some 50.
    for (const Case c : {Case{40000}, Case{70000000}}) {
        const std::string out = dir / ("out-" + std::to_string(c.bytes));
        std::string err;
        ASSERT_EQ(mkarchive("--synthetic " + std::to_string(c.bytes) + " " + out + " --forms " + (dir / "forms"), err, dir), 0)
            << c.bytes << ": " << err;
        const auto size = std::filesystem::file_size(out + "/VELOR.OVR");
        EXPECT_GE(size, uintmax_t(c.bytes)) << c.bytes;
        EXPECT_LE(size, uintmax_t(c.bytes + c.bytes / 50 + 200)) << c.bytes;
    }
}

TEST(Synthetic, ASizeTheFormsCannotReachIsRefusedWithTheReason) {
    TempDir dir("synthetic");
    std::filesystem::create_directories(dir / "forms");
    write_text(dir / "forms/forms.txt", SMALL_FORMS);
    const std::string out = dir / "out";
    std::string err;
    EXPECT_EQ(mkarchive("--synthetic 200000000 " + out + " --forms " + (dir / "forms"), err, dir), 1);
    EXPECT_NE(err.find("cannot be reached"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(out));
}

} // namespace
