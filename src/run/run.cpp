#include "run/run.h"

#include <memory>

#include "bulletin/bulletin.h"
#include "callerlog/callerlog.h"
#include "history/history.h"
#include "platform/platform.h"
#include "run/home_directory.h"
#include "transfers/transfers.h"

namespace last10ca {

CallerRow placeholder_row() {
  CallerRow row;
  row.node = "0";
  row.time_on = "23:59";
  row.time_off = "00:00";
  row.handle = " -=> ZoPpA <=- ";
  row.location = "-=>WesternGermany<=-";
  row.baud = "57600";
  row.actions = "........";
  row.cps = "----";
  row.minutes = "999";
  row.upload_mb = "----";
  row.download_mb = "----";
  return row;
}

// Slots count from 1, so the element at index 0 is left alone. Rows that the caller log does not
// fill keep the placeholder.
void start_run(WorkingState& state) {
  state.todays_date = platform::todays_date();
  state.current_slot = 1;
  for (int slot = 1; slot <= kBulletinRows; ++slot) state.callers[slot] = placeholder_row();
}

namespace {

// Keeps the explaining run from creating the input files that a writing run would create empty.
platform::MissingFile missing_files_in(RunKind kind) {
  return kind == RunKind::writing ? platform::MissingFile::create_empty
                                  : platform::MissingFile::leave_missing;
}

// The home directory, with the turn in the current directory that runs
// started together take for the one batch file name; where files are
// replaced in steps, the turn is kept to the run's end.
std::string look_up_home_directory_in_turn(Names& names, platform::CurrentDirectoryTurn& turn) {
  std::string home = look_up_home_directory(names);
  platform::end_turn_after_batch_file(turn);
  return home;
}

}  // namespace

void run_steps(WorkingState& state, RunKind kind, StepFindings& found) {
  const bool writing = kind == RunKind::writing;
  platform::CurrentDirectoryTurn turn =
      writing ? platform::take_turn_in_current_directory() : platform::CurrentDirectoryTurn{};
  state.home_directory = writing ? look_up_home_directory_in_turn(state.names, turn)
                                 : read_home_directory_directly(state.names, found.home);
  start_run(state);
  found.step = RunStep::history;
  if (writing) finish_interrupted_save(state);
  found.history = load_history(state);
  if (!writing) found.loaded_resume_lines = state.resume_lines;
  found.step = RunStep::caller_log;
  found.caller_log = scan_caller_log(state, missing_files_in(kind));
  found.step = RunStep::daily_totals;
  found.daily_totals = read_daily_totals(state, missing_files_in(kind));
  found.step = RunStep::transfer_logs;
  // The plain walk credits what the scan credits, and keeps why.
  if (writing) {
    scan_transfer_logs(state);
  } else {
    walk_transfer_logs(state, found.walk);
  }
  found.step = RunStep::writes;
  if (writing) {
    write_bulletin(state);
    save_history(state);
  } else {
    found.bulletin_bytes = check_bulletin_write(state);
    found.history_bytes = check_history_save(state);
  }
  found.step = RunStep::done;
}

void run(WorkingState& state) {
  // On the heap: the DOS build's stack is small.
  const auto found = std::make_unique<StepFindings>();
  run_steps(state, RunKind::writing, *found);
}

}  // namespace last10ca
