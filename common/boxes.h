// Message boxes, the busy notice and the progress bar.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

void error_box(const char* message);
void warning_box(const char* message);
// 1 is the affirmative answer; Esc gives the default.
int confirm_box(const char* question, int default_choice);
// error_box, then the program ends through the one exit path (status 1).
[[noreturn]] void fatal_error(const char* message);
// Every box puts the busy notice aside while it is up (the fatal box for
// good).
void show_busy();
void hide_busy();
bool busy_shown();
void progress_open(int32_t total, const char* caption);
// 27 when the operator asked to cancel, else 0.
int progress_step(int32_t done);
void progress_close();
void sync_screen();
void sync_lower_rows();

// Box sizing of the three boxes: width 25 with the text pushed right by the
// lead for short messages, else two wider than the text with lead 1.
// Messages longer than fits the screen row are cut before sizing
// (fit_message).
struct BoxSize {
    int width;
    int lead;
};
BoxSize box_size(int message_length);

// The message cut to width bytes when it is longer. A path in it (a word
// holding '/') first loses its leading directories, marked "...", down to
// its file name; then the end of the sentence in reading order goes: the
// left of a national sentence (one in the station's national codes, stored
// in screen order), the right of a Latin one (also one that reads as UTF-8:
// a path the system named). Latin text at the left of a national sentence
// is read last but from its own left: it loses its own end (its right),
// never its beginning; when too little of it would be left, it goes whole.
std::string fit_message(std::string_view message, size_t width);
