// DOS-style names on POSIX files: separators, case-blind lookup of names
// copied from DOS, the null device and drive prefixes.
#include "platform/platform.h"
#include "tests/platform/temp_dir.h"

namespace {

class ResolvePath : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        make_file("UPPER.DAT");
        make_file("WND/RETM.SCR");
        make_file("both.txt");
        make_file("BOTH.TXT");
    }
};

TEST_F(ResolvePath, FindsExistingNamesAndKeepsNewOnes) {
    // clang-format off
    struct Case {
        const char* given;
        const char* expected;
    } cases[] = {
        {"wnd\\retm.scr", "WND/RETM.SCR"},     // backslash and case of every part
        {"upper.dat", "UPPER.DAT"},            // upper-case file copied from DOS
        {"UPPER.DAT", "UPPER.DAT"},            // exact name
        {"BOTH.TXT", "BOTH.TXT"},              // an exact match wins over others
        {"both.txt", "both.txt"},
        {"new.dat", "new.dat"},                // a new file keeps its exact name
        {"wnd\\New.Scr", "WND/New.Scr"},       // new file in an existing folder
        {"missing\\Sub\\x.dat", "missing/Sub/x.dat"},
        {"./wnd//retm.scr", "./WND/RETM.SCR"},
        {"c:wnd\\retm.scr", "WND/RETM.SCR"},   // the drive is dropped
        {"nul", "/dev/null"},                  // the program's own null device
        {"NUL", "/dev/null"},
        {"wnd\\nul", "/dev/null"},
        {"wnd\\Nul.txt", "WND/Nul.txt"},       // with an extension it is a plain name
        {"NUL.csv", "NUL.csv"},
        {"nul\\x", "nul/x"},
        {"", ""},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(platform::resolve_path(c.given), c.expected) << "given " << c.given;
}

TEST_F(ResolvePath, AbsolutePathsStayAbsolute) {
    std::string expected = (dir_ / "WND" / "RETM.SCR").string();
    std::string given = dir_.string() + "\\wnd\\retm.scr";
    EXPECT_EQ(platform::resolve_path(given), expected);
    EXPECT_EQ(platform::resolve_path("C:" + given), expected);
}

TEST(DriveLetter, GivesTheUpperCaseLetterOfAPrefix) {
    struct Case {
        const char* path;
        char drive;
    } cases[] = {
        {"b:\\station\\zov.exe", 'B'}, {"A:", 'A'}, {"C:x", 'C'},
        {"wnd\\retm.scr", 0},          {"1:", 0},   {"", 0}, {"/home/a:b", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::drive_letter(c.path), c.drive) << c.path;
}

} // namespace
