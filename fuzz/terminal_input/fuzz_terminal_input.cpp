// Arbitrary bytes as terminal input: the decoder must neither crash nor
// hold bytes for ever, every key it gives must be a PC key code, and where
// the reads were cut must not change the keys as long as the input does
// not go quiet in between, nor do pauses between the reads shorter than
// the wait the decoder asks for.
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/key_table.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

using platform::terminal::Family;
using platform::terminal::KeyDecoder;
using platform::terminal::terminfo_name;
using platform::terminal::TerminfoKeys;

namespace {

void check_code(uint16_t code) {
    if (code == 0 || code > 511) std::abort();
    platform::KeyStroke k = platform::terminal::keystroke_for_code(code);
    if ((k.ch ? k.ch : 256 + k.scan) != code) std::abort();
}

// Each family's key strings, read from the terminfo database once.
const TerminfoKeys& keys_of(Family family) {
    static TerminfoKeys keys[6];
    static bool loaded[6];
    int i = static_cast<int>(family);
    if (!loaded[i]) {
        keys[i].load(terminfo_name(family), nullptr);
        loaded[i] = true;
    }
    return keys[i];
}

// The keys of bytes cut into reads of cut bytes; quiet_every: the input
// goes quiet after every that many reads (0: only at the end).
std::vector<uint16_t> decode(std::string_view bytes, Family family, uint8_t kbs, size_t cut,
                             size_t quiet_every) {
    KeyDecoder decoder(family, keys_of(family), kbs);
    std::vector<uint16_t> codes;
    uint16_t code;
    size_t reads = 0;
    for (size_t at = 0; at < bytes.size(); at += cut) {
        decoder.feed(bytes.substr(at, cut));
        if (quiet_every && ++reads % quiet_every == 0) decoder.finish();
        while (decoder.next(code)) codes.push_back(code);
    }
    decoder.finish();
    while (decoder.next(code)) codes.push_back(code);
    if (decoder.holding()) std::abort();
    return codes;
}

// The reads of decode, each after a pause that pace chooses shorter than
// the wait the decoder asked for, on a clock of our own.
std::vector<uint16_t> decode_over_time(std::string_view bytes, Family family, uint8_t kbs,
                                       size_t cut, uint8_t pace) {
    KeyDecoder decoder(family, keys_of(family), kbs);
    std::vector<uint16_t> codes;
    uint16_t code;
    int64_t now = 0;
    for (size_t at = 0; at < bytes.size(); at += cut) {
        decoder.feed_at(bytes.substr(at, cut), now);
        while (decoder.next(code)) codes.push_back(code);
        const int wait = decoder.wait_ms();
        if ((wait > 0) != decoder.holding() || wait > KeyDecoder::SEQUENCE_WAIT_MS) std::abort();
        if (wait > 0 && decoder.expire(now + wait - 1)) std::abort(); // never before its time
        now += wait > 0 ? pace % wait : 10 * pace;
    }
    const int64_t deadline = decoder.deadline();
    if (deadline >= 0 && !decoder.expire(deadline)) std::abort();
    if (decoder.holding() || decoder.deadline() != -1) std::abort();
    while (decoder.next(code)) codes.push_back(code);
    return codes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // First byte: the family and kbs; second: where reads are cut.
    Family family = static_cast<Family>(data[0] % 6);
    uint8_t kbs = (data[0] & 0x80) ? 0x08 : 0x7F;
    size_t cut = 1 + data[1] % 16;
    std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);

    // Every few reads the input goes quiet, as between typed keys.
    for (uint16_t code : decode(bytes, family, kbs, cut, 3)) check_code(code);

    std::vector<uint16_t> whole = decode(bytes, family, kbs, bytes.size() + 1, 0);
    for (uint16_t code : whole) check_code(code);
    if (decode(bytes, family, kbs, cut, 0) != whole) std::abort();
    if (decode_over_time(bytes, family, kbs, cut, data[1]) != whole) std::abort();
    return 0;
}
