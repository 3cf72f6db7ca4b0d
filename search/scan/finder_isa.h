// The instances of the finder's loops, one per vector width, as the
// dispatch in finder.cpp sees them: the contract of find_in in finder.h.
#pragma once

#include "search/scan/finder.h"

#if defined(__x86_64__)
int find_in_sse(const Finder& f, uint16_t counted, const uint8_t* b, int32_t len, int32_t& from,
                Found* out, int cap, int64_t* counts, int64_t* flagged);
int find_in_avx2(const Finder& f, uint16_t counted, const uint8_t* b, int32_t len, int32_t& from,
                 Found* out, int cap, int64_t* counts, int64_t* flagged);
#endif
