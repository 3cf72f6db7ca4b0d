// The station program: the command line and the checks that need no
// terminal, then the terminal back end and the one exit path around the
// station's run.
#include "platform/platform.h"
#include "platform/terminal/terminal.h"
#include "station/command_line.h"
#include "station/startup.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    CommandLine line = parse_command_line(argc, argv);
    if (line.action == CommandLine::HELP) {
        std::fputs(STATION_USAGE, stdout);
        return 0;
    }
    if (line.action == CommandLine::USAGE_ERROR) {
        std::fprintf(stderr, "station: %s\n%s", line.error.c_str(), STATION_USAGE);
        return 2;
    }
    // What can be refused without the terminal is refused before it is
    // taken: the message stays readable in the shell.
    std::string archive;
    if (!line.archive_dir.empty()) {
        std::string why;
        archive = check_archive_dir(line.archive_dir, &why);
        if (archive.empty()) {
            std::fprintf(stderr, "station: %s\n", why.c_str());
            return 1;
        }
    }
    std::string why;
    if (!platform::terminal::install(&why)) {
        std::fprintf(stderr, "station: needs a terminal to run in: %s\n", why.c_str());
        return 1;
    }
    int status = station_main(archive);
    platform::exit_program(status);
}
