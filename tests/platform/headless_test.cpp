// The headless back end: scripted keys, the frame it is shown, and the
// picture it draws, letters in the forms their neighbours call for.
#include "charset/charset.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "tests/platform/temp_dir.h"

#include <png.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class Headless : public ::testing::Test {
protected:
    void SetUp() override { headless::install(); }
};

TEST_F(Headless, KeyCodesBecomeCharacterAndScanCode) {
    struct Case {
        uint16_t code;
        uint8_t ch, scan;
    } cases[] = {
        {331, 0, 75},     // Left
        {322, 0, 0x42},   // F8
        {271, 0, 0x0F},   // Shift-Tab
        {'a', 'a', 0x1E}, {'A', 'A', 0x1E}, {'1', '1', 0x02}, {'?', '?', 0x35},
        {13, 13, 0x1C},   {27, 27, 0x01},   {8, 8, 0x0E},     {3, 3, 0x2E}, // Ctrl-C
        {0xE4, 0xE4, 0},  // a national letter: no US key
    };
    for (const Case& c : cases) headless::push_key(c.code);
    for (const Case& c : cases) {
        platform::KeyStroke k = platform::read_keystroke();
        EXPECT_EQ(k.ch, c.ch) << c.code;
        EXPECT_EQ(k.scan, c.scan) << c.code;
    }
    EXPECT_EQ(headless::keys_left(), 0u);
}

TEST_F(Headless, EmptyScriptThrowsOnABlockingRead) {
    headless::push_text("ok");
    EXPECT_EQ(platform::read_keystroke().ch, 'o');
    EXPECT_EQ(platform::read_keystroke().ch, 'k');
    EXPECT_THROW(platform::read_keystroke(), headless::ScriptExhausted);
    EXPECT_FALSE(platform::key_waiting()) << "the key test does not throw";
}

// A back end whose looks for a key are costly (as a terminal's are): it
// counts them and what it is shown, and never has a key.
class CostlyLooks : public platform::Backend {
public:
    int looks = 0, shows = 0;
    void open() override {}
    void close() override {}
    void show(const platform::Frame&) override { ++shows; }
    bool next_key(platform::KeyStroke&, int) override {
        ++looks;
        return false;
    }
    void suspend() override {}
    void resume() override {}
    void bell() override {}
    int key_poll_interval_ms() const override { return 60000; }
};

TEST_F(Headless, KeyWaitingLooksNoMoreOftenThanTheBackEndAsksAndDrawsNothing) {
    CostlyLooks costly;
    platform::Backend* before = platform::installed_backend();
    platform::install_backend(&costly);
    for (int i = 0; i < 1000; ++i) EXPECT_FALSE(platform::key_waiting());
    platform::install_backend(before);
    EXPECT_LE(costly.looks, 1); // the first look, at most, within the minute
    EXPECT_EQ(costly.shows, 0);
}

TEST_F(Headless, KeyWaitingConsumesNothingAndDiscardDropsAll) {
    headless::push_keys({'x', 'y', 'z'});
    EXPECT_TRUE(platform::key_waiting());
    EXPECT_TRUE(platform::key_waiting());
    EXPECT_EQ(platform::read_keystroke().ch, 'x');
    EXPECT_TRUE(platform::key_waiting());
    platform::discard_keys();
    EXPECT_FALSE(platform::key_waiting());
    EXPECT_EQ(headless::keys_left(), 0u);
}

TEST_F(Headless, KeyReadShowsTheVideoFirst) {
    platform::video()[0] = 'Q';
    platform::video()[1] = 0x1E;
    platform::set_cursor_pos(3, 4);
    platform::set_cursor_shape(0x26, 0x07);
    EXPECT_EQ(headless::shown_cells()[0], 0) << "nothing shown before a flush";
    headless::push_key(13);
    platform::read_keystroke();
    EXPECT_EQ(headless::shown_cells()[0], 'Q');
    EXPECT_EQ(headless::shown_cells()[1], 0x1E);
    int row, col;
    bool visible;
    headless::shown_cursor(row, col, visible);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(col, 4);
    EXPECT_FALSE(visible);
}

