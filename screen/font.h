// The screen font and the title row.
#pragma once

// Loads the station's 256 glyphs as the display font.
void load_screen_font();
// Called at the end of every show_window: writes the title run into row 0
// of the display when the screen carries the title-row marker cell.
void update_title_bar();
