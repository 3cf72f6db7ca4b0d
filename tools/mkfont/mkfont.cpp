// make_screen_font: writes charset/screen_font.cpp, the station's 8x16 screen font,
// from a GNU Unifont .hex file: the glyph of every code (its Unicode
// equivalent) and the contextual glyphs the display chooses for letters
// from their neighbours (charset::glyph_unicode of glyphs 256 and up).
//
//   make_screen_font [--hex FILE] OUTPUT.cpp
//
// FILE defaults to /usr/share/unifont/unifont.hex (Debian package unifont).
// A .hex line is "XXXX:" and 32 hex digits (8 pixels wide) or 64 (16 wide);
// wide glyphs are narrowed to 8 by OR-ing adjacent pixel pairs.
//
// The tool links the charset library, whose font is the file it writes: a
// change to the number of contextual forms that makes the old file fail to
// compile is mended by giving it that many rows by hand, then running this.
#include "charset/charset.h"
#include "platform/standard_descriptors.h"

#include "station_version.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

namespace {

int usage(std::ostream& os, int status) {
    os << "usage: make_screen_font [--hex FILE] OUTPUT.cpp\n"
          "Writes the station's 256-glyph 8x16 screen font and the contextual forms\n"
          "of its letters as C++ source, taking each glyph from a GNU Unifont .hex\n"
          "file (default /usr/share/unifont/unifont.hex).\n";
    return status;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

struct Glyph {
    uint8_t rows[16];
};

// Parses one .hex line; false when it is not a glyph line.
bool parse_line(const std::string& line, char32_t& ch, Glyph& g) {
    const auto colon = line.find(':');
    if (colon == std::string::npos || colon == 0 || colon > 6) return false;
    ch = 0;
    for (size_t i = 0; i < colon; ++i) {
        const int d = hex_digit(line[i]);
        if (d < 0) return false;
        ch = ch * 16 + static_cast<char32_t>(d);
    }
    std::string bits = line.substr(colon + 1);
    while (!bits.empty() && (bits.back() == '\r' || bits.back() == ' '))
        bits.pop_back();
    if (bits.size() != 32 && bits.size() != 64) return false;
    for (char c : bits)
        if (hex_digit(c) < 0) return false;
    const bool wide = bits.size() == 64;
    for (int r = 0; r < 16; ++r) {
        if (!wide) {
            g.rows[r] =
                static_cast<uint8_t>(hex_digit(bits[r * 2]) * 16 + hex_digit(bits[r * 2 + 1]));
            continue;
        }
        unsigned row = 0;
        for (int k = 0; k < 4; ++k)
            row = row * 16 + static_cast<unsigned>(hex_digit(bits[r * 4 + k]));
        uint8_t narrow = 0;
        for (int p = 0; p < 8; ++p) {
            const unsigned pair = (row >> (14 - 2 * p)) & 3u;
            if (pair) narrow |= static_cast<uint8_t>(0x80 >> p);
        }
        g.rows[r] = narrow;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    platform::keep_standard_descriptors();
    if (const int v = answer_version(argc, argv, "make_screen_font"); v >= 0) return v;
    std::string hex_path = "/usr/share/unifont/unifont.hex";
    std::string out_path;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") return usage(std::cout, 0);
        if (a == "--hex" && i + 1 < argc) {
            hex_path = argv[++i];
        } else if (!a.empty() && a[0] != '-' && out_path.empty()) {
            out_path = a;
        } else {
            std::cerr << "make_screen_font: unexpected argument '" << a << "'\n";
            return usage(std::cerr, 2);
        }
    }
    if (out_path.empty()) return usage(std::cerr, 2);

    std::map<char32_t, char32_t> wanted; // Unicode -> unused
    for (int g = 0; g < charset::GLYPH_COUNT; ++g)
        wanted[charset::glyph_unicode(static_cast<charset::Glyph>(g))] = 0;

    std::ifstream in(hex_path);
    if (!in) {
        std::cerr << "make_screen_font: cannot read " << hex_path << ": " << std::strerror(errno)
                  << " (install the Debian package unifont)\n";
        return 1;
    }
    std::map<char32_t, Glyph> glyphs;
    std::string line;
    while (std::getline(in, line)) {
        char32_t ch;
        Glyph g;
        if (parse_line(line, ch, g) && wanted.count(ch)) glyphs[ch] = g;
    }

    int missing = 0;
    Glyph font[charset::GLYPH_COUNT];
    for (int g = 0; g < charset::GLYPH_COUNT; ++g) {
        const char32_t ch = charset::glyph_unicode(static_cast<charset::Glyph>(g));
        const auto it = glyphs.find(ch);
        if (g == 0 || ch == U' ') {
            font[g] = Glyph{};
        } else if (it == glyphs.end()) {
            std::fprintf(stderr, "make_screen_font: no glyph for glyph %d (U+%04X)\n", g,
                         static_cast<unsigned>(ch));
            ++missing;
        } else {
            font[g] = it->second;
        }
    }
    if (missing) return 1;

    FILE* out = std::fopen(out_path.c_str(), "w");
    if (!out) {
        std::cerr << "make_screen_font: cannot write " << out_path << ": " << std::strerror(errno)
                  << "\n";
        return 1;
    }
    std::fprintf(
        out, "// The station's 8x16 screen font, one line of 16 rows per code, then the\n"
             "// contextual forms of the letters.\n"
             "// GENERATED by make_screen_font (tools/mkfont) from GNU Unifont "
             "(charset/UNIFONT-COPYING):\n"
             "//   make_screen_font --hex /usr/share/unifont/unifont.hex charset/screen_font.cpp\n"
             "// Do not edit; run that again after changing a code's Unicode equivalent\n"
             "// or the contextual forms.\n"
             "#include \"charset/charset.h\"\n\n"
             "namespace charset {\n\n"
             "// Constant data; lives for the run.\n"
             "const uint8_t screen_font[4096] = {\n");
    auto rows = [&](int from, int to) {
        for (int g = from; g < to; ++g) {
            std::fprintf(out, "    ");
            for (int r = 0; r < 16; ++r) std::fprintf(out, "0x%02X,", font[g].rows[r]);
            std::fprintf(
                out, " // %02X U+%04X\n", g,
                static_cast<unsigned>(charset::glyph_unicode(static_cast<charset::Glyph>(g))));
        }
    };
    rows(0, 256);
    std::fprintf(out, "};\n\n"
                      "// The contextual forms, glyphs 256 and up (charset::choose_glyphs).\n"
                      "const uint8_t context_font[CONTEXT_GLYPHS * 16] = {\n");
    rows(256, charset::GLYPH_COUNT);
    std::fprintf(out, "};\n\nconst char32_t context_font_unicode[CONTEXT_GLYPHS] = {\n");
    for (int g = 256; g < charset::GLYPH_COUNT; ++g)
        std::fprintf(out, "%s0x%04X,%s", (g - 256) % 8 == 0 ? "    " : " ",
                     static_cast<unsigned>(charset::glyph_unicode(static_cast<charset::Glyph>(g))),
                     (g - 256) % 8 == 7 || g + 1 == charset::GLYPH_COUNT ? "\n" : "");
    std::fprintf(out, "};\n\n} // namespace charset\n");
    if (std::fclose(out) != 0) {
        std::cerr << "make_screen_font: cannot write " << out_path << "\n";
        return 1;
    }
    return 0;
}
