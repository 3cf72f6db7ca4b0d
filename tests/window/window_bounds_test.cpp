// Stored windows against the edges of the screen: a window whose last row,
// column, frame or shadow lies on row 24 or column 79 opens; one that
// reaches one row or one column further is refused. The files are written
// here from the stored layout: a 50-byte record (row, column, height,
// width, frame kind at bytes 0-4, field count at 36), 50 bytes of exit
// keys, no fields, then the picture.
#include "tests/screen/screen_fixture.h"

#include "window/window.h"

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

class WindowBounds : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        reset_window_library();
        old_ = fs::current_path();
        dir_ = fs::temp_directory_path() / ("wndbound-" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "wnd");
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    static void write_stored(int row, int col, int height, int width, int frame) {
        std::vector<uint8_t> b(100, 0);
        b[0] = uint8_t(row), b[1] = uint8_t(col), b[2] = uint8_t(height), b[3] = uint8_t(width);
        b[4] = uint8_t(frame);
        b[5] = 0x1E, b[6] = 0x70;
        const bool framed = frame == 1 && row >= 1 && col >= 1;
        const size_t cells =
            framed ? size_t(height + 2) * size_t(width + 2) : size_t(height) * size_t(width);
        for (size_t i = 0; i < cells; ++i) {
            b.push_back('E');
            b.push_back(0x1E);
        }
        std::ofstream(fs::path("wnd") / "edge.scr", std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    fs::path old_, dir_;
};

TEST_F(WindowBounds, AStoredWindowUpToTheLastRowAndColumnOpensAndOnePastIsRefused) {
    struct Case {
        const char* name;
        int row, col, height, width, frame;
        bool opens;
    };
    const Case cases[] = {
        {"plain, on the last row and column", 20, 70, 5, 10, 0, true},
        {"plain, one row below", 21, 70, 5, 10, 0, false},
        {"plain, one column right", 20, 71, 5, 10, 0, false},
        {"the whole screen", 0, 0, 25, 80, 0, true},
        {"one row more than the screen", 0, 0, 26, 80, 0, false},
        {"one column more than the screen", 0, 0, 25, 81, 0, false},
        {"framed, its frame on the last row and column", 20, 70, 4, 9, 1, true},
        {"framed, its frame one row below", 21, 70, 4, 9, 1, false},
        {"framed, its frame one column right", 20, 71, 4, 9, 1, false},
        {"shadowed, its shadow on the last row and column", 20, 68, 4, 10, 2, true},
        {"shadowed, its shadow one row below", 21, 68, 4, 10, 2, false},
        {"shadowed, its shadow one column right", 20, 69, 4, 10, 2, false},
    };
    headless::push_keys({'k'}); // for the notice that there is no window library
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_stored(c.row, c.col, c.height, c.width, c.frame);
        std::memset(platform::video(), 0, SCREEN_BYTES);
        Window* w = open_window("$<Fwnd\\edge.scr>", nullptr, 0, nullptr, nullptr);
        EXPECT_EQ(w != nullptr, c.opens);
        if (w != nullptr) {
            EXPECT_EQ(int(w->row) + int(w->height), c.row + c.height);
            hide_window(w);
            free_window(w);
        }
        EXPECT_FALSE(build_hidden || build_then_show);
    }
}

} // namespace
