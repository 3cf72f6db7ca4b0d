// The terminal back end: the station's 80x25 display and PC keyboard on a
// real terminal (xterm and its kin, rxvt, kitty, tmux/screen, the Linux
// console, over ssh too).
//
// It takes the terminal in raw mode on the alternate screen and gives it
// back as it found it on every way out: close() (which the platform's exit
// path calls), suspend for a child program, Ctrl-Z (SIGTSTP; SIGCONT takes
// it again and redraws everything), and a crash (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT: the restore string is written, then the signal goes on to
// whoever handled it before). Ctrl-C is a key (3) like any other: the raw
// mode has no interrupt character, so only a SIGINT sent from outside ends
// the program. Ctrl-Z reaches it as SIGTSTP and is not delivered as a key.
// While the terminal is smaller than 80x25 it shows a notice, and keys
// typed then are dropped.
//
// The terminal's extended key reporting is switched on where offered:
// xterm's modifyOtherKeys and metaSendsEscape always, the kitty keyboard
// protocol when the terminal answers its query at open (a short wait, so a
// terminal that answers nothing only delays the start).
#pragma once

#include "platform/terminal/colours.h"
#include "platform/terminal/key_decoder.h"

#include <string>

namespace platform::terminal {

// Installs the terminal back end on the process's terminal (/dev/tty, or
// standard input and output when both are one) and opens it. False, with a
// message in *error, when there is no terminal to take, or it cannot place
// the cursor: TERM unset or "dumb", or a terminfo entry without cursor
// addressing (cup); nothing is written to it then.
bool install(std::string* error = nullptr);

// What the back end learnt about the terminal when it opened it.
struct TerminalInfo {
    std::string term;       // TERM
    Family family;
    ColourMode colours;
    uint8_t kbs;            // the byte of the Backspace key
    bool kitty_keys;        // the kitty keyboard protocol is on
    bool inside_tmux;
};
TerminalInfo terminal_info();

} // namespace platform::terminal
