// Terminal input bytes to PC key codes.
//
// The escape sequences are parsed by libtermkey (with terminfo through
// unibilium), a maintained library packaged by Debian; its keys are turned
// into PC key codes by the one table of key_table.h. In front of it sit two
// small steps of our own: the bare Backspace bytes (^H and ^?) are told
// apart by the terminal's kbs, rxvt's own suffixes for modified keys
// ($ ^ @, ESC O a-d) are rewritten to the xterm form libtermkey reads, and
// sequences that libtermkey 0.22 crashes on (control sequences with
// intermediate bytes, 8-bit introducers) are dropped before it sees them.
//
//   KeyDecoder d(Family::XTERM, "xterm-256color", 0x7F);
//   d.feed("\x1b[19~");            // F8
//   uint16_t code; d.next(code);   // 322
//
// A decoder holds bytes that may begin a longer sequence (a lone Esc, the
// start of a sequence split across reads); finish() says the input went
// quiet, so they count as what they are (Esc, Alt-O, ...).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

struct TermKey;

namespace platform::terminal {

// The families of terminals whose keyboards differ in what matters here.
enum class Family {
    XTERM,             // xterm, GNOME Terminal, Konsole and friends
    RXVT,              // rxvt, urxvt
    LINUX_CONSOLE,     // the Linux virtual console
    TMUX,              // tmux and screen
    KITTY,             // the kitty keyboard protocol (CSI u)
    MODIFY_OTHER_KEYS, // xterm with modifyOtherKeys (CSI 27 ; m ; k ~)
};

// The terminfo entry a family's keys are described by.
const char* terminfo_name(Family family);
// The family of a TERM value (xterm-like when nothing else fits).
Family family_of_term(std::string_view term);

class KeyDecoder {
public:
    // term: the terminfo entry; kbs: the byte the terminal's Backspace key
    // sends (terminfo kbs), 0x7F or 0x08; the other one is Ctrl-Backspace.
    // Throws std::runtime_error when libtermkey cannot be set up.
    KeyDecoder(Family family, const char* term, uint8_t kbs);
    ~KeyDecoder();
    KeyDecoder(const KeyDecoder&) = delete;
    KeyDecoder& operator=(const KeyDecoder&) = delete;

    // Decodes what the bytes complete; keys the PC keyboard does not have
    // (mouse reports, replies, unknown sequences) are dropped.
    void feed(std::string_view bytes);
    // The input went quiet: held bytes count as typed.
    void finish();
    // Bytes are held that wait for more input or finish().
    bool holding() const;
    // The next decoded key code, oldest first.
    bool next(uint16_t& code);

private:
    void pump(bool force);
    void drain(bool force);
    bool termkey_empty() const;
    void emit(const void* termkey_key);

    Family family_;
    uint8_t kbs_;
    TermKey* tk_ = nullptr;
    std::string queue_; // bytes not yet handed to libtermkey
    char last_pushed_ = 0;
    std::deque<uint16_t> keys_;
};

// The key codes a byte string gives, read to its end (then finished).
std::vector<uint16_t> decode_keys(std::string_view bytes, Family family, uint8_t kbs = 0x7F);

} // namespace platform::terminal
