#include "tools/wndshow/source_text.h"

#include "charset/charset.h"

std::string station_markup(std::string_view utf8) {
    const std::u32string text = charset::decode_utf8(utf8);
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] < 0x80) {
            out += static_cast<char>(text[i++]);
            continue;
        }
        // Extend the run over blanks only when another national character
        // follows them.
        size_t end = i + 1;
        for (size_t j = end; j < text.size(); ++j) {
            if (text[j] >= 0x80) end = j + 1;
            else if (text[j] != U' ') break;
        }
        std::string run;
        for (size_t j = i; j < end; ++j) charset::append_utf8(run, text[j]);
        out += charset::national(run);
        i = end;
    }
    return out;
}
