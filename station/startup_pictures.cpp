// Start-up pictures: the viewer and the two pictures carried in the program
// file are written out into the run's private work directory (never beside
// the program, which may be read-only and shared), shown one after the
// other and deleted again; exit_restore, and the removal of the work
// directory, take whatever is left at any exit.
#include "charset/charset.h"
#include "common/boxes.h"
#include "common/named_buffers.h"
#include "platform/platform.h"
#include "screen/font.h"
#include "screen/screen.h"
#include "station/embedded_files.h"
#include "station/startup.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {
// Full paths of the files written out at start-up, kept from the trailer
// for exit_restore; set by show_startup_pictures, whole run (an exit
// handler takes no arguments: it finds them by name).
std::vector<std::string> extracted_paths;

void clear_screen() {
    uint8_t blank[SCREEN_BYTES];
    for (int i = 0; i < SCREEN_BYTES; i += 2) {
        blank[i] = ' ';
        blank[i + 1] = 0x07;
    }
    std::memcpy(virtual_screen, blank, SCREEN_BYTES);
    copy_to_video(0, 0, blank, SCREEN_ROWS * SCREEN_COLS);
}

std::string file_name_of(const std::string& path) {
    size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool read_exact(int fd, uint8_t* to, size_t n) { return platform::file_read(fd, to, n) == long(n); }
bool write_exact(int fd, const uint8_t* from, size_t n) {
    return platform::file_write(fd, from, n) == long(n);
}

[[noreturn]] void unreadable_program() {
    hide_busy();
    static const std::string msg = charset::national("فایل برنامه را نمی‌توان خواند");
    fatal_error(msg.c_str());
}

// The name begins the sentence, so it stands at the right, where a
// Persian reader starts.
[[noreturn]] void cannot_create(const std::string& name) {
    static const std::string sentence = charset::national("را نمی‌توان ساخت");
    fatal_error((sentence + " " + name).c_str());
}

// The directory of the embedded files, or nothing when the program file
// carries none (a plain build).
std::optional<std::vector<EmbeddedFile>> read_directory(int fd) {
    int64_t length = platform::file_length(fd);
    if (length < TRAILER_BYTES) return std::nullopt;
    uint8_t directory[EMBED_DIRECTORY_BYTES];
    if (platform::file_seek(fd, length - TRAILER_BYTES, SEEK_SET) < 0) unreadable_program();
    if (!read_exact(fd, directory, sizeof directory)) unreadable_program();
    descramble_chained(directory, sizeof directory);
    return parse_embedded_directory(directory, length);
}

// The place of an extracted file: the work directory.
std::string extracted(const std::string& name) { return platform::work_dir() + "/" + name; }

// Writes one embedded file under its name in the work directory, made anew
// (never through a name that is there already). DOS made it hidden; here
// it is private to its owner, as the directory is (the viewer executable).
void extract(int program, const EmbeddedFile& f, uint8_t* buff) {
    const bool viewer = f.name == VIEWER_NAME;
    std::string path = extracted(f.name);
    int out = platform::file_create_new(path, viewer ? 0700 : 0600);
    if (out < 0) cannot_create(f.name);
    extracted_paths.push_back(path);
    if (platform::file_seek(program, f.offset, SEEK_SET) < 0) unreadable_program();
    uint32_t left = f.stored_size;
    const bool plain = f.name == PLAIN_PICTURE;
    do {
        uint32_t n = std::min(left, EMBED_MAX_SCRAMBLED);
        if (!read_exact(program, buff, n)) unreadable_program();
        if (!plain) descramble_chained(buff, n);
        if (!write_exact(out, buff, n)) cannot_create(f.name);
        left -= n;
    } while (plain && left > 0);
    if (platform::file_close(out) != 0) cannot_create(f.name);
}
} // namespace

void show_startup_pictures(const std::string& program_path) {
    if (platform::work_dir().empty()) open_work_directory();
    uint8_t* buff = static_cast<uint8_t*>(alloc_named(EMBED_MAX_SCRAMBLED, 1, "Buff"));
    std::string self = platform::current_dir() + "/" + file_name_of(program_path);
    int program = platform::file_open(self, platform::OPEN_READ);
    if (program < 0) {
        hide_busy();
        static const std::string msg = charset::national("فایل برنامه را نمی‌توان باز کرد");
        fatal_error(msg.c_str());
    }
    std::optional<std::vector<EmbeddedFile>> files = read_directory(program);
    // The exit handler once a run, however often the pictures are shown.
    static bool registered = false;
    if (!registered) platform::at_exit(exit_restore);
    registered = true;
    extracted_paths.clear();
    if (files)
        for (const EmbeddedFile& f : *files) extract(program, f, buff);
    platform::file_close(program);
    free_named(buff);

    if (files) {
        // A termination signal is passed on to the viewer, which gives the
        // terminal back and ends; the station ends as soon as it is back,
        // and exit_restore removes the files.
        // The viewer runs in the work directory, from the file written
        // there, and is given the pictures by their names there.
        const std::string viewer = extracted(VIEWER_NAME);
        platform::run_child(viewer, {"PG1.PCX"});
        platform::check_termination();
        platform::file_delete(extracted("PG1.PCX"));
        platform::run_child(viewer, {"PG2.PCX"});
        platform::check_termination();
        platform::file_delete(viewer);
        platform::file_delete(extracted("PG2.PCX"));
    }

    clear_screen();
    hide_busy();
    load_screen_font();
    platform::set_palette_register(6, 3);
    platform::set_palette_register(9, 35);
    platform::set_background_intensity(true);
    platform::set_border_colour(7);
}

void exit_restore() {
    for (const std::string& path : extracted_paths) platform::file_delete(path);
    if (!startup_directory().empty()) platform::change_dir(startup_directory());
    uint8_t blank[SCREEN_BYTES];
    for (int i = 0; i < SCREEN_BYTES; i += 2) {
        blank[i] = ' ';
        blank[i + 1] = 0x07;
    }
    std::memcpy(platform::video(), blank, SCREEN_BYTES);
}
