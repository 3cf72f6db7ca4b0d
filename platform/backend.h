// The interface a display-and-keyboard back end offers the platform core.
//
// The core keeps the frame model (the video cells, cursor, palette, border,
// font); a back end only shows it and delivers keys. The terminal back end
// (platform/terminal) and the headless one (platform/headless) implement it.
#pragma once

#include "platform/platform.h"

#include <cstdint>

namespace platform {

// What the back end is asked to show.
struct Frame {
    const uint8_t* cells;      // VIDEO_BYTES bytes
    int cursor_row, cursor_col;
    int cursor_start, cursor_end; // start & 0x20: hidden
    const uint8_t* palette;    // 16 EGA colour values
    bool bright_backgrounds;
    int border_colour;
    const uint8_t* font;       // 4096 bytes, or null when none was loaded
};

class Backend {
public:
    virtual ~Backend() = default;
    // Takes the device (raw mode, alternate screen ...).
    virtual void open() = 0;
    // Gives it back in the state it was found; safe to call twice.
    virtual void close() = 0;
    // The same from a signal handler, on the short way out: only
    // async-signal-safe calls, and also while the device is handed to a
    // child program (which may have left it in its own modes).
    virtual void restore_now() {}
    // Brings the device up to date with the frame (only what changed).
    virtual void show(const Frame& frame) = 0;
    // Waits at most timeout_ms (-1: forever) for a key. False on timeout.
    // It must also return false when a signal interrupts the wait (EINTR,
    // no SA_RESTART): the core then acts on a termination signal and calls
    // again otherwise.
    virtual bool next_key(KeyStroke& key, int timeout_ms) = 0;
    // True once no key can ever arrive (input at end of file): a forever
    // wait that returns false then ends the program as a hang-up would.
    virtual bool input_closed() { return false; }
    // Hands the device to a child program and takes it back afterwards.
    virtual void suspend() = 0;
    virtual void resume() = 0;
    // Console bell.
    virtual void bell() = 0;
    // The least time between two looks for a waiting key that are worth
    // their cost while work runs (key_waiting): a real terminal costs a
    // system call a look, a scripted keyboard nothing.
    virtual int key_poll_interval_ms() const { return 0; }
};

// Installs the back end used from now on (not owned); opens it.
void install_backend(Backend* backend);
Backend* installed_backend();
// The frame as the core holds it now.
Frame current_frame();

// Tests: puts the frame model, the key look-ahead, the console cursor and
// the kept console text back to their state at start (headless::install).
void reset_platform_state();
// Tests: forgets the registered exit handlers.
void clear_exit_handlers();

} // namespace platform
