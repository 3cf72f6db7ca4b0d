// Window markup written as UTF-8: runs of national text (in reading order)
// become station bytes, everything else stays as it is.
#pragma once

#include <string>
#include <string_view>

// A national run starts and ends with a character outside ASCII and takes
// in the blanks between such characters; it is stored as charset::national
// stores a national value. ASCII text, tags and digits outside a run stay.
std::string station_markup(std::string_view utf8);
