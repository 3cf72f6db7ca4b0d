// The code-table picker is not part of this station yet: choosing a code
// ends as if the operator had pressed Esc, and nothing is written.
#include "store/picker.h"

#include <cstring>

const PickResult& pick_code(int, int, int, int, Window*) {
    static PickResult result;
    std::memset(result.code, ' ', sizeof result.code);
    std::memset(result.text, ' ', sizeof result.text);
    result.end_key = 27;
    return result;
}
