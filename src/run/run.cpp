#include "run/run.h"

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

void start_run(WorkingState& state) {
  state.todays_date = platform::todays_date();
  state.current_slot = 1;
  for (int slot = 1; slot <= kBulletinRows; ++slot) state.callers[slot] = placeholder_row();
}

void run(WorkingState& state) {
  state.home_directory = look_up_home_directory(state.names);
  start_run(state);
  load_history(state);
  scan_caller_log(state);
  read_daily_totals(state);
  scan_transfer_logs(state);
  write_bulletin(state);
  save_history(state);
}

}  // namespace last10ca
