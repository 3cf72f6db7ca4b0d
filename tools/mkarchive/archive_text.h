// Text of the archive sources and the station bytes it stands for.
//
// National text is written in the sources in reading order (UTF-8) and
// stored in visual order with its contextual forms. Values, labels, titles
// and code-table texts are right-to-left paragraphs (charset::national;
// digits become national digits); the lines of a page drawing are
// left-to-right paragraphs, so a line shows in a bidi-aware viewer as it
// shows on the station (ASCII digits stay ASCII there, Persian digits are
// national digits).
//
// Decoding goes back to reading order and is trusted only when encoding the
// result gives the same bytes again; otherwise the caller writes the bytes
// as they stand (a "v" string).
#pragma once

#include <string>
#include <string_view>

namespace archive_text {

enum class Base { right_to_left, left_to_right };

// False, with the reason, for text the station's set cannot hold.
bool encode(std::string_view utf8, Base base, std::string& out, std::string& why);
// False when no reading-order text gives these bytes back.
bool decode(std::string_view stored, Base base, std::string& out);

// Bytes as they stand: each code as its own character, \xHH for codes that
// do not come back from their character, \\ and \" escaped (the inside of a
// quoted string).
std::string bytes_as_codes(std::string_view stored);
// The inverse of bytes_as_codes on the unescaped characters of a v string;
// false for a character of no code.
bool codes_from_text(std::u32string_view chars, std::string& out, std::string& why);
// One character to its code (the exact code of its glyph), -1 when none.
int code_of_char(char32_t ch);

// Latin text: ASCII 0x20-0x7E as they stand, everything else \xHH.
std::string latin_escaped(std::string_view bytes);

} // namespace archive_text
