// State shared between the files of the platform core (not for callers).
#pragma once

#include "platform/backend.h"

#include <string>
#include <string_view>

namespace platform::core {

// The installed back end, or a do-nothing one when none is installed.
Backend& backend();
// Registers the exit path with the C runtime (once).
void ensure_exit_hook();
// Installs the termination-signal handlers (once).
void ensure_signal_handlers();
// The child program being waited for (0: none), to which the handlers pass
// a termination signal on.
void set_running_child(int pid);
// Whether the handlers have passed a signal on to the running child.
bool child_was_signalled();
// Resets of each file's own state, called by reset_platform_state.
void reset_video_state();
void reset_key_state();
void reset_console_state();
// The name of a file directly inside the run's work directory that path
// names (its path, a separator, one name), so that the file calls reach it
// relative to the directory held open; false for any other path or when
// there is no work directory.
bool work_name(std::string_view path, std::string& name);
// The work directory's descriptor, -1 when there is none.
int work_dir_fd();
// Console text kept for the real streams after the terminal is restored;
// written once by the exit path.
void write_kept_console_text();

} // namespace platform::core
