// The screen font and the title row.
#pragma once

// Loads the station's 256 glyphs as the display font.
void load_screen_font();
// Prepares the 40-character title text (before each use).
void prepare_title_text();
// Called at the end of every show_window: writes the title run into row 0
// of the display when the screen carries the title-row marker cell.
void update_title_bar();
