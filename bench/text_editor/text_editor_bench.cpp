// Time per key of the text editor on a long value, through the headless back
// end: every key inserts, breaks the whole text into lines again and draws
// the rectangle, so a value of the document buffer's full size is the worst
// case the document display can give it.
//
//   text_editor_bench [--length L] [--keys N] [--breaks]
//
// The value holds L - 20 bytes of words (or, with --breaks, of hard line
// breaks: one display line per byte) and room for N keys; the keys type
// letters at the start of the text, where each insertion moves all of it.
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "textedit/text_editor.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    int length = 32000, keys = 2000;
    bool breaks = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--length" && i + 1 < argc) {
            length = std::atoi(argv[++i]);
        } else if (a == "--keys" && i + 1 < argc) {
            keys = std::atoi(argv[++i]);
        } else if (a == "--breaks") {
            breaks = true;
        } else {
            std::fprintf(stderr, "usage: text_editor_bench [--length L] [--keys N] [--breaks]\n");
            return 2;
        }
    }
    if (length < 100 || keys < 1) {
        std::fprintf(stderr,
                     "text_editor_bench: --length must be at least 100, --keys at least 1\n");
        return 2;
    }
    headless::install();
    std::memset(virtual_screen, 0, sizeof virtual_screen);
    // Text up to ten bytes short of the text-full mark, less room for the keys.
    const int text = std::max(0, length - 12 - keys);
    std::vector<uint8_t> value(static_cast<size_t>(length), ' ');
    for (int i = 0; i < text; ++i)
        value[static_cast<size_t>(i)] = breaks ? HARD_BREAK : (i % 8 == 7 ? ' ' : 'a' + i % 7);
    for (int i = 0; i < keys; ++i) headless::push_key('x');
    headless::push_key(KEY_ESC);

    const auto start = std::chrono::steady_clock::now();
    const uint16_t last = edit_text_latin(value.data(), 2, 1, 20, 78, 0x1F, length, 'G', 0, 0);
    const auto end = std::chrono::steady_clock::now();
    const double us = std::chrono::duration<double, std::micro>(end - start).count();
    if (last != KEY_ESC) {
        std::fprintf(stderr, "text_editor_bench: editing ended early on key %u\n", last);
        return 1;
    }
    std::printf("length %d, %s text of %d bytes, %d keys: %.1f us per key\n", length,
                breaks ? "hard-break" : "word", text, keys, us / (keys + 1));
    return 0;
}
