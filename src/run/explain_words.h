// What the two parts of the explaining run's report share: the report being
// written with what it tells, and the ways it shows counts and log lines.
// explain.cpp tells the files, explain_rows.cpp the rows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/state.h"
#include "run/run.h"

namespace last10ca::explaining {

struct Explanation {
  std::string& report;
  const WorkingState& state;
  const StepFindings& found;
};

// One line of the report.
void say(Explanation& explanation, const std::string& line);
std::string bytes_text(std::uint64_t count);
// A log line as visible() shows it, cut after its first 160 bytes (with its
// length then).
std::string shown_line(std::string_view line);

// Each row, as the bulletin lists them: the call, and the log line credited
// or why none was.
void tell_rows(Explanation& explanation);

}  // namespace last10ca::explaining
