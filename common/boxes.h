// Message boxes, the busy notice and the progress bar.
#pragma once

#include <cstdint>

void error_box(const char* message);
void warning_box(const char* message);
// 1 is the affirmative answer; Esc gives the default.
int confirm_box(const char* question, int default_choice);
// error_box, then the program ends through the one exit path (status 1).
[[noreturn]] void fatal_error(const char* message);
void show_busy();
void hide_busy();
void progress_open(int32_t total, const char* caption);
// 27 when the operator asked to cancel, else 0.
int progress_step(int32_t done);
void progress_close();
void sync_screen();
void sync_lower_rows();

// Box sizing of the three boxes: width 25 with the text pushed right by the
// lead for short messages, else two wider than the text with lead 1.
// Messages longer than fits the screen row are cut before sizing.
struct BoxSize {
    int width;
    int lead;
};
BoxSize box_size(int message_length);
