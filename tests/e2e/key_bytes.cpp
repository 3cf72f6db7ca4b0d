// The byte sequences terminals send for keys, by family.
#include "tests/e2e/harness.h"

#include <stdexcept>
#include <string>

namespace e2e {
namespace {

constexpr const char* ESC = "\033";

struct Parsed {
    bool shift = false, ctrl = false, alt = false;
    std::string base;
};

Parsed parse(std::string_view name) {
    Parsed p;
    while (name.size() > 2 && name[1] == '-') {
        char m = name[0];
        if (m == 'S') p.shift = true;
        else if (m == 'C') p.ctrl = true;
        else if (m == 'A') p.alt = true;
        else break;
        name.remove_prefix(2);
    }
    p.base = std::string(name);
    return p;
}

[[noreturn]] void cannot(std::string_view name, const char* why) {
    throw std::invalid_argument("key '" + std::string(name) + "': " + why);
}

int xterm_modifier(const Parsed& p) { return 1 + (p.shift ? 1 : 0) + (p.alt ? 2 : 0) + (p.ctrl ? 4 : 0); }
bool modified(const Parsed& p) { return p.shift || p.ctrl || p.alt; }

// F5-F12 and the editing keys send CSI n ~.
int tilde_number(const std::string& base) {
    static const std::pair<const char*, int> numbers[] = {
        {"F5", 15}, {"F6", 17}, {"F7", 18}, {"F8", 19}, {"F9", 20}, {"F10", 21}, {"F11", 23}, {"F12", 24},
        {"Ins", 2}, {"Del", 3}, {"PgUp", 5}, {"PgDn", 6}};
    for (const auto& [key, number] : numbers)
        if (base == key) return number;
    return 0;
}

// Up Down Right Left End Home and F1-F4 send CSI/SS3 with a letter.
char letter_of(const std::string& base) {
    static const std::pair<const char*, char> letters[] = {{"Up", 'A'},    {"Down", 'B'}, {"Right", 'C'},
                                                           {"Left", 'D'},  {"End", 'F'},  {"Home", 'H'},
                                                           {"F1", 'P'},    {"F2", 'Q'},   {"F3", 'R'},
                                                           {"F4", 'S'}};
    for (const auto& [key, letter] : letters)
        if (base == key) return letter;
    return 0;
}

int function_number(const std::string& base) {
    if (base.size() < 2 || base[0] != 'F') return 0;
    int n = 0;
    for (size_t i = 1; i < base.size(); i++) {
        if (base[i] < '0' || base[i] > '9') return 0;
        n = n * 10 + (base[i] - '0');
    }
    return n >= 1 && n <= 12 ? n : 0;
}

// Keys that type characters, as every family sends them without the kitty
// protocol: Ctrl makes the control code, Alt puts ESC in front.
std::string legacy_character(const Parsed& p, std::string_view name, bool mok) {
    std::string s;
    if (p.base == "Tab") {
        if (p.shift && !p.ctrl && !p.alt) return std::string(ESC) + "[Z";
        if (modified(p)) cannot(name, "no legacy sequence");
        s = "\t";
    } else if (p.base == "Enter") {
        if (p.ctrl && mok) return std::string(ESC) + "[27;5;13~";
        if (p.ctrl || p.shift) cannot(name, "the terminal sends plain Enter");
        s = "\r";
    } else if (p.base == "BS") {
        s = p.ctrl ? "\x08" : "\x7f";
        if (p.ctrl && mok) return std::string(ESC) + "[27;5;127~";
    } else if (p.base == "Esc") {
        s = ESC;
    } else if (p.base == "Space") {
        s = p.ctrl ? std::string(1, '\0') : " ";
    } else if (p.base.size() == 1) {
        char c = p.base[0];
        if (p.ctrl) {
            char lower = static_cast<char>(c | 0x20);
            if (lower < 'a' || lower > 'z') cannot(name, "no control code");
            c = static_cast<char>(lower - 'a' + 1);
        } else if (p.shift && c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        s = std::string(1, c);
    } else {
        cannot(name, "unknown key");
    }
    return p.alt ? ESC + s : s;
}

std::string xterm(const Parsed& p, std::string_view name, bool mok) {
    int m = xterm_modifier(p);
    if (char letter = letter_of(p.base)) {
        bool function = letter >= 'P';
        if (m == 1) return std::string(ESC) + (function ? "O" : "[") + letter;
        return std::string(ESC) + "[1;" + std::to_string(m) + letter;
    }
    if (int n = tilde_number(p.base)) {
        if (m == 1) return std::string(ESC) + "[" + std::to_string(n) + "~";
        return std::string(ESC) + "[" + std::to_string(n) + ";" + std::to_string(m) + "~";
    }
    return legacy_character(p, name, mok);
}

std::string rxvt(const Parsed& p, std::string_view name) {
    if (p.ctrl && p.alt) cannot(name, "rxvt has no such sequence here");
    std::string alt = p.alt ? ESC : "";
    int f = function_number(p.base);
    if (f) {
        static const int plain[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
        static const int shifted[] = {23, 24, 25, 26, 28, 29, 31, 32, 33, 34};
        if (p.shift && f > 10) cannot(name, "rxvt's Shift-F11/F12 are not covered");
        int n = p.shift ? shifted[f - 1] : plain[f - 1];
        return alt + ESC + "[" + std::to_string(n) + (p.ctrl ? (p.shift ? "@" : "^") : "~");
    }
    static const std::pair<const char*, char> arrows[] = {{"Up", 'A'}, {"Down", 'B'}, {"Right", 'C'}, {"Left", 'D'}};
    for (const auto& [key, letter] : arrows) {
        if (p.base != key) continue;
        if (p.ctrl) return alt + ESC + "O" + static_cast<char>(letter + 32);
        if (p.shift) return alt + ESC + "[" + static_cast<char>(letter + 32);
        return alt + ESC + "[" + letter;
    }
    int n = p.base == "Home" ? 7 : p.base == "End" ? 8 : tilde_number(p.base);
    if (n) return alt + ESC + "[" + std::to_string(n) + (p.ctrl ? "^" : p.shift ? "$" : "~");
    return legacy_character(p, name, false);
}

std::string linux_console(const Parsed& p, std::string_view name) {
    int f = function_number(p.base);
    if (f) {
        if (p.ctrl || p.alt) cannot(name, "the Linux console has no Ctrl/Alt function keys");
        if (p.shift && f > 10) cannot(name, "the Linux console's Shift-F11/F12 are not covered");
        if (p.shift) {
            static const int shifted[] = {23, 24, 25, 26, 28, 29, 31, 32, 33, 34};
            return std::string(ESC) + "[" + std::to_string(shifted[f - 1]) + "~";
        }
        if (f <= 5) return std::string(ESC) + "[[" + static_cast<char>('A' + f - 1);
        Parsed plain{false, false, false, p.base};
        return xterm(plain, name, false);
    }
    if (p.base == "Tab" && p.shift) return std::string(ESC) + "\t";
    if (letter_of(p.base) || tilde_number(p.base)) {
        if (modified(p)) cannot(name, "the Linux console sends the plain key");
        if (p.base == "Home") return std::string(ESC) + "[1~";
        if (p.base == "End") return std::string(ESC) + "[4~";
        return xterm(p, name, false);
    }
    return legacy_character(p, name, false);
}

std::string kitty(const Parsed& p, std::string_view name) {
    int m = xterm_modifier(p);
    if (p.base == "F3") return std::string(ESC) + (m == 1 ? "[13~" : "[13;" + std::to_string(m) + "~");
    if (letter_of(p.base) || tilde_number(p.base)) {
        std::string s = xterm(p, name, false);
        if (m == 1 && s.size() == 3 && s[1] == 'O') s[1] = '['; // F1, F2, F4: CSI P Q S
        return s;
    }
    int cp = p.base == "Enter" ? 13 : p.base == "Tab" ? 9 : p.base == "BS" ? 127 : p.base == "Esc" ? 27
             : p.base == "Space" ? 32 : p.base.size() == 1 ? static_cast<unsigned char>(p.base[0]) : -1;
    if (cp < 0) cannot(name, "unknown key");
    if (cp >= 'A' && cp <= 'Z') cp += 32;
    // Plain Enter, Tab, Backspace and text stay as they are; Esc and
    // anything with Ctrl or Alt is CSI code ; modifiers u.
    bool legacy = (m == 1 && cp != 27) || (m == 2 && cp >= 32 && cp != 127);
    if (legacy) return legacy_character(p, name, false);
    std::string s = std::string(ESC) + "[" + std::to_string(cp);
    if (m != 1) s += ";" + std::to_string(m);
    return s + "u";
}

} // namespace

std::string key_bytes(std::string_view name, KeyFamily family) {
    Parsed p = parse(name);
    switch (family) {
    case KeyFamily::XTERM: return xterm(p, name, false);
    case KeyFamily::MODIFY_OTHER_KEYS: return xterm(p, name, true);
    case KeyFamily::RXVT: return rxvt(p, name);
    case KeyFamily::LINUX_CONSOLE: return linux_console(p, name);
    case KeyFamily::KITTY: return kitty(p, name);
    }
    cannot(name, "unknown family");
}

} // namespace e2e
