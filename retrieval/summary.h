// The summary of the answers of one form: one line per document.
#pragma once

#include <cstdint>

// Browses the documents of the query's answer set that belong to the form
// of form_key (4 bytes: packed form code, field, subfield); returns when
// the operator leaves. Until the summary is built a stand-in that does
// nothing is linked in (a weak definition beside the statistics).
void summary_browse(int query, const uint8_t* form_key);
