// One run: the fixed sequence of steps over one working state. The same
// sequence serves the run that only tells what it finds (last10ca
// --explain): its steps that write are swapped for ones that only read and
// check, and what each step found is kept for the report.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "callerlog/callerlog.h"
#include "core/state.h"
#include "history/history.h"
#include "run/home_directory.h"
#include "transfers/credit_walk.h"
#include "transfers/transfers.h"

namespace last10ca {

enum class RunKind {
  writing,     // writes the bulletin and the history file
  explaining,  // writes no file, and keeps what each step found
};

// The steps in their order.
enum class RunStep {
  home_directory,
  history,
  caller_log,
  daily_totals,
  transfer_logs,
  writes,
  done
};

// What the steps of an explaining run found, up to the step going on.
struct StepFindings {
  RunStep step = RunStep::home_directory;  // the step going on, or done
  DirectHomeRead home;
  HistoryLoad history;
  std::array<std::string, kHighestNode + 1> loaded_resume_lines;  // before the logs change them
  CallerLogRead caller_log;
  DailyTotalsRead daily_totals;
  TransferWalk walk;  // the plain walk, which tells why a row got its credit
  std::optional<std::size_t> bulletin_bytes;
  std::optional<std::size_t> history_bytes;
};

// Today's date, the current slot and the placeholder rows of slots 1 to 10.
void start_run(WorkingState& state);
CallerRow placeholder_row();

// Every step in order; throws RunError when one fails, and `found` then
// holds what came before.
void run_steps(WorkingState& state, RunKind kind, StepFindings& found);
void run(WorkingState& state);

}  // namespace last10ca
