// The station's command line: `station [ARCHIVE-DIR]`, `station --help` or
// `station --version`; where the archive is when none is named; and the
// checks an archive directory must pass before the terminal is taken.
#pragma once

#include <string>

struct CommandLine {
    enum Action { RUN, HELP, VERSION, USAGE_ERROR } action = RUN;
    std::string archive_dir; // as given; empty: chosen by choose_archive
    std::string error;       // for USAGE_ERROR
};

extern const char* const STATION_USAGE;
// The configuration file that names the archive of a start without one.
extern const char* const STATION_ARCHIVE_FILE;

CommandLine parse_command_line(int argc, char** argv);

// "station (retrieval station) VERSION\n".
std::string version_text();

// The archive directory as an absolute path, or "" with the reason in
// *error: it is missing, not a directory, or holds no readable VELOR.OVR
// (looked for case-blind, as archives copied from DOS name it).
std::string check_archive_dir(const std::string& dir, std::string* error);

// Where the run's archive is. The first that is given decides, and a bad
// one is refused rather than passed over: ARCHIVE-DIR on the command line,
// the STATION_ARCHIVE variable (env_archive; empty counts as unset), the
// first line of config_file that is neither blank nor a # comment (an
// absolute path; the file may be missing), the program's own directory.
struct ArchiveChoice {
    std::string dir; // absolute; empty when refused
    bool beside_program = false;
    // When refused: lines for standard error, each "station: ...", the
    // last saying how to name an archive when none was named.
    std::string error;
};
ArchiveChoice choose_archive(const CommandLine& line, const char* env_archive,
                             const std::string& config_file, const std::string& program_dir);
