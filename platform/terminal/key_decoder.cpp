// Terminal input decoding: our two small front steps, libtermkey, and the
// normalisation of its keys for the PC key table.
#include "platform/terminal/key_decoder.h"

#include "platform/terminal/key_table.h"

#include <termkey.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace platform::terminal {
namespace {

constexpr char ESC = 0x1B;

// Hidden from libtermkey's terminfo keys: function keys above F12, which
// are xterm's names for modified F1-F12 (kf13 = Shift-F1 ...), so that it
// reads the modifiers from the sequence itself; and keys of a single byte
// (kbs, the Linux console's ^Z for "suspend"), which are control keys here.
const char* hide_terminfo_keys(const char* name, const char* value, void*) {
    if (std::strncmp(name, "key_f", 5) == 0 && std::atoi(name + 5) > 12) return nullptr;
    if (value && value[0] && !value[1]) return nullptr;
    return value;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool starts_key(char c) {
    unsigned char b = static_cast<unsigned char>(c);
    return b == 0x1B || b == 0x08 || b == 0x7F || b == 0x9B || b == 0x8F;
}

enum class Match { NO, PREFIX, COMPLETE, DROP };

// The front of q, for what libtermkey cannot take as it stands.
// COMPLETE: rxvt writes modified keys its own way, ESC [ n ^ (Ctrl),
// ESC [ n $ (Shift), ESC [ n @ (Ctrl-Shift) and ESC O a-d (Ctrl-arrows);
// xterm_form is what libtermkey reads. DROP: the first used bytes are a
// sequence no key sends that libtermkey (0.22) must not see: a control
// sequence with intermediate bytes (ESC [ 1 ; 2 SP A) crashes it, as does
// an 8-bit CSI or SS3 introducer (C1, never sent in UTF-8). PREFIX: q may be
// the start of one of these, or of the Linux console's ESC [ [ A-E, which
// libtermkey reads only whole.
Match match_front(std::string_view q, bool c1_at_front, std::string& xterm_form, size_t& used) {
    if (q.empty()) return Match::NO;
    unsigned char b0 = static_cast<unsigned char>(q[0]);
    if (c1_at_front && (b0 == 0x9B || b0 == 0x8F)) {
        used = 1;
        return Match::DROP;
    }
    if (q[0] != ESC) return Match::NO;
    if (q.size() == 1) return Match::PREFIX;
    if (q[1] == 'O') {
        if (q.size() == 2) return Match::PREFIX;
        if (q[2] < 'a' || q[2] > 'd') return Match::NO;
        xterm_form = "\x1b[1;5";
        xterm_form += static_cast<char>(q[2] - 'a' + 'A');
        used = 3;
        return Match::COMPLETE;
    }
    if (q[1] != '[') return Match::NO;
    if (q.size() == 2) return Match::PREFIX;
    if (q[2] == '[') return q.size() == 3 ? Match::PREFIX : Match::NO;
    size_t i = 2;
    while (i < q.size() && is_digit(q[i])) i++;
    const char* mod = i == q.size() ? nullptr : q[i] == '^' ? "5" : q[i] == '$' ? "2" : q[i] == '@' ? "6" : nullptr;
    if (i > 2 && mod) {
        xterm_form = "\x1b[";
        xterm_form.append(q.substr(2, i - 2));
        xterm_form += ';';
        xterm_form += mod;
        xterm_form += '~';
        used = i + 1;
        return Match::COMPLETE;
    }
    // libtermkey reads a control sequence up to the first byte 0x40-0x7F,
    // whatever comes before it.
    bool intermediate = false;
    for (i = 2; i < q.size(); i++) {
        unsigned char b = static_cast<unsigned char>(q[i]);
        if (b >= 0x40 && b < 0x80) break;
        if (b >= 0x20 && b <= 0x2F) intermediate = true;
    }
    if (i == q.size()) return Match::PREFIX;
    if (!intermediate) return Match::NO;
    used = i + 1;
    return Match::DROP;
}

// kitty reports keypad keys with code points of their own.
bool kitty_keypad(uint32_t cp, TermKeyPress& press) {
    constexpr uint32_t KP_0 = 57399, KP_BEGIN = 57427;
    if (cp < KP_0 || cp > KP_BEGIN) return false;
    static constexpr char CHARS[] = "0123456789./*-+\r=,";
    static constexpr NamedKey NAMED[] = {NamedKey::LEFT, NamedKey::RIGHT, NamedKey::UP,   NamedKey::DOWN,
                                         NamedKey::PGUP, NamedKey::PGDN,  NamedKey::HOME, NamedKey::END,
                                         NamedKey::INS,  NamedKey::DEL};
    uint32_t i = cp - KP_0;
    if (i < sizeof CHARS - 1) {
        if (CHARS[i] == '\r') press = {KeyKind::NAMED, static_cast<uint32_t>(NamedKey::ENTER), press.mods};
        else press = {KeyKind::CHARACTER, static_cast<uint32_t>(CHARS[i]), press.mods};
        return true;
    }
    i -= sizeof CHARS - 1;
    if (i >= sizeof NAMED / sizeof NAMED[0]) return false; // the keypad 5 without NumLock
    press = {KeyKind::NAMED, static_cast<uint32_t>(NAMED[i]), press.mods};
    return true;
}

// libtermkey's named keys as keys of the PC table; false for the ones a PC
// keyboard does not have.
bool named_key(TermKeySym sym, TermKeyPress& press) {
    auto named = [&](NamedKey k) {
        press.kind = KeyKind::NAMED;
        press.id = static_cast<uint32_t>(k);
        return true;
    };
    auto character = [&](char c) {
        press.kind = KeyKind::CHARACTER;
        press.id = static_cast<uint32_t>(c);
        return true;
    };
    switch (sym) {
    case TERMKEY_SYM_UP: return named(NamedKey::UP);
    case TERMKEY_SYM_DOWN: return named(NamedKey::DOWN);
    case TERMKEY_SYM_LEFT: return named(NamedKey::LEFT);
    case TERMKEY_SYM_RIGHT: return named(NamedKey::RIGHT);
    case TERMKEY_SYM_HOME: case TERMKEY_SYM_FIND: return named(NamedKey::HOME);
    case TERMKEY_SYM_END: case TERMKEY_SYM_SELECT: return named(NamedKey::END);
    case TERMKEY_SYM_PAGEUP: return named(NamedKey::PGUP);
    case TERMKEY_SYM_PAGEDOWN: return named(NamedKey::PGDN);
    case TERMKEY_SYM_INSERT: return named(NamedKey::INS);
    case TERMKEY_SYM_DELETE: return named(NamedKey::DEL);
    case TERMKEY_SYM_TAB: return named(NamedKey::TAB);
    case TERMKEY_SYM_ENTER: case TERMKEY_SYM_KPENTER: return named(NamedKey::ENTER);
    case TERMKEY_SYM_ESCAPE: return named(NamedKey::ESC);
    // DEL (0x7F) reaches libtermkey only inside a sequence (CSI 127 ; 5 u,
    // ESC DEL): it is the Backspace key there.
    case TERMKEY_SYM_BACKSPACE: case TERMKEY_SYM_DEL: return named(NamedKey::BACKSPACE);
    case TERMKEY_SYM_SPACE: return named(NamedKey::SPACE);
    case TERMKEY_SYM_KP0: case TERMKEY_SYM_KP1: case TERMKEY_SYM_KP2: case TERMKEY_SYM_KP3:
    case TERMKEY_SYM_KP4: case TERMKEY_SYM_KP5: case TERMKEY_SYM_KP6: case TERMKEY_SYM_KP7:
    case TERMKEY_SYM_KP8: case TERMKEY_SYM_KP9:
        return character(static_cast<char>('0' + (sym - TERMKEY_SYM_KP0)));
    case TERMKEY_SYM_KPPLUS: return character('+');
    case TERMKEY_SYM_KPMINUS: return character('-');
    case TERMKEY_SYM_KPMULT: return character('*');
    case TERMKEY_SYM_KPDIV: return character('/');
    case TERMKEY_SYM_KPCOMMA: return character(',');
    case TERMKEY_SYM_KPPERIOD: return character('.');
    case TERMKEY_SYM_KPEQUALS: return character('=');
    default: return false;
    }
}

} // namespace

const char* terminfo_name(Family family) {
    switch (family) {
    case Family::RXVT: return "rxvt-unicode-256color";
    case Family::LINUX_CONSOLE: return "linux";
    case Family::TMUX: return "tmux-256color";
    // kitty's keys outside its own protocol, and xterm's with
    // modifyOtherKeys, are xterm's.
    case Family::XTERM: case Family::KITTY: case Family::MODIFY_OTHER_KEYS: break;
    }
    return "xterm-256color";
}

Family family_of_term(std::string_view term) {
    auto starts = [&](std::string_view p) { return term.substr(0, p.size()) == p; };
    if (starts("rxvt")) return Family::RXVT;
    if (starts("linux")) return Family::LINUX_CONSOLE;
    if (starts("tmux") || starts("screen")) return Family::TMUX;
    if (term == "xterm-kitty") return Family::KITTY;
    return Family::XTERM;
}

KeyDecoder::KeyDecoder(Family family, const char* term, uint8_t kbs) : family_(family), kbs_(kbs) {
    int flags = TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_NOTERMIOS | TERMKEY_FLAG_CONVERTKP | TERMKEY_FLAG_NOSTART;
    tk_ = termkey_new_abstract(term && *term ? term : terminfo_name(family), flags);
    if (!tk_) tk_ = termkey_new_abstract(terminfo_name(family), flags);
    if (!tk_) throw std::runtime_error("the terminal key decoder (libtermkey) could not be set up");
    termkey_hook_terminfo_getstr(tk_, hide_terminfo_keys, nullptr);
    termkey_start(tk_);
    termkey_set_canonflags(tk_, 0);
}

KeyDecoder::~KeyDecoder() { termkey_destroy(tk_); }

bool KeyDecoder::termkey_empty() const {
    return termkey_get_buffer_remaining(tk_) == termkey_get_buffer_size(tk_);
}

bool KeyDecoder::holding() const { return !queue_.empty() || !termkey_empty(); }

void KeyDecoder::feed(std::string_view bytes) {
    queue_.append(bytes);
    pump(false);
}

void KeyDecoder::finish() { pump(true); }

bool KeyDecoder::next(uint16_t& code) {
    if (keys_.empty()) return false;
    code = keys_.front();
    keys_.pop_front();
    return true;
}

void KeyDecoder::pump(bool force) {
    for (;;) {
        drain(false);
        if (queue_.empty()) break;
        // A bare ^H or ^?: the terminal's kbs is Backspace, the other one
        // Ctrl-Backspace.
        unsigned char b0 = static_cast<unsigned char>(queue_[0]);
        if ((b0 == 0x08 || b0 == 0x7F) && termkey_empty()) {
            keys_.push_back(b0 == kbs_ ? 8 : 127);
            queue_.erase(0, 1);
            continue;
        }
        std::string rewritten;
        size_t used = 0;
        // An 8-bit introducer after something libtermkey holds is the
        // middle of a character or a sequence, unless that ends with Esc.
        bool c1_at_front = termkey_empty() || last_pushed_ == ESC;
        Match m = match_front(queue_, c1_at_front, rewritten, used);
        if (m == Match::PREFIX && !force) return; // wait for the rest
        if (m == Match::DROP) {
            queue_.erase(0, used);
            continue;
        }
        size_t room = termkey_get_buffer_remaining(tk_);
        if (m == Match::COMPLETE ? rewritten.size() > room : room == 0) {
            // libtermkey holds a sequence that never ends: make it give up.
            drain(true);
            if (termkey_get_buffer_remaining(tk_) == room) queue_.clear(); // no way forward
            continue;
        }
        if (m == Match::COMPLETE) {
            termkey_push_bytes(tk_, rewritten.data(), rewritten.size());
            last_pushed_ = rewritten.back();
            queue_.erase(0, used);
            continue;
        }
        // Up to the next byte that may start a key of its own (Esc,
        // Backspace) or must be looked at first (8-bit introducers).
        used = 1;
        while (used < queue_.size() && used < room && !starts_key(queue_[used])) used++;
        termkey_push_bytes(tk_, queue_.data(), used);
        last_pushed_ = queue_[used - 1];
        queue_.erase(0, used);
    }
    if (force) drain(true);
}

void KeyDecoder::drain(bool force) {
    TermKeyKey key;
    for (;;) {
        TermKeyResult r = force ? termkey_getkey_force(tk_, &key) : termkey_getkey(tk_, &key);
        if (r != TERMKEY_RES_KEY) return;
        emit(&key);
    }
}

void KeyDecoder::emit(const void* termkey_key) {
    const TermKeyKey& key = *static_cast<const TermKeyKey*>(termkey_key);
    TermKeyPress press{KeyKind::CHARACTER, 0, key.modifiers & (MOD_SHIFT | MOD_ALT | MOD_CTRL)};
    switch (key.type) {
    case TERMKEY_TYPE_UNICODE:
        press.id = static_cast<uint32_t>(key.code.codepoint);
        kitty_keypad(press.id, press);
        break;
    case TERMKEY_TYPE_FUNCTION:
        press.kind = KeyKind::FUNCTION;
        press.id = static_cast<uint32_t>(key.code.number);
        // rxvt and the Linux console send F11-F20 for Shift-F1..F10.
        if ((family_ == Family::RXVT || family_ == Family::LINUX_CONSOLE) && press.id >= 11 && press.id <= 20 &&
            !(press.mods & MOD_SHIFT)) {
            press.id -= 10;
            press.mods |= MOD_SHIFT;
        }
        break;
    case TERMKEY_TYPE_KEYSYM:
        if (!named_key(key.code.sym, press)) return;
        // ESC ESC: an Esc typed twice before the first one was read.
        if (press.kind == KeyKind::NAMED && press.id == static_cast<uint32_t>(NamedKey::ESC) &&
            (press.mods & MOD_ALT)) {
            keys_.push_back(27);
            keys_.push_back(27);
            return;
        }
        break;
    default: return; // mouse, replies, unknown sequences
    }
    int code = pc_key_code(press);
    if (code > 0) keys_.push_back(static_cast<uint16_t>(code));
}

std::vector<uint16_t> decode_keys(std::string_view bytes, Family family, uint8_t kbs) {
    KeyDecoder decoder(family, terminfo_name(family), kbs);
    decoder.feed(bytes);
    decoder.finish();
    std::vector<uint16_t> codes;
    uint16_t code;
    while (decoder.next(code)) codes.push_back(code);
    return codes;
}

} // namespace platform::terminal