TEST_F(Headless, InstallGivesAFreshMachine) {
    platform::video()[100] = 'x';
    platform::set_palette_register(6, 3);
    platform::set_cursor_pos(5, 5);
    headless::push_key('k');
    platform::bell();
    headless::install();
    EXPECT_EQ(platform::video()[100], 0);
    EXPECT_EQ(platform::palette_register(6), 20);
    int row, col;
    platform::get_cursor_pos(row, col);
    EXPECT_EQ(row * 100 + col, 0);
    EXPECT_EQ(headless::keys_left(), 0u);
    EXPECT_EQ(headless::bell_count(), 0);
    const int defaults[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
    for (int reg = 0; reg < 16; ++reg) EXPECT_EQ(platform::palette_register(reg), defaults[reg]) << reg;
}

TEST_F(Headless, ScreenTextIsReadableRows) {
    std::memcpy(platform::video() + 2 * 160 + 10, "H\x07i\x07", 4);
    EXPECT_EQ(headless::row_text(2).size(), 80u);
    EXPECT_EQ(headless::row_text(2).substr(5, 2), "Hi");
    std::string text = headless::screen_text();
    EXPECT_EQ(text, "\n\n     Hi\n" + std::string(22, '\n'));
}

TEST(EgaColours, FollowTheRgbRGBBits) {
    struct Case {
        int ega;
        uint32_t rgb;
    } cases[] = {
        {0, 0x000000},  {1, 0x0000AA},  {7, 0xAAAAAA},  {20, 0xAA5500},
        {56, 0x555555}, {57, 0x5555FF}, {62, 0xFFFF55}, {63, 0xFFFFFF},
    };
    for (const Case& c : cases) EXPECT_EQ(headless::ega_to_rgb(c.ega), c.rgb) << c.ega;
}

class RenderPng : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        headless::install();
    }
    // The picture read back as RGB bytes, with its size.
    std::vector<uint8_t> read_back(const std::string& path, unsigned& w, unsigned& h) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        std::vector<uint8_t> pixels;
        if (!png_image_begin_read_from_file(&image, path.c_str())) return pixels;
        image.format = PNG_FORMAT_RGB;
        w = image.width;
        h = image.height;
        pixels.resize(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) pixels.clear();
        png_image_free(&image);
        return pixels;
    }
    static uint32_t pixel(const std::vector<uint8_t>& p, int x, int y) {
        const uint8_t* q = p.data() + (static_cast<size_t>(y) * 640 + x) * 3;
        return uint32_t(q[0]) << 16 | uint32_t(q[1]) << 8 | q[2];
    }
};

TEST_F(RenderPng, DrawsCellsInTheFontAndPaletteWithTheCursor) {
    uint8_t font[4096] = {};
    std::memset(font + 'A' * 16, 0xFF, 16);  // 'A' is a full block
    font['L' * 16 + 15] = 0x80;              // 'L' is one dot, bottom left
    platform::load_font(font);
    uint8_t* v = platform::video();
    v[0] = 'A', v[1] = 0x1E;                 // yellow on blue
    v[2] = 'L', v[3] = 0x1E;
    v[4] = 'A', v[5] = 0x9E;                 // bright background bit
    platform::set_palette_register(1, 4);    // blue now shows red
    platform::set_background_intensity(false);
    v[161] = 0x07;                           // the cursor takes the foreground
    platform::set_cursor_pos(1, 0);
    platform::set_cursor_shape(6, 7);

    ASSERT_TRUE(headless::render_png("screen.png"));
    unsigned w = 0, h = 0;
    std::vector<uint8_t> p = read_back("screen.png", w, h);
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 400u);
    EXPECT_EQ(pixel(p, 3, 5), 0xFFFF55u);    // glyph in the foreground
    EXPECT_EQ(pixel(p, 8, 15), 0xFFFF55u);   // the dot of 'L'
    EXPECT_EQ(pixel(p, 9, 15), 0xAA0000u);   // background through register 1
    EXPECT_EQ(pixel(p, 12, 0), 0xAA0000u);
    EXPECT_EQ(pixel(p, 0, 16 + 14), 0xAAAAAAu); // cursor line, grey on black
    EXPECT_EQ(pixel(p, 0, 16 + 2), 0x000000u);

    platform::set_cursor_shape(0x26, 0x07);
    ASSERT_TRUE(headless::render_png("hidden.png"));
    p = read_back("hidden.png", w, h);
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(pixel(p, 0, 16 + 14), 0x000000u);
}

