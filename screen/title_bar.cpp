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

// The 40-character title text: national values are right-aligned and
// blank-filled.
void title_cells(uint8_t* title_text) {
    const std::string title = charset::national("سامانه بازیابی اسناد بایگانی");
    std::memset(title_text, ' ', TITLE_CELLS);
    const size_t n = title.size() < TITLE_CELLS ? title.size() : TITLE_CELLS;
    std::memcpy(title_text + TITLE_CELLS - n, title.data() + title.size() - n, n);
}

} // namespace

void load_screen_font() { platform::load_font(charset::screen_font); }

void update_title_bar() {
    uint8_t* video = platform::video();
    if (video[2] != ' ' || video[3] != MARKER_ATTR) return;
    // The title from its first character at the run's left end, blanks in
    // 0x6E after it.
    uint8_t title_run[TITLE_CELLS * 2];
    for (int i = 0; i < TITLE_CELLS; ++i) {
        title_run[i * 2] = ' ';
        title_run[i * 2 + 1] = TITLE_ATTR;
    }
    uint8_t title_text[TITLE_CELLS];
    title_cells(title_text);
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
