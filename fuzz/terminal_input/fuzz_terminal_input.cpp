// Arbitrary bytes as terminal input: the decoder must neither crash nor
// hold bytes for ever, and every key it gives must be a PC key code.
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/key_table.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using platform::terminal::Family;
using platform::terminal::KeyDecoder;
using platform::terminal::terminfo_name;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // First byte: the family and kbs; second: where reads are cut.
    Family family = static_cast<Family>(data[0] % 6);
    uint8_t kbs = (data[0] & 0x80) ? 0x08 : 0x7F;
    size_t cut = 1 + data[1] % 16;
    std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);

    KeyDecoder decoder(family, terminfo_name(family), kbs);
    uint16_t code;
    for (size_t at = 0; at < bytes.size(); at += cut) {
        decoder.feed(bytes.substr(at, cut));
        // Every few reads the input goes quiet, as between typed keys.
        if ((at / cut) % 3 == 2) decoder.finish();
        while (decoder.next(code)) {
            if (code == 0 || code > 511) std::abort();
            platform::KeyStroke k = platform::terminal::keystroke_for_code(code);
            if ((k.ch ? k.ch : 256 + k.scan) != code) std::abort();
        }
    }
    decoder.finish();
    while (decoder.next(code))
        if (code == 0 || code > 511) std::abort();
    if (decoder.holding()) std::abort();
    return 0;
}
