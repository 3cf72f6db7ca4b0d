// Typing into national text, the one set of rules every editor follows: the
// form a typed letter takes and what it makes of the letters before it,
// brackets as a right-to-left reader sees them, the half-space, and the run
// of a number or of the other script that grows at one insertion point.
// Also where an editing call left off, so that the next call on the same
// value goes on from there.
#pragma once

#include <cstdint>

// Where one editing call left off. Given to the next call on the same
// value, the editing goes on as if no key had come between: the same
// cursor, view, insert mode, script and open run.
// Invariant (as an editor leaves it): 0 <= cursor, 0 <= run, and cursor +
// run stays inside the value.
struct EditPlace {
    bool kept = false;   // false: the editor starts afresh (and reports here)
    int cursor = 0;      // in reading order
    int first_shown = 0; // line editors: the display start; text editor: the top line
    bool insert = false;
    bool other_script = false; // F9: Latin typing in national text, national in Latin
    int run = 0;
    bool cut = false; // the half-space ended the word before the cursor
    // The last character typed filled the value's last place: the cursor
    // stands past it. A character typed now ends the editing unstored;
    // Backspace takes the last one back.
    bool past_end = false;
    uint16_t key = 0; // the key the call ended on, as it read it
};

namespace typing {

// Digits, '.' and '/': a number, which reads left to right inside national
// text.
bool is_number_key(uint16_t key);

// Whether the key goes to the run at the fixed insertion point (the newest
// character at the cursor, the earlier ones after it): everything typed in
// the other script, and a number typed into national text.
bool grows_run(uint16_t key, bool other_script, bool national_text);

// The run closes with the cursor just past it, where the next character of
// the text goes; the cursor never passes limit.
void close_run(int& cursor, int& run, int limit);

// The byte a key stores when typed into national text: the character the
// keyboard table gives it; a letter in the form it takes at a word's end
// (the next letter typed joins it); a bracket, or another sign a
// right-to-left reader sees mirrored, as that reader sees it. The text then
// holds what the archive holds for the same words. before and before_that
// are the two characters before it in reading order (null where the text
// begins); they are reshaped to join it, unless cut: the half-space ended
// the word before, the typed letter starts a new one and nothing before it
// changes. The hard line break is stored as itself.
uint8_t national_byte(uint16_t key, uint8_t* before, uint8_t* before_that, bool cut);

// A character typed just before after (in the word's reading order, so
// the one that now follows it): they join when both can, each keeping the
// side away from the other. Typed at a word's end (before a blank) the
// typed letter keeps its end form; typed inside a word it joins the rest.
// after may be null (nothing follows).
void rejoin_typed(uint8_t& typed, uint8_t* after);
// gone stood between before and after (either may be null) and was
// deleted: the two now side by side join when both can and the half-space
// had not cut before off from the letter that followed it; each keeps the
// side away from the other.
void rejoin_deleted(uint8_t* before, uint8_t gone, uint8_t* after);

// The half-space after a letter: the letter takes its form that joins
// nothing after it (the one it already has at a word's end). False when
// there is no letter to cut (a digit, Latin, a letter that never joins on,
// one whose single code serves every position): the key then does nothing.
bool cut_word(uint8_t& letter);

} // namespace typing
