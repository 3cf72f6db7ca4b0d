// The query form: the station's home screen and its main loop.
#pragma once

#include "retrieval/run_tables.h"
#include "screen/screen.h"

#include <cstdint>

// Runs the form until the operator leaves it with Esc and a yes.
void run_query_form();
// Esc / PgUp / PgDn of a list screen (query form and statistics list).
void page_keys(QueryFormState& state, uint16_t key);
// The query of the row under the cursor: its first row (out) and its row
// count.
int query_rows(int& first_row);
// The action procedure at index 1 of the query window's action table.
int16_t pick_hook(Window* window, uint8_t* value, uint8_t mode);
