// Where the station runs: drive refusal, free space, its own directory.
#include "charset/charset.h"
#include "common/boxes.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "station/startup.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {
// Saved by locate_program, restored by exit_restore; whole run (an exit
// handler takes no arguments: it finds it by name).
std::string saved_directory;

void clear_screen() {
    uint8_t blank[SCREEN_BYTES];
    for (int i = 0; i < SCREEN_BYTES; i += 2) {
        blank[i] = ' ';
        blank[i + 1] = 0x07;
    }
    std::memcpy(virtual_screen, blank, SCREEN_BYTES);
    copy_to_video(0, 0, blank, SCREEN_ROWS * SCREEN_COLS);
}

// The directory part of a path written with '/' or '\', without the last
// separator.
std::string directory_of(const std::string& path) {
    size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos) return ".";
    if (cut == 0) return "/";
    return path.substr(0, cut);
}

bool on_floppy_drive(const std::string& path) {
    if (path.size() < 2 || path[1] != ':') return false;
    char drive = char(std::toupper(static_cast<unsigned char>(path[0])));
    return drive == 'A' || drive == 'B';
}
} // namespace

const std::string& startup_directory() { return saved_directory; }

void locate_program(const std::string& program_path) {
    clear_screen();
    // POSIX names are not case-blind, so the path keeps its case; a drive
    // letter can only appear in a path written the DOS way.
    std::string dir = directory_of(program_path);
    if (on_floppy_drive(program_path)) {
        static const std::string msg =
            charset::national("برنامه را نمی‌توان از درایو A: یا B: اجرا کرد");
        fatal_error(msg.c_str());
    }
    show_busy();
    if (platform::disk_free(platform::resolve_path(dir)) < MIN_FREE_DISK) {
        hide_busy();
        static const std::string msg =
            charset::national("فضای آزاد دیسک برای اجرای برنامه کافی نیست");
        fatal_error(msg.c_str());
    }
    saved_directory = platform::current_dir();
    platform::change_dir(dir);
    std::string zov = platform::current_dir();
    while (zov.size() > 1 && zov.back() == '/') zov.pop_back();
    if (zov == "/") zov.clear(); // the root reads as nothing before the separator
    platform::env_set("ZOV", zov);
}
