// Messages of the station as a reader reads them: the outside text at the
// ends of a national sentence kept whole, the sentence reordered.
#include "charset/reading_order.h"

#include "charset/charset.h"

#include <algorithm>

namespace charset {
namespace {

constexpr std::string_view LRI = "\u2066";
constexpr std::string_view PDI = "\u2069";

bool valid_utf8(std::string_view text) {
    const std::u32string decoded = decode_utf8(text);
    return std::find(decoded.begin(), decoded.end(), REPLACEMENT) == decoded.end();
}

// Outside text: its own bytes when they are UTF-8, else the station's
// codes each as the character it shows (national digits, signs).
std::string outside(std::string_view part) {
    return std::string(LRI) + (valid_utf8(part) ? std::string(part) : codes_to_utf8(part)) +
           std::string(PDI);
}

std::string_view trimmed(std::string_view s) {
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

} // namespace

std::string message_reading_order(std::string_view stored) {
    const auto letter = [](char c) { return is_national_letter(static_cast<uint8_t>(c)); };
    const auto first = std::find_if(stored.begin(), stored.end(), letter);
    if (first == stored.end() || valid_utf8(stored)) return std::string(stored);
    const size_t first_letter = static_cast<size_t>(first - stored.begin());
    const size_t last_letter =
        stored.size() - 1 -
        static_cast<size_t>(std::find_if(stored.rbegin(), stored.rend(), letter) - stored.rbegin());
    // The ends: what lies beyond the last blank before the first letter,
    // and beyond the first blank after the last one. The sentence's own
    // signs stand next to its letters and stay with it.
    const size_t left_end = stored.substr(0, first_letter).rfind(' ');
    const size_t right_start = stored.find(' ', last_letter);
    const std::string_view left = left_end == std::string_view::npos
                                      ? std::string_view()
                                      : trimmed(stored.substr(0, left_end));
    const std::string_view right = right_start == std::string_view::npos
                                       ? std::string_view()
                                       : trimmed(stored.substr(right_start));
    const size_t from = left_end == std::string_view::npos ? 0 : left_end + 1;
    const size_t to = right_start == std::string_view::npos ? stored.size() : right_start;
    std::string out;
    if (!right.empty()) out += outside(right) + " ";
    out += national_to_utf8(trimmed(stored.substr(from, to - from)));
    if (!left.empty()) out += " " + outside(left);
    return out;
}

} // namespace charset
