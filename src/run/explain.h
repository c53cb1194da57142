// last10ca --explain: a run that only says what it finds. It reads what a
// run reads, in the same order, and computes the same bulletin and history,
// but writes no file at all (not even the scratch batch file: pcexpress is
// read directly). The report is plain text for people: short lines, no
// escape sequences, and caller texts with their control bytes shown.
#pragma once

#include <string>

#include "core/state.h"

namespace last10ca {

// Appends the report to `report` step by step, so that a failing step
// leaves what was found up to it; throws RunError as the run would.
void explain_run(WorkingState& state, std::string& report);

#if !defined(__cpp_exceptions)
// Where nothing unwinds (DOS): the report of the explaining run that a
// failure is ending, up to that failure; empty outside one.
std::string explained_so_far();
#endif

// A caller's or a log's text with the bytes that a screen would not show
// plainly (0 to 31, 127 and up) as <hex>, in double quotes.
std::string visible(std::string_view text);

}  // namespace last10ca
