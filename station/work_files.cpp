// The station's work files and the exit clean-up.
#include "common/named_buffers.h"
#include "platform/platform.h"
#include "station/startup.h"

#include <string>

namespace {
// A directory variable's value; ZOV is empty for the root directory.
std::string directory(const char* variable) {
    const char* dir = platform::env_get(variable);
    if (dir == nullptr) return ".";
    return *dir ? dir : "/";
}
} // namespace

int exit_cleanup() {
    platform::file_delete(directory("TEMP") + "/$$$Ansrs");
    // Files this program never makes are removed too when found: other
    // programs of the archive leave them beside the program. A read-only
    // install has none, and is not to be written.
    const std::string program = directory("ZOV");
    if (!platform::dir_writable(program)) return -1;
    for (const char* name : {"genupd", "$$$rep.dat", "$$ndxrep.dat"})
        platform::file_delete(program + "/" + name);
    return platform::file_delete(program + "/Swap") ? 0 : -1;
}
