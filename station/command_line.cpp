// The station's command line, the choice of its archive and the checks of
// an archive directory.
#include "station/command_line.h"

#include "platform/platform.h"

#include "station_version.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* const STATION_USAGE =
    "usage: station [ARCHIVE-DIR]\n"
    "       station --help | --version\n"
    "\n"
    "The retrieval station of a document archive. The archive's files (VELOR.OVR,\n"
    "RBA.dat, the catalogue files, the layout files, kybt.dat) are read from\n"
    "ARCHIVE-DIR; without it, from the directory that STATION_ARCHIVE names, else\n"
    "from the one named by the first line of /etc/station/archive, else from the\n"
    "program's own directory. The window files always come from the program's\n"
    "directory. Nothing is written beside the program or the archive: the\n"
    "station's work files live in a private directory under TMPDIR (or /tmp),\n"
    "removed when it ends.\n"
    "\n"
    "Exit status: 0 after Esc and yes; 1 when the archive or the terminal is\n"
    "refused before the start; 2 on a bad command line. See station(1).\n";

const char* const STATION_ARCHIVE_FILE = "/etc/station/archive";

CommandLine parse_command_line(int argc, char** argv) {
    CommandLine c;
    bool options = true; // until "--"
    auto refuse = [&c](const std::string& why) {
        c.action = CommandLine::USAGE_ERROR;
        c.error = why;
        return c;
    };
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (options && std::strcmp(a, "--") == 0) {
            options = false;
        } else if (options && (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0)) {
            c.action = CommandLine::HELP;
            return c;
        } else if (options && std::strcmp(a, "--version") == 0) {
            c.action = CommandLine::VERSION;
            return c;
        } else if (options && a[0] == '-') {
            return refuse(std::string("unknown option ") + a);
        } else if (a[0] == 0) {
            return refuse("the archive directory is an empty name");
        } else if (!c.archive_dir.empty()) {
            return refuse("more than one archive directory");
        } else {
            c.archive_dir = a;
        }
    }
    return c;
}

std::string version_text() {
    return std::string("station (retrieval station) ") + STATION_VERSION + "\n";
}

std::string check_archive_dir(const std::string& dir, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = dir + ": " + why;
        return std::string();
    };
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0) return fail(std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) return fail("not a directory");
    char real[PATH_MAX];
    if (::realpath(dir.c_str(), real) == nullptr) return fail(std::strerror(errno));
    const std::string absolute = real;
    const std::string data = platform::resolve_path(absolute + "/VELOR.OVR");
    if (::stat(data.c_str(), &st) != 0)
        return fail(errno == ENOENT ? "no VELOR.OVR there: not an archive directory"
                                    : "VELOR.OVR: " + std::string(std::strerror(errno)));
    if (!S_ISREG(st.st_mode)) return fail("VELOR.OVR is not a file");
    int fd = platform::file_open(data, platform::OPEN_READ);
    if (fd < 0) return fail("VELOR.OVR: " + std::string(std::strerror(errno)));
    platform::file_close(fd);
    return absolute;
}

namespace {

// What the configuration file says: found is false when there is no such
// file; otherwise dir holds the named directory, or error why none.
struct ConfigLine {
    bool found = false;
    std::string dir, error;
};

ConfigLine read_config_line(const std::string& path) {
    ConfigLine c;
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) {
        c.found = errno != ENOENT && errno != ENOTDIR;
        c.error = path + ": " + std::strerror(errno);
        return c;
    }
    c.found = true;
    // A directory's name is short: a line that fills the buffer is no name.
    char buf[PATH_MAX + 2];
    while (c.dir.empty() && c.error.empty() && std::fgets(buf, sizeof buf, f) != nullptr) {
        std::string line = buf;
        if (line.back() != '\n' && !std::feof(f)) {
            c.error = path + ": a line longer than a path";
            break;
        }
        const size_t first = line.find_first_not_of(" \t\r\n");
        if (first == std::string::npos || line[first] == '#') continue;
        line = line.substr(first, line.find_last_not_of(" \t\r\n") + 1 - first);
        if (line[0] == '/')
            c.dir = line;
        else
            c.error = path + ": \"" + line + "\" is not an absolute path";
    }
    if (c.dir.empty() && c.error.empty())
        c.error = path + (std::ferror(f) ? ": " + std::string(std::strerror(errno))
                                         : ": names no archive directory");
    std::fclose(f);
    return c;
}

} // namespace

ArchiveChoice choose_archive(const CommandLine& line, const char* env_archive,
                             const std::string& config_file, const std::string& program_dir) {
    ArchiveChoice choice;
    const std::string how =
        "station: name the archive as an argument (station ARCHIVE-DIR), in STATION_ARCHIVE, "
        "or as the one line of " +
        config_file + "\n";
    auto checked = [&](const std::string& dir, const std::string& from) {
        std::string why;
        choice.dir = check_archive_dir(dir, &why);
        if (choice.dir.empty()) choice.error = "station: " + why + from + "\n";
        return choice;
    };
    if (!line.archive_dir.empty()) return checked(line.archive_dir, "");
    if (env_archive != nullptr && env_archive[0] != 0)
        return checked(env_archive, " (named by STATION_ARCHIVE)");
    const ConfigLine config = read_config_line(config_file);
    if (config.found) {
        if (!config.error.empty()) {
            choice.error = "station: " + config.error + "\n" + how;
            return choice;
        }
        return checked(config.dir, " (named by " + config_file + ")");
    }
    std::string why;
    choice.dir = check_archive_dir(program_dir, &why);
    choice.beside_program = !choice.dir.empty();
    if (choice.dir.empty())
        choice.error =
            "station: no archive named, and none beside the program: " + why + "\n" + how;
    return choice;
}
