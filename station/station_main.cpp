// The station program: the command line and the checks that need no
// terminal, then the terminal back end and the one exit path around the
// station's run.
#include "platform/platform.h"
#include "platform/standard_descriptors.h"
#include "platform/terminal/terminal.h"
#include "station/command_line.h"
#include "station/startup.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    platform::keep_standard_descriptors();
    CommandLine line = parse_command_line(argc, argv);
    if (line.action == CommandLine::HELP || line.action == CommandLine::VERSION) {
        const std::string text = line.action == CommandLine::HELP ? STATION_USAGE : version_text();
        return std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0 ? 1 : 0;
    }
    if (line.action == CommandLine::USAGE_ERROR) {
        std::fprintf(stderr, "station: %s\n%s", line.error.c_str(), STATION_USAGE);
        return 2;
    }
    // What can be refused without the terminal is refused before it is
    // taken: the message stays readable in the shell.
    const std::string self = platform::program_path();
    const size_t cut = self.find_last_of('/');
    const std::string program_dir =
        cut == 0 ? "/" : self.substr(0, cut == std::string::npos ? 0 : cut);
    const ArchiveChoice archive = choose_archive(line, platform::env_get("STATION_ARCHIVE"),
                                                 STATION_ARCHIVE_FILE, program_dir);
    if (archive.dir.empty()) {
        std::fputs(archive.error.c_str(), stderr);
        return 1;
    }
    // The work directory too: a TMPDIR that others could subvert is said
    // here, where the shell shows it, and so is a start with no safe place.
    std::string why, notice;
    if (platform::make_work_dir(&why, &notice).empty()) {
        std::fprintf(stderr, "station: no work directory: %s\n", why.c_str());
        return 1;
    }
    if (!notice.empty()) std::fprintf(stderr, "station: %s\n", notice.c_str());
    if (!platform::terminal::install(&why)) {
        std::fprintf(stderr, "station: needs a terminal to run in: %s\n", why.c_str());
        return 1;
    }
    // The archive beside the program is the program's directory, as the
    // start-up finds it (an empty name).
    int status = station_main(archive.beside_program ? std::string() : archive.dir);
    platform::exit_program(status);
}
