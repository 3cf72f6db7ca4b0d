// The full-screen display of one document on its form's own layout, with
// the search terms highlighted and a word to pick as the next criterion.
#pragma once

#include "docview/shared_words.h"

#include <cstdint>

// Shows document doc_no of the form whose packed code is form_code[0..1],
// the words.terms highlighted; a word picked (F8) becomes words.pending.
// Returns when the operator leaves with Esc or Ctrl-End.
void show_document(const uint8_t* form_code, int32_t doc_no, const DocumentWords& words);