TEST_F(RenderPng, UnwritablePathIsReported) {
    EXPECT_FALSE(headless::render_png("no/such/dir/screen.png"));
}

// The glyph of the font that draws a presentation form.
int glyph_drawing(char32_t form) {
    for (int g = 0; g < charset::GLYPH_COUNT; ++g)
        if (charset::glyph_unicode(static_cast<charset::Glyph>(g)) == form) return g;
    return -1;
}

TEST_F(RenderPng, AWordIsDrawnInTheGlyphsOfItsFormsInTheStationsFont) {
    // Left to right: ی final, ن initial, ا final, گ medial after the joining
    // ی, ی initial, ا final, ب initial.
    const char32_t forms[] = {0xFBFD, 0xFEE7, 0xFE8E, 0xFB95, 0xFBFE, 0xFE8E, 0xFE91};
    const std::string word = charset::national("بایگانی");
    ASSERT_EQ(word.size(), std::size(forms));
    for (bool loaded : {false, true}) {
        headless::install();
        if (loaded) platform::load_font(charset::screen_font);
        uint8_t* v = platform::video();
        for (size_t i = 0; i < word.size(); ++i) {
            v[2 * 160 + (30 + i) * 2] = uint8_t(word[i]);
            v[2 * 160 + (30 + i) * 2 + 1] = 0x07;
        }
        ASSERT_TRUE(headless::render_png("word.png"));
        unsigned w = 0, h = 0;
        std::vector<uint8_t> p = read_back("word.png", w, h);
        ASSERT_FALSE(p.empty());
        for (size_t i = 0; i < word.size(); ++i) {
            const int g = glyph_drawing(forms[i]);
            ASSERT_GE(g, 0) << "cell " << i;
            const uint8_t* bits = charset::glyph_bits(static_cast<charset::Glyph>(g));
            int wrong = 0;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 8; ++x) {
                    const bool ink = bits[y] & (0x80 >> x);
                    wrong += pixel(p, int(30 + i) * 8 + x, 2 * 16 + y) != (ink ? 0xAAAAAAu : 0u);
                }
            EXPECT_EQ(wrong, 0) << "cell " << i << (loaded ? ", font loaded" : "");
        }
    }
}

TEST_F(RenderPng, AFontOfOtherGlyphsIsDrawnCodeByCode) {
    // Its glyphs for the letter codes are its own: no contextual form of
    // the station's is mixed in.
    uint8_t font[4096] = {};
    std::memset(font + 0x90 * 16, 0xFF, 16); // ب's initial-and-medial code: a full block
    platform::load_font(font);
    uint8_t* v = platform::video();
    v[0] = 0x90, v[1] = 0x07; // medial between two ب
    v[2] = 0x90, v[3] = 0x07;
    v[4] = 0x90, v[5] = 0x07;
    ASSERT_TRUE(headless::render_png("other.png"));
    unsigned w = 0, h = 0;
    std::vector<uint8_t> p = read_back("other.png", w, h);
    ASSERT_FALSE(p.empty());
    for (int x = 0; x < 24; ++x) EXPECT_EQ(pixel(p, x, 3), 0xAAAAAAu) << x;
}

} // namespace
