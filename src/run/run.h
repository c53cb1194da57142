// One run: the fixed sequence of steps over one working state.
#pragma once

#include "core/state.h"

namespace last10ca {

// Today's date, the current slot and the placeholder rows of slots 1 to 10.
void start_run(WorkingState& state);
CallerRow placeholder_row();

// Every step in order; throws RunError when one fails.
void run(WorkingState& state);

}  // namespace last10ca
