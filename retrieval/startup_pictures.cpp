// Start-up pictures. The station carries no embedded viewer or pictures
// yet, so showing them comes down to its lasting effects: the exit handler
// is registered and the screen, font and palette are set up afresh.
#include "common/boxes.h"
#include "platform/platform.h"
#include "retrieval/startup.h"
#include "screen/font.h"
#include "screen/screen.h"

#include <cstring>

namespace {
void clear_screen() {
    uint8_t blank[SCREEN_BYTES];
    for (int i = 0; i < SCREEN_BYTES; i += 2) {
        blank[i] = ' ';
        blank[i + 1] = 0x07;
    }
    std::memcpy(virtual_screen, blank, SCREEN_BYTES);
    copy_to_video(0, 0, blank, SCREEN_ROWS * SCREEN_COLS);
}
} // namespace

void show_startup_pictures(const std::string&) {
    platform::at_exit(exit_restore);
    clear_screen();
    hide_busy();
    load_screen_font();
    platform::set_palette_register(6, 3);
    platform::set_palette_register(9, 35);
    platform::set_background_intensity(true);
    platform::set_border_colour(7);
}

void exit_restore() {
    if (!startup_directory().empty()) platform::change_dir(startup_directory());
    uint8_t blank[SCREEN_BYTES];
    for (int i = 0; i < SCREEN_BYTES; i += 2) {
        blank[i] = ' ';
        blank[i + 1] = 0x07;
    }
    std::memcpy(platform::video(), blank, SCREEN_BYTES);
}
