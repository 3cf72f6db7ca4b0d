// Start-up, environment and shutdown of the station.
#pragma once

#include "screens/run_state.h"

#include <string>

// The whole run: start-up in order, the query form, shutdown, over the
// archive in archive_dir (absolute), or in the program's own directory
// when it is "". Returns the status of a normal end (0).
int station_main(const std::string& archive_dir);

// Makes the run's private work directory and removes those that killed
// stations of this user left; a failure ends the station with a box naming
// the directory and the reason.
void open_work_directory();

// Refuses drives A: and B: and too little free disk space, remembers the
// current directory, moves to the program's directory and sets ZOV.
void locate_program(const std::string& program_path);
// Writes the viewer and the pictures embedded in the program file into the
// work directory (made first if need be), shows the pictures and registers
// exit_restore.
void show_startup_pictures(const std::string& program_path);
// DEDAT, DECD, DAT and NDX name the archive directory (archive_dir, or
// ZOV when it is ""), TEMP the work directory (ZOV when none was made, as
// in tests), WND_LIB the window library beside the program; ROOT (where
// kybt.dat lies) the archive directory unless the caller set it.
void publish_directories(const std::string& archive_dir);
// Puts the directory variables into the environment, checks the document
// data file, allocates the run's tables and opens its prepared windows.
void setup_retrieval(RunState& run, const std::string& archive_dir = {});
// Frees the run's tables and its windows (the screen stays as it is) and
// closes its answer work file.
void release_run(RunState& run);
// Deletes the work files: "$$$Ansrs" in TEMP, and the files other programs
// of the archive leave in the program's directory ("genupd", "$$$rep.dat",
// "$$ndxrep.dat", "Swap"), looked for only when that directory is
// writable. The result of the last deletion (0 when "Swap" existed and was
// deleted, -1 otherwise).
int exit_cleanup();
// Exit handler: removes extracted files, restores the start-up directory,
// clears the screen.
void exit_restore();

// Fewest free bytes on the program's file system for the station to start.
constexpr unsigned long MIN_FREE_DISK = 300000;
// The directory the program was started from (saved by locate_program).
const std::string& startup_directory();
