// Messages of the station as a reader reads them, for standard error: a
// national sentence in stored order, with a path, a reason or a name
// beside it, written out as UTF-8 in reading order.
#pragma once

#include <string>
#include <string_view>

namespace charset {

// The station's messages join a national sentence and text from outside
// (a path, the system's reason, a file name) with one space, the outside
// text at either end of the stored bytes: at the left it is read after the
// sentence, at the right before it. Such an end stands whole in its own
// left-to-right order, between the isolates LRI and PDI (U+2066, U+2069),
// so that a terminal that orders the line itself keeps a leading '/' or a
// trailing number where it belongs; the sentence between them is read back
// through the bidirectional algorithm (national_to_utf8). Bytes of outside
// text that are UTF-8 (a file name) stay as they are. A message without
// national letters, or one that is UTF-8 throughout, is outside text
// whole and comes back unchanged.
std::string message_reading_order(std::string_view stored);

} // namespace charset
