// Terminal input bytes to PC key codes, by small decoders of our own:
// terminal bytes are outside input (a paste, a garbled report, line noise),
// and nothing in them can make the decoding read past what arrived, hold
// bytes without bound or stop.
//
// At the front of the bytes not used yet, the decoders answer in turn
// (byte_source.h: accepted, ignored, rejected, or more to come):
//
//   1. Backspace bytes: ^H and ^? told apart by the terminal's kbs.
//   2. rxvt's own forms of modified keys: ESC [ n ^ (Ctrl), ESC [ n $
//      (Shift), ESC [ n @ (Ctrl-Shift), ESC O a-d (Ctrl-arrows) and
//      ESC [ a-d (Shift-arrows).
//   3. The terminal's terminfo key strings (terminfo_keys.h).
//   4. Control sequences, ESC [ ... (control_sequence.h): the xterm keys
//      with modifiers (ESC [ 1 ; 5 D), modifyOtherKeys (ESC [ 27 ; m ; k ~)
//      and the kitty protocol (ESC [ k ; m u; key releases give nothing,
//      repeats the key again). Replies, mouse reports and sequences no key
//      sends are dropped whole.
//   5. SS3 keys: ESC O and one byte (F1-F4, the keypad).
//   6. Alt: ESC before a key of 1-5 or 7. ESC before Esc is two Escs, and
//      ESC before something that is no key is an Esc of its own.
//   7. One character: a control code, ASCII, or UTF-8 (a broken sequence is
//      dropped, and so is a lone 8-bit C1 byte: UTF-8 terminals never send
//      8-bit introducers); a lone ESC is Esc.
//
// A paste the terminal brackets (ESC [ 200 ~ ... ESC [ 201 ~, asked for by
// the back end) is text, not keys: its characters are typed, a line break
// or tab is one space, and every other control code and sequence in it is
// dropped, so pasted text cannot press Enter, Esc or a function key. The
// input going quiet ends a paste whose end never came.
//
//   KeyDecoder d(Family::XTERM, "xterm-256color", 0x7F);
//   d.feed("\x1b[19~");            // F8
//   uint16_t code; d.next(code);   // 322
//
// A decoder holds bytes that may begin a longer sequence (a lone Esc, the
// start of a sequence split across reads), at most MAX_HELD of them;
// finish() says the input went quiet, so they count as what they are (Esc,
// Alt-O, ...).
//
// How long held bytes wait for the next one before the input counts as
// quiet: a lone Esc (or two) only SHORT_WAIT_MS, so that the Esc key acts
// at once; anything longer (ESC [ or ESC O and what follows, a character
// cut short, the inside of a paste or of an over-long sequence) is a key
// or a paste on its way, which a slow link may deliver in pieces, so it
// waits up to SEQUENCE_WAIT_MS. feed_at and expire take the time the
// bytes came and the time now (milliseconds of any steady clock), so the
// waiting is the decoder's own and tests drive it with a clock of their
// own:
//
//   d.feed_at("\x1b[20", 0);   // a paste's end, cut by the link
//   d.deadline();              // 1000: wait until then for the rest
//   d.feed_at("1~", 300);      // the rest: one end marker, nothing typed
#pragma once

#include "platform/terminal/byte_source.h"
#include "platform/terminal/control_sequence.h"
#include "platform/terminal/key_table.h"
#include "platform/terminal/terminfo_keys.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace platform::terminal {

// The families of terminals whose keyboards differ in what matters here.
enum class Family {
    XTERM,         // xterm, GNOME Terminal, Konsole and friends
    RXVT,          // rxvt, urxvt
    LINUX_CONSOLE, // the Linux virtual console
    TMUX,          // tmux and screen
    KITTY,         // the kitty keyboard protocol (CSI u)
};
// xterm with modifyOtherKeys (CSI 27 ; m ; k ~) is of the xterm family:
// its decoder reads those sequences.

// The terminfo entry a family's keys are described by.
const char* terminfo_name(Family family);
// The family of a TERM value (xterm-like when nothing else fits).
Family family_of_term(std::string_view term);

class KeyDecoder {
  public:
    // The longest unfinished sequence (ESC, an Alt prefix, and a control
    // sequence cut short) held between reads.
    static constexpr size_t MAX_HELD = 3 + MAX_SEQUENCE_BYTES;

    // term: the terminfo entry (the family's own when term has none, and
    // none at all when neither is installed: the generic reading does
    // without); kbs: the byte the terminal's Backspace key sends (terminfo
    // kbs), 0x7F or 0x08; the other one is Ctrl-Backspace.
    KeyDecoder(Family family, const char* term, uint8_t kbs);
    // With key strings loaded beforehand (a decoder per input of a fuzz
    // run, without reading the terminfo database each time).
    KeyDecoder(Family family, TerminfoKeys keys, uint8_t kbs);

    // Decodes what the bytes complete; keys the PC keyboard does not have
    // (mouse reports, replies, unknown sequences) are dropped.
    void feed(std::string_view bytes);
    // The input went quiet: held bytes count as typed.
    void finish();

    static constexpr int SHORT_WAIT_MS = 60;
    static constexpr int SEQUENCE_WAIT_MS = 1000;
    // feed, noting that the bytes came at now_ms.
    void feed_at(std::string_view bytes, int64_t now_ms);
    // The time by which held bytes count as typed when nothing more comes,
    // or -1 when nothing is held.
    int64_t deadline() const;
    // finish() once now_ms has reached the deadline; true when it did.
    bool expire(int64_t now_ms);
    // How long what is held now waits for its next byte (0: nothing held).
    int wait_ms() const;

    // Bytes are held that wait for more input or finish(), or a paste is
    // being read.
    bool holding() const { return !pending_.empty() || skipping_ || pasting_; }
    // The next decoded key code, oldest first.
    bool next(uint16_t& code);

  private:
    void pump(bool quiet);
    // One key (or no key) at the front of in. overlong: in ends inside a
    // control sequence too long to be a key, whose rest is to be skipped.
    Answer decode(ByteSource& in, KeyPress& key, bool alt_allowed, bool& overlong) const;
    Answer alt_prefix(ByteSource& in, KeyPress& key) const;
    void emit(KeyPress key);
    // Inside a paste: the text at the front of in (or its end); MORE when
    // it is cut short.
    Answer paste_text(ByteSource& in);

    Family family_;
    uint8_t kbs_;
    TerminfoKeys terminfo_;
    // Invariant (between calls): pending_.size() <= MAX_HELD.
    std::string pending_; // bytes not used yet
    // The rest of an over-long control sequence is dropped as it comes:
    // parameter and intermediate bytes up to its final byte.
    bool skipping_ = false;
    // Between a paste's start and its end (or the quiet).
    bool pasting_ = false;
    // The paste's last byte was CR: an LF after it is the same line break.
    bool after_cr_ = false;
    int64_t last_byte_ms_ = 0; // when feed_at last gave bytes
    std::deque<uint16_t> keys_;
};

// The key codes a byte string gives, read to its end (then finished).
std::vector<uint16_t> decode_keys(std::string_view bytes, Family family, uint8_t kbs = 0x7F);

} // namespace platform::terminal
