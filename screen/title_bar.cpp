// The screen font and the title row.
#include "screen/font.h"

#include "charset/charset.h"
#include "platform/platform.h"
#include "screen/screen.h"

#include <cstring>
#include <string>

namespace {

constexpr int TITLE_CELLS = 40;
constexpr uint8_t TITLE_ATTR = 0x6E;  // yellow on brown
constexpr uint8_t MARKER_ATTR = 0x6F; // the title-row marker cell: white on brown
constexpr uint8_t TSRUS_ATTR = 0xE0;  // black on yellow

// Filled by prepare_title_text before each use.
uint8_t title_text[TITLE_CELLS];
// Kept between calls for the whole run; 40 blanks in 0x6E at start.
uint8_t title_run[TITLE_CELLS * 2];
bool title_run_ready = false;

} // namespace

void load_screen_font() { platform::load_font(charset::screen_font); }

void prepare_title_text() {
    // National values are right-aligned and blank-filled.
    const std::string title = charset::national("سامانه بازیابی اسناد بایگانی");
    std::memset(title_text, ' ', sizeof title_text);
    const size_t n = title.size() < sizeof title_text ? title.size() : sizeof title_text;
    std::memcpy(title_text + TITLE_CELLS - n, title.data() + title.size() - n, n);
}

void update_title_bar() {
    uint8_t* video = platform::video();
    if (video[2] != ' ' || video[3] != MARKER_ATTR) return;
    if (!title_run_ready) {
        for (int i = 0; i < TITLE_CELLS; ++i) {
            title_run[i * 2] = ' ';
            title_run[i * 2 + 1] = TITLE_ATTR;
        }
        title_run_ready = true;
    }
    prepare_title_text();
    int from = 0;
    while (from < TITLE_CELLS && title_text[from] <= 0x20) ++from;
    for (int i = from; i < TITLE_CELLS; ++i) title_run[(i - from) * 2] = title_text[i];

    const char* tsrus = platform::env_get("TSRUS");
    if (tsrus != nullptr && tsrus[0] == 'T') {
        video[79 * 2] = 'T';
        video[79 * 2 + 1] = TSRUS_ATTR;
    }
    std::memcpy(video + 2, title_run, sizeof title_run);
}
