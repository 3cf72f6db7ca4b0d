// The terminal's modes and the signals that must give it back: the part of
// the terminal back end that signal handlers touch.
//
// Everything here is plain storage written before the handlers are
// installed and read by them with async-signal-safe calls only (write,
// tcsetattr, sigaction, raise). One owner: this file, for the process.
#pragma once

#include <csignal>
#include <string>

namespace platform::terminal::tty {

// Pre: in and out are open descriptors of one terminal.
void set_descriptors(int in, int out);
int input_fd();
int output_fd();

// Strings that switch the terminal's modes on (after the first open: the
// alternate screen, no autowrap, explicit bidi, key reporting) and off
// again. Built once the kitty protocol's presence is known.
void set_mode_strings(const std::string& enter, const std::string& leave);

// Saves the terminal's settings and puts it in raw mode (ISIG kept for
// Ctrl-Z; Ctrl-C and Ctrl-\ are keys). False when it is not a terminal.
bool take();
// Raw mode and the mode string again (after a child or a stop).
void retake();
// The leave string and the saved settings. Safe in a signal handler and
// when nothing was taken.
void give_back();
// The leave string and the saved settings whatever the terminal's state,
// also while a child program has it in modes of its own: the short way out
// of a signal handler. Nothing when the terminal was never taken.
void give_back_always();

// While handed over (a child program runs), the stop and continue
// handlers leave the terminal alone.
void set_handed_over(bool handed_over);

// Installs the handlers of SIGWINCH, SIGTSTP, SIGCONT and the crash
// signals (a crash gives the terminal back and removes the run's work
// directory before the signal goes on); restores the previous ones.
void install_handlers();
void remove_handlers();

// Set by the handlers, cleared by the caller that acts on them.
bool take_resized();
bool take_redraw();

// Writes all of text, retrying after interruptions, with the stop and
// resize signals held off so that no restore string lands inside an escape
// sequence. False when the terminal is gone.
bool write_all(const char* text, size_t n);

} // namespace platform::terminal::tty
