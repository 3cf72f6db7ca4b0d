// Reading the decimal arguments of a markup tag.
//
// An argument is read with the standard decimal conversion (blanks skipped,
// optional sign, digits; no digits gives 0); then the reader skips to the
// next ',' or '>' and past it, and reads further arguments only when it
// skipped a comma. It never steps past the terminating NUL.
#pragma once

#include <cstdlib>

struct TagArgs {
    const char* p;      // next character to read
    bool more = true;   // the last skip stopped at a comma

    // Values are clamped so that the layout's arithmetic never overflows.
    long next() {
        if (!more) return 0;
        char* end = nullptr;
        long v = std::strtol(p, &end, 10);
        if (v > 100000) v = 100000;
        if (v < -100000) v = -100000;
        skip();
        return v;
    }
    // The next argument is empty: two separators in a row.
    bool empty() const { return more && (*p == ',' || *p == '>'); }
    // Skips to the next ',' or '>' and past it.
    void skip() {
        while (*p != 0 && *p != ',' && *p != '>') ++p;
        more = *p == ',';
        if (*p != 0) ++p;
    }
    // Passes over whatever arguments are left, to just after the '>'.
    void finish() {
        while (more) skip();
    }
    // Reads into target unless the argument is missing or empty.
    void optional(int& target) {
        if (!more) return;
        if (empty()) {
            skip();
            return;
        }
        target = static_cast<int>(next());
    }
};
