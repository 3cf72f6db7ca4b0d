// Terminal input decoding: the decoders in their order, and the keys that
// control sequences and code points stand for.
#include "platform/terminal/key_decoder.h"

#include <algorithm>
#include <utility>

namespace platform::terminal {
namespace {

constexpr uint8_t ESC = 0x1B;

constexpr KeyPress named(NamedKey k, int mods = 0) {
    return {KeyKind::NAMED, static_cast<uint32_t>(k), mods};
}
constexpr KeyPress function(uint32_t n, int mods = 0) { return {KeyKind::FUNCTION, n, mods}; }
constexpr KeyPress character(uint32_t ch, int mods = 0) { return {KeyKind::CHARACTER, ch, mods}; }
constexpr KeyPress OTHER_KEY{KeyKind::OTHER, 0, 0};

// A code point as a key: what a terminal sends for it as a byte, and what
// the kitty protocol and modifyOtherKeys name by it (Enter is 13, Esc 27).
// Ctrl-letters are their lower-case letter with Ctrl, so that Ctrl-Shift-A
// is Ctrl-A.
KeyPress codepoint_key(int32_t cp, int mods) {
    switch (cp) {
    case 0x00: return named(NamedKey::SPACE, mods | MOD_CTRL);
    case 0x09: return named(NamedKey::TAB, mods);
    case 0x0D: return named(NamedKey::ENTER, mods);
    case 0x1B: return named(NamedKey::ESC, mods);
    case 0x7F: return named(NamedKey::BACKSPACE, mods);
    default: break;
    }
    if (cp < 0x20)
        return character(static_cast<uint32_t>(cp + (cp <= 26 ? 0x60 : 0x40)), mods | MOD_CTRL);
    if (cp >= 0x80 && cp < 0xA0) return OTHER_KEY;
    return character(static_cast<uint32_t>(cp), mods);
}

// kitty reports the keypad keys with code points of their own (from
// 57399 KP_0 to 57427 KP_BEGIN); others are themselves.
KeyPress kitty_key(int32_t cp, int mods) {
    constexpr int32_t KP_0 = 57399, KP_BEGIN = 57427;
    if (cp < KP_0 || cp > KP_BEGIN) return codepoint_key(cp, mods);
    static constexpr char CHARS[] = "0123456789./*-+\r=,";
    static constexpr NamedKey NAMED[] = {
        NamedKey::LEFT, NamedKey::RIGHT, NamedKey::UP,  NamedKey::DOWN, NamedKey::PGUP,
        NamedKey::PGDN, NamedKey::HOME,  NamedKey::END, NamedKey::INS,  NamedKey::DEL};
    size_t i = static_cast<size_t>(cp - KP_0);
    if (i < sizeof CHARS - 1) return codepoint_key(CHARS[i], mods);
    i -= sizeof CHARS - 1;
    if (i < sizeof NAMED / sizeof NAMED[0]) return named(NAMED[i], mods);
    return OTHER_KEY; // the keypad 5 without NumLock
}

// The keys of ESC [ n ~ (and of rxvt's ESC [ n ^ $ @). Find and Select are
// the Home and End of the editing block. false for other numbers.
bool tilde_key(int32_t n, int mods, KeyPress& key) {
    static constexpr NamedKey EDITING[] = {NamedKey::HOME, NamedKey::INS,  NamedKey::DEL,
                                           NamedKey::END,  NamedKey::PGUP, NamedKey::PGDN,
                                           NamedKey::HOME, NamedKey::END};
    // F1-F20 by their numbers: 11-15, 17-21, 23-26, 28-29, 31-34.
    static constexpr int8_t FUNCTION_AT[] = {1,  2,  3,  4,  5, 0,  6,  7, 8,  9,  10, 0,
                                             11, 12, 13, 14, 0, 15, 16, 0, 17, 18, 19, 20};
    if (n >= 1 && n <= 8) {
        key = named(EDITING[n - 1], mods);
        return true;
    }
    if (n >= 11 && n < 11 + static_cast<int32_t>(sizeof FUNCTION_AT) && FUNCTION_AT[n - 11]) {
        key = function(static_cast<uint32_t>(FUNCTION_AT[n - 11]), mods);
        return true;
    }
    return false;
}

// The keys named by a letter after ESC [ and after ESC O. P-S are F1-F4;
// Begin (E) is on no PC keyboard.
struct LetterKey {
    char letter;
    KeyPress key;
};
// clang-format off
constexpr LetterKey LETTERS[] = {
    {'A', named(NamedKey::UP)},   {'B', named(NamedKey::DOWN)}, {'C', named(NamedKey::RIGHT)},
    {'D', named(NamedKey::LEFT)}, {'E', OTHER_KEY},             {'F', named(NamedKey::END)},
    {'H', named(NamedKey::HOME)}, {'P', function(1)},           {'Q', function(2)},
    {'R', function(3)},           {'S', function(4)},           {'Z', named(NamedKey::TAB, MOD_SHIFT)},
};
// The keypad in application mode sends ESC O and a letter of its own for
// each key.
constexpr LetterKey KEYPAD_LETTERS[] = {
    {'M', named(NamedKey::ENTER)}, {'X', character('=')}, {'j', character('*')}, {'k', character('+')},
    {'l', character(',')},         {'m', character('-')}, {'n', character('.')}, {'o', character('/')},
    {'p', character('0')},         {'q', character('1')}, {'r', character('2')}, {'s', character('3')},
    {'t', character('4')},         {'u', character('5')}, {'v', character('6')}, {'w', character('7')},
    {'x', character('8')},         {'y', character('9')},
};
// clang-format on

template <size_t N> const KeyPress* letter_key(const LetterKey (&table)[N], uint8_t letter) {
    for (const LetterKey& l : table)
        if (static_cast<uint8_t>(l.letter) == letter) return &l.key;
    return nullptr;
}

// xterm's modifier parameter is 1 + the Shift (1), Alt (2) and Ctrl (4)
// bits, and more (Super, the locks) that a PC keyboard does not tell.
int modifiers_of(int32_t parameter) {
    return parameter >= 1 ? (parameter - 1) & (MOD_SHIFT | MOD_ALT | MOD_CTRL) : 0;
}

// The key a complete control sequence stands for: ACCEPTED, or IGNORED for
// one that no key sends.
Answer sequence_key(const ControlSequence& seq, KeyPress& key) {
    if (seq.marker || seq.intermediate || seq.odd) return Answer::IGNORED;
    int mods = modifiers_of(seq.value(1));
    // The kitty protocol's event type: 1 press, 2 repeat, 3 release.
    if (seq.value(1, 1) == 3) return Answer::IGNORED;
    if (const KeyPress* k = letter_key(LETTERS, seq.final)) {
        key = *k;
        key.mods |= mods;
        return Answer::ACCEPTED;
    }
    if (seq.final == '~') {
        if (seq.value(0) == 27) { // modifyOtherKeys: 27 ; modifiers ; code point
            if (seq.value(2) < 0) return Answer::IGNORED;
            key = kitty_key(seq.value(2), mods);
            return Answer::ACCEPTED;
        }
        return tilde_key(seq.value(0), mods, key) ? Answer::ACCEPTED : Answer::IGNORED;
    }
    if (seq.final == 'u') { // the kitty protocol: code point ; modifiers
        if (seq.value(0) < 0) return Answer::IGNORED;
        key = kitty_key(seq.value(0), mods);
        return Answer::ACCEPTED;
    }
    return Answer::IGNORED;
}

// 1. A bare ^H or ^?: the terminal's kbs is Backspace, the other one
// Ctrl-Backspace.
Answer backspace_byte(ByteSource& in, KeyPress& key, uint8_t kbs) {
    uint8_t b;
    if (!in.get(b) || (b != 0x08 && b != 0x7F)) return Answer::REJECTED;
    key = named(NamedKey::BACKSPACE, b == kbs ? 0 : MOD_CTRL);
    return Answer::ACCEPTED;
}

// 2. rxvt's forms, which are no well-formed control sequences (the $ is an
// intermediate byte) or mean other things elsewhere.
Answer rxvt_form(ByteSource& in, KeyPress& key) {
    uint8_t b0, b1, b;
    if (!in.get(b0) || b0 != ESC || !in.get(b1) || (b1 != '[' && b1 != 'O') || !in.get(b))
        return Answer::REJECTED;
    static constexpr NamedKey ARROWS[] = {NamedKey::UP, NamedKey::DOWN, NamedKey::RIGHT,
                                          NamedKey::LEFT};
    if (b >= 'a' && b <= 'd') {
        key = named(ARROWS[b - 'a'], b1 == 'O' ? MOD_CTRL : MOD_SHIFT);
        return Answer::ACCEPTED;
    }
    if (b1 != '[') return Answer::REJECTED;
    int32_t n = 0;
    int digits = 0;
    for (; b >= '0' && b <= '9'; digits++) {
        if (digits == MAX_SEQUENCE_BYTES)
            return Answer::REJECTED; // over-long: the sequence reader drops it
        n = std::min(n * 10 + (b - '0'), ControlSequence::MAX_VALUE);
        if (!in.get(b)) return Answer::REJECTED; // the sequence reader waits for the rest
    }
    int mods = b == '^' ? MOD_CTRL : b == '$' ? MOD_SHIFT : b == '@' ? MOD_CTRL | MOD_SHIFT : -1;
    if (digits == 0 || mods < 0) return Answer::REJECTED;
    return tilde_key(n, mods, key) ? Answer::ACCEPTED : Answer::IGNORED;
}

// 4. ESC [ and a control sequence.
Answer control_sequence(ByteSource& in, KeyPress& key, bool& overlong) {
    uint8_t b0, b1;
    if (!in.get(b0) || b0 != ESC) return Answer::REJECTED;
    if (!in.get(b1)) return in.cut_short();
    if (b1 != '[') return Answer::REJECTED;
    ControlSequence seq;
    switch (read_control_sequence(in, seq)) {
    case SequenceEnd::CUT_SHORT: return in.cut_short();
    case SequenceEnd::INTERRUPTED: return Answer::IGNORED;
    case SequenceEnd::OVERLONG: overlong = true; return Answer::IGNORED;
    case SequenceEnd::COMPLETE: break;
    }
    if (seq.final == 'M' && seq.count == 0 && !seq.marker && !seq.intermediate && !seq.odd) {
        // A mouse report of the oldest form: three bytes follow (button,
        // column and row, each 32 + a number); a control byte among them
        // interrupts it.
        for (int i = 0; i < 3; i++) {
            uint8_t b;
            if (!in.get(b)) return in.quiet() ? Answer::IGNORED : Answer::MORE;
            if (b < 0x20 || b == 0x7F) {
                in.unget();
                return Answer::IGNORED;
            }
        }
        return Answer::IGNORED;
    }
    return sequence_key(seq, key);
}

// 5. ESC O and the letter that names the key. ESC O followed by anything
// else is Alt-O and what follows.
Answer ss3_key(ByteSource& in, KeyPress& key) {
    uint8_t b0, b1, b;
    if (!in.get(b0) || b0 != ESC) return Answer::REJECTED;
    if (!in.get(b1)) return in.cut_short();
    if (b1 != 'O') return Answer::REJECTED;
    if (!in.get(b)) return in.cut_short();
    const KeyPress* k = letter_key(LETTERS, b);
    if (!k) k = letter_key(KEYPAD_LETTERS, b);
    if (!k) return Answer::REJECTED;
    key = *k;
    return Answer::ACCEPTED;
}

// 7. One character. UTF-8 that is broken (a continuation byte first, a
// sequence cut short by another byte or by the quiet, an overlong form, a
// surrogate, a code point beyond U+10FFFF) is dropped: the bytes that
// belong to it, not the byte that broke it.
Answer one_character(ByteSource& in, KeyPress& key) {
    uint8_t b;
    if (!in.get(b)) return Answer::REJECTED;
    if (b == ESC) {
        uint8_t after;
        if (in.get(after))
            in.unget(); // a key follows that did not join it
        else if (!in.quiet())
            return Answer::MORE;
        key = named(NamedKey::ESC);
        return Answer::ACCEPTED;
    }
    if (b < 0x80) {
        key = codepoint_key(b, 0);
        return Answer::ACCEPTED;
    }
    int more;
    char32_t cp, least;
    if (b >= 0xC0 && b < 0xE0)
        more = 1, cp = b & 0x1F, least = 0x80;
    else if (b >= 0xE0 && b < 0xF0)
        more = 2, cp = b & 0x0F, least = 0x800;
    else if (b >= 0xF0 && b < 0xF8)
        more = 3, cp = b & 0x07, least = 0x10000;
    else
        return Answer::IGNORED; // a continuation byte, or no lead byte of UTF-8
    for (int i = 0; i < more; i++) {
        uint8_t c;
        if (!in.get(c)) return in.quiet() ? Answer::IGNORED : Answer::MORE;
        if ((c & 0xC0) != 0x80) {
            in.unget();
            return Answer::IGNORED;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE ||
        cp == 0xFFFF)
        return Answer::IGNORED;
    key = character(cp);
    return Answer::ACCEPTED;
}

} // namespace

const char* terminfo_name(Family family) {
    switch (family) {
    case Family::RXVT: return "rxvt-unicode-256color";
    case Family::LINUX_CONSOLE: return "linux";
    case Family::TMUX: return "tmux-256color";
    // kitty's keys outside its own protocol, and xterm's with
    // modifyOtherKeys, are xterm's.
    case Family::XTERM:
    case Family::KITTY: break;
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
    terminfo_.load(term, terminfo_name(family));
}

KeyDecoder::KeyDecoder(Family family, TerminfoKeys keys, uint8_t kbs)
    : family_(family), kbs_(kbs), terminfo_(std::move(keys)) {}

void KeyDecoder::feed(std::string_view bytes) {
    pending_.append(bytes);
    pump(false);
}

void KeyDecoder::finish() { pump(true); }

void KeyDecoder::feed_at(std::string_view bytes, int64_t now_ms) {
    last_byte_ms_ = now_ms;
    feed(bytes);
}

int KeyDecoder::wait_ms() const {
    if (!holding()) return 0;
    const bool only_escs = !pasting_ && !skipping_ &&
                           pending_.find_first_not_of(static_cast<char>(ESC)) == std::string::npos;
    return only_escs ? SHORT_WAIT_MS : SEQUENCE_WAIT_MS;
}

int64_t KeyDecoder::deadline() const { return holding() ? last_byte_ms_ + wait_ms() : -1; }

bool KeyDecoder::expire(int64_t now_ms) {
    if (!holding() || now_ms < deadline()) return false;
    finish();
    return true;
}

bool KeyDecoder::next(uint16_t& code) {
    if (keys_.empty()) return false;
    code = keys_.front();
    keys_.pop_front();
    return true;
}

// Where a bracketed paste begins and ends.
constexpr std::string_view PASTE_START = "\x1b[200~";
constexpr std::string_view PASTE_END = "\x1b[201~";

void KeyDecoder::pump(bool quiet) {
    std::string_view all(pending_);
    size_t at = 0;
    while (at < all.size()) {
        if (skipping_) {
            uint8_t b = static_cast<uint8_t>(all[at]);
            if (b >= 0x20 && b <= 0x7E) {
                at++;
                skipping_ = b < 0x40; // the final byte ends it
                continue;
            }
            skipping_ = false; // interrupted: the byte is read afresh
        }
        if (pasting_) {
            ByteSource in(all.substr(at), quiet);
            if (paste_text(in) == Answer::MORE) break;
            assert(in.used() > 0);
            at += in.used();
            continue;
        }
        if (all.substr(at).starts_with(PASTE_START)) {
            pasting_ = true;
            after_cr_ = false;
            at += PASTE_START.size();
            continue;
        }
        ByteSource in(all.substr(at), quiet);
        KeyPress key{};
        bool overlong = false;
        Answer a = decode(in, key, true, overlong);
        if (a == Answer::MORE) break;
        assert(a != Answer::REJECTED && in.used() > 0);
        if (a == Answer::ACCEPTED) emit(key);
        skipping_ = overlong;
        at += in.used();
    }
    pending_.erase(0, at);
    if (quiet) skipping_ = pasting_ = false;
    assert(pending_.size() <= MAX_HELD);
}

Answer KeyDecoder::decode(ByteSource& in, KeyPress& key, bool alt_allowed, bool& overlong) const {
    Answer a = backspace_byte(in, key, kbs_);
    if (a != Answer::REJECTED) return a;
    in.rewind();
    if ((a = rxvt_form(in, key)) != Answer::REJECTED) return a;
    in.rewind();
    if ((a = terminfo_.match(in, key)) != Answer::REJECTED) return a;
    in.rewind();
    if ((a = control_sequence(in, key, overlong)) != Answer::REJECTED) return a;
    in.rewind();
    if ((a = ss3_key(in, key)) != Answer::REJECTED) return a;
    in.rewind();
    if (alt_allowed && (a = alt_prefix(in, key)) != Answer::REJECTED) return a;
    in.rewind();
    return one_character(in, key);
}

Answer KeyDecoder::paste_text(ByteSource& in) {
    uint8_t b;
    if (!in.get(b)) return Answer::REJECTED;
    const bool line_end_after_cr = after_cr_ && b == '\n';
    after_cr_ = b == '\r';
    if (b == ESC) {
        // Its end, or a sequence inside the text, dropped whole.
        in.unget();
        uint8_t c;
        size_t n = 0;
        while (n < PASTE_END.size() && in.get(c) && c == uint8_t(PASTE_END[n])) n++;
        if (n == PASTE_END.size()) {
            pasting_ = false;
            return Answer::ACCEPTED;
        }
        in.rewind();
        // A cut-short end waits as any cut-short sequence does.
        KeyPress ignored{};
        bool overlong = false;
        Answer a = control_sequence(in, ignored, overlong);
        if (a == Answer::MORE) return a;
        if (a == Answer::REJECTED) {
            in.rewind();
            in.get(c); // ESC and anything else: the ESC goes
        }
        skipping_ = overlong;
        return Answer::IGNORED;
    }
    if (b == '\r' || b == '\n' || b == '\t') {
        if (!line_end_after_cr) emit(character(U' '));
        return Answer::ACCEPTED;
    }
    if (b < 0x20 || b == 0x7F) return Answer::IGNORED;
    in.unget();
    KeyPress key{};
    Answer a = one_character(in, key);
    if (a == Answer::ACCEPTED) emit(key);
    return a;
}

// 6. ESC and the key after it.
Answer KeyDecoder::alt_prefix(ByteSource& in, KeyPress& key) const {
    uint8_t b;
    if (!in.get(b) || b != ESC) return Answer::REJECTED;
    if (!in.get(b)) return in.cut_short();
    in.unget();
    ByteSource rest = in.rest();
    KeyPress inner{};
    bool overlong = false;
    Answer a = decode(rest, inner, false, overlong);
    if (a == Answer::MORE) return a;
    bool esc = inner.kind == KeyKind::NAMED && inner.id == static_cast<uint32_t>(NamedKey::ESC) &&
               !inner.mods;
    if (a == Answer::ACCEPTED && !esc) {
        in.skip(rest.used());
        key = inner;
        key.mods |= MOD_ALT;
        return Answer::ACCEPTED;
    }
    // An Esc of its own; what follows it is read afresh.
    key = named(NamedKey::ESC);
    return Answer::ACCEPTED;
}

void KeyDecoder::emit(KeyPress key) {
    // rxvt and the Linux console send F11-F20 for Shift-F1..F10.
    if (key.kind == KeyKind::FUNCTION &&
        (family_ == Family::RXVT || family_ == Family::LINUX_CONSOLE) && key.id >= 11 &&
        key.id <= 20 && !(key.mods & MOD_SHIFT)) {
        key.id -= 10;
        key.mods |= MOD_SHIFT;
    }
    // Alt-Esc is two Escs, as the terminals without key reporting send it
    // (ESC ESC), whichever way it came.
    if (key.kind == KeyKind::NAMED && key.id == static_cast<uint32_t>(NamedKey::ESC) &&
        (key.mods & MOD_ALT)) {
        keys_.push_back(27);
        keys_.push_back(27);
        return;
    }
    int code = pc_key_code(key);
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
