// The query form: the station's home screen and its main loop.
#pragma once

#include "screen/screen.h"
#include "screens/run_state.h"

#include <cstdint>

// Runs the form until the operator leaves it with Esc and a yes. Pre: the
// run's rows allocated and its windows open (setup_retrieval).
void run_query_form(RunState& run);
// The action procedure at index 1 of the query window's action table; the
// window's caller is the form (QueryFormState).
int16_t pick_hook(Window* window, uint8_t* value, uint8_t mode);
