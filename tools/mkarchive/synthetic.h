// Generated documents for benchmarks: the forms of an archive filled with
// words of a fixed vocabulary (Zipf-distributed, as words of real text are),
// value lengths spread over each field's length, from a fixed seed, so the
// same size always gives the same archive.
#pragma once

#include "tools/mkarchive/archive_files.h"

#include <cstdint>

namespace archive {

// Documents numbered from 1 until their packed records reach about bytes
// in all (at most 999999 documents: records grow when the size asks for
// more than that many of the usual size, up to every value of their form at
// its full length).
DocumentSource synthetic_documents(const Archive& forms, int64_t bytes, uint64_t seed = 0x5EED2026);

// About the most bytes that synthetic documents of these forms reach: 999999
// documents, every value at its full length.
int64_t synthetic_reach(const Archive& forms);

} // namespace archive
