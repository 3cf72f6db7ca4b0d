// The window compiler refuses a source it cannot compile whole: the
// message names the source line, the exit status says bad input, and no
// stored window is written. Text or a field that runs past its row or the
// window is warned about with its line, and refused with --strict. A
// library takes only stored windows that lie on the screen.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int status;
    std::string output; // standard output and standard error
};

ToolRun run_wndc(const std::string& args) {
    const std::string command = std::string(WNDC_PROGRAM) + " " + args + " 2>&1";
    ToolRun r{-1, {}};
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return r;
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        r.output.append(buffer, n);
    const int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class Wndc : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("wndc-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

struct FieldCountCase {
    int fields;
    bool compiles;
};

TEST_F(Wndc, AtMost250FieldsAndTheSourceLineOfTheFirstOneMore) {
    for (const FieldCountCase c : {FieldCountCase{250, true}, FieldCountCase{260, false}}) {
        SCOPED_TRACE(c.fields);
        // Two comment lines, the geometry, then one button per line: the
        // 251st field stands on line 3 + 251.
        std::string source = "// many fields\n// one per line\n$<W0,0,25,80>\n";
        for (int i = 0; i < c.fields; ++i)
            source += "<P1>\n";
        std::ofstream(dir / "many.wnd") << source;
        fs::remove(dir / "many.scr");
        const ToolRun r =
            run_wndc((dir / "many.wnd").string() + " -o " + (dir / "many.scr").string());
        if (c.compiles) {
            EXPECT_EQ(r.status, 0) << r.output;
            EXPECT_TRUE(fs::exists(dir / "many.scr"));
            continue;
        }
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find("many.wnd: line 254: a window holds at most 250 fields"),
                  std::string::npos)
            << r.output;
        EXPECT_FALSE(fs::exists(dir / "many.scr")) << "nothing written";
    }
}

struct OverrunCase {
    const char* what;
    const char* source; // a window 30 wide and 3 high at line 2
    const char* said;   // the warning after "src.wnd: line ", or "" for none
};

TEST_F(Wndc, TextOrAFieldPastItsRowOrTheWindowIsSaidWithItsLineAndRefusedWhenStrict) {
    const OverrunCase cases[] = {
        {"text that crosses the row's end", "<J1,20>abcdefghij klm\n",
         "2: text runs past the end of its row"},
        {"a field longer than the rest of its row", "<J2,25><G10,L,0>\n",
         "2: text or a field runs past the end of its row"},
        {"a label past the row's end", "<J2,40>label\\>\n",
         "2: text or a field runs past the end of its row"},
        {"text below the window", "<J5,1>low\n", "2: text or a field stands below the window"},
        {"rows that fill the width, each on its own line",
         "abcdefghijabcdefghijabcdefghij\nABCDEFGHIJABCDEFGHIJABCDEFGHIJ\n", ""},
        {"text and a field inside their rows", "<J1,1>Name <G10,L,0>\n<J2,1>Place\n", ""},
    };
    for (const OverrunCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(dir / "src.wnd") << "// a window\n$<W2,2,3,30><H27>" << c.source;
        fs::remove(dir / "src.scr");
        const std::string args = (dir / "src.wnd").string() + " -o " + (dir / "src.scr").string();
        const ToolRun plain = run_wndc(args);
        EXPECT_EQ(plain.status, 0) << plain.output;
        EXPECT_TRUE(fs::exists(dir / "src.scr"));
        const ToolRun strict = run_wndc("--strict " + args);
        if (*c.said == 0) {
            EXPECT_EQ(plain.output, "");
            EXPECT_EQ(strict.status, 0) << strict.output;
            continue;
        }
        const std::string said = "src.wnd: line " + std::string(c.said);
        EXPECT_NE(plain.output.find("wndc: warning: "), std::string::npos) << plain.output;
        EXPECT_NE(plain.output.find(said), std::string::npos) << plain.output;
        fs::remove(dir / "src.scr");
        EXPECT_EQ(strict.status, 1) << strict.output;
        EXPECT_NE(strict.output.find(said), std::string::npos) << strict.output;
        EXPECT_NE(strict.output.find("(refused: --strict)"), std::string::npos) << strict.output;
    }
    // A field below the window is more than a warning: no window opens
    // with a field outside it, so it is refused, strict or not.
    {
        std::ofstream(dir / "src.wnd") << "// a window\n$<W2,2,3,30><H27>\n<J4,1><G5,L,0>\n";
        fs::remove(dir / "src.scr");
        const ToolRun r = run_wndc((dir / "src.wnd").string() + " -o " + (dir / "src.scr").string());
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find("src.wnd: line 3: text or a field stands below the window"),
                  std::string::npos)
            << r.output;
        EXPECT_NE(r.output.find("lies outside the window's 3x30 interior"), std::string::npos)
            << r.output;
        EXPECT_FALSE(fs::exists(dir / "src.scr"));
    }
    // And --strict writes nothing when it refuses.
    std::ofstream(dir / "src.wnd") << "$<W2,2,3,30><J1,25>abcdefghij\n";
    fs::remove(dir / "src.scr");
    EXPECT_EQ(run_wndc("--strict " + (dir / "src.wnd").string() + " -o " + (dir / "src.scr").string()).status, 1);
    EXPECT_FALSE(fs::exists(dir / "src.scr"));
}

TEST_F(Wndc, APictureOfAWindowWhoseFieldReachesPastItsDataIsRefused) {
    std::ofstream(dir / "far.wnd") << "$<W2,2,3,30><G20,L,4090>";
    const ToolRun r =
        run_wndc("--png " + (dir / "far.png").string() + " " + (dir / "far.wnd").string());
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("far.wnd: a field reaches past the 4096-byte data buffer"),
              std::string::npos)
        << r.output;
    EXPECT_FALSE(fs::exists(dir / "far.png"));
}

// A stored window gathered into a library must lie on the 80x25 screen:
// one to the last row and column is taken, one past either refused.
TEST_F(Wndc, ALibraryTakesStoredWindowsUpToTheLastRowAndColumnOnly) {
    struct Case {
        const char* what;
        int row, col, height, width;
        bool taken;
    };
    const Case cases[] = {
        {"on the last row and column", 20, 70, 5, 10, true},
        {"one column right", 20, 71, 5, 10, false},
        {"one row below", 21, 70, 5, 10, false},
        {"the whole screen", 0, 0, 25, 80, true},
        {"one column wider than the screen", 0, 0, 25, 81, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string b(100, '\0'); // the window record and its exit keys
        b[0] = char(c.row), b[1] = char(c.col), b[2] = char(c.height), b[3] = char(c.width);
        b[5] = 0x1E, b[6] = 0x70;
        for (int i = 0; i < c.height * c.width; ++i) b += "E\x1e";
        std::ofstream(dir / "edge.scr", std::ios::binary) << b;
        const ToolRun r = run_wndc("--library " + (dir / "WINDOW.DAT").string() + " " +
                                   (dir / "edge.scr").string());
        EXPECT_EQ(r.status == 0, c.taken) << r.output;
        if (!c.taken) {
            EXPECT_NE(r.output.find("does not fit the screen"), std::string::npos) << r.output;
        }
    }
}

} // namespace
