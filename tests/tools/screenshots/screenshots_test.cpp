// The README's pictures as screenshots draws them from the station's own
// screens: a word of each picture stands in the cells in the glyphs the
// font gives its joined forms.
#include "charset/charset.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Picture {
    unsigned width = 0, height = 0;
    std::vector<uint8_t> rgb;
    uint32_t at(int x, int y) const {
        const uint8_t* p = rgb.data() + (size_t(y) * width + size_t(x)) * 3;
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

Picture read_png(const fs::path& path) {
    Picture pic;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return pic;
    image.format = PNG_FORMAT_RGB;
    pic.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pic.rgb.data(), 0, nullptr)) pic.rgb.clear();
    pic.width = image.width;
    pic.height = image.height;
    png_image_free(&image);
    return pic;
}

// The glyph of the station's font that draws a presentation form.
const uint8_t* glyph_of(char32_t form) {
    for (int g = 0; g < charset::GLYPH_COUNT; ++g)
        if (charset::glyph_unicode(static_cast<charset::Glyph>(g)) == form)
            return charset::glyph_bits(static_cast<charset::Glyph>(g));
    return nullptr;
}

// Whether the 8x16 cell (row, col) is the glyph in one colour on another:
// its ink is exactly the glyph's pixels.
bool cell_is(const Picture& pic, int row, int col, const uint8_t* bits) {
    int bx = -1, by = -1;
    for (int y = 0; y < 16 && bx < 0; ++y)
        for (int x = 0; x < 8 && bx < 0; ++x)
            if (!(bits[y] & (0x80 >> x))) bx = x, by = y;
    const uint32_t background = pic.at(col * 8 + bx, row * 16 + by);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool ink = bits[y] & (0x80 >> x);
            if ((pic.at(col * 8 + x, row * 16 + y) != background) != ink) return false;
        }
    return true;
}

// Where the forms, left to right, stand in consecutive cells; "" if nowhere.
std::string where(const Picture& pic, const std::u32string& forms) {
    std::vector<const uint8_t*> glyphs;
    for (char32_t f : forms) {
        glyphs.push_back(glyph_of(f));
        if (glyphs.back() == nullptr) {
            ADD_FAILURE() << "no glyph draws U+" << std::hex << unsigned(f);
            return "";
        }
    }
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col + int(forms.size()) <= 80; ++col) {
            bool all = true;
            for (size_t i = 0; i < forms.size() && all; ++i)
                all = cell_is(pic, row, col + int(i), glyphs[i]);
            if (all) return "row " + std::to_string(row) + " column " + std::to_string(col);
        }
    return "";
}

class Screenshots : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = (fs::path(tmp && *tmp ? tmp : "/tmp") / "shots-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        out_ = pattern;
        const std::string command = std::string(SCREENSHOTS) + " " + STATION_DEMO_DIR + " " +
                                    out_.string() + " 2>" + (out_ / "errors").string();
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    }
    void TearDown() override { fs::remove_all(out_); }
    fs::path out_;
};

TEST_F(Screenshots, TheQueryFormAndTheDocumentShowTheirWordsJoined) {
    // Reading order named by hand, the picture holds them left to right.
    struct Case {
        const char* picture;
        const char* word;
        std::u32string reading_order;
    };
    // clang-format off
    const Case cases[] = {
        // the form's title: گ medial after the joining ی
        {"query-form.png", "بایگانی", {0xFE91, 0xFE8E, 0xFBFE, 0xFB95, 0xFE8E, 0xFEE7, 0xFBFD}},
        // the letter's sender: ت and خ medial, ه final
        {"document.png", "کتابخانه", {0xFB90, 0xFE98, 0xFE8E, 0xFE91, 0xFEA8, 0xFE8E, 0xFEE7, 0xFEEA}},
        // the ranking's title: ی and ل medial
        {"value-ranking.png", "فیلد", {0xFED3, 0xFBFF, 0xFEE0, 0xFEAA}},
        // the word typed last on the count's picture: خ medial, ز final, ن alone
        {"live-count.png", "مخزن", {0xFEE3, 0xFEA8, 0xFEB0, 0xFEE5}},
    };
    // clang-format on
    for (const Case& c : cases) {
        const Picture pic = read_png(out_ / c.picture);
        ASSERT_EQ(pic.width, 640u) << c.picture;
        ASSERT_EQ(pic.height, 400u) << c.picture;
        const std::u32string visual(c.reading_order.rbegin(), c.reading_order.rend());
        EXPECT_NE(where(pic, visual), "") << c.word << " is not in " << c.picture;
        // The same cells code by code, as the font drew them before: not
        // there, so the search above can tell.
        std::u32string code_by_code;
        for (char b : charset::national(c.word))
            code_by_code.push_back(charset::to_unicode(uint8_t(b)));
        EXPECT_EQ(where(pic, code_by_code), "") << c.word << " in " << c.picture;
    }
}

TEST(ScreenshotsUse, AMissingStationDirectoryIsRefused) {
    const std::string command = std::string(SCREENSHOTS) + " /no/such/station /tmp 2>/dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

} // namespace
