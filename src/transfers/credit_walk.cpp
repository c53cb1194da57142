#include "transfers/credit_walk.h"

#include <cmath>
#include <cstdlib>

#include "platform/platform.h"
#include "transfers/transfers.h"

namespace last10ca {

namespace {

long minutes_of_day(float clock) {
  const float hours = std::floor(clock / 100);
  return std::lround(hours * 60 + (clock - hours * 100));
}

// The one name of a row, whichever of its two the marks set.
const std::string& row_name(const CreditNames& names, int slot) {
  return names.uploader[slot].empty() ? names.downloader[slot] : names.uploader[slot];
}

// The first line equal to the resume line, and whether the log goes on after
// it (the resume rule of credit_rules.h).
void find_resume_line(Names& names, const std::string& log_name, LogWalk& log) {
  platform::TextFile file = platform::open_text(names, log_name);
  for (long number = 1; !platform::end_of_text(file); ++number) {
    if (platform::read_line(file) == log.resume_line_before) {
      log.resume_line_at = number;
      log.resume_line_counts = resume_line_counts(true, !platform::end_of_text(file));
      break;
    }
  }
  platform::close_text(file);
}

void note_naming_line(RowEvidence& row, const CallWindow& call, const LogLine& line) {
  ++row.naming_lines;
  const long away = minutes_from_call(call, line_time(line.text));
  if (away == 0) {
    ++row.inside_lines;
    row.last_inside = line;
  } else if (row.nearest_outside.node == -1 || std::labs(away) < std::labs(row.minutes_away)) {
    row.nearest_outside = line;
    row.minutes_away = away;
  }
}

// A line that is not credited, as it stands before the resume line: which
// rows it would have named.
void note_line_before_resume(TransferWalk& walk, const CreditNames& names, std::string_view text) {
  for (int slot = 1; slot <= kBulletinRows; ++slot) {
    if ((names.named & slot_bit(slot)) != 0 && contains_name(text, row_name(names, slot))) {
      ++walk.rows[slot].naming_lines_before_resume;
    }
  }
}

// Every line from the first credited one on: what it credits, and which rows
// it names.
void credit_log(WorkingState& state, TransferWalk& walk, const CreditNames& names,
                const std::string& log_name, LogWalk& log) {
  std::array<LogLine, kBulletinRows + 1> last_credit;
  {
    platform::BinaryFile bytes = platform::open_for_offset_reads(state.names, log_name);
    log.length = platform::file_length(bytes);
    platform::close_binary(bytes);
  }
  log.host_name = platform::host_name_of(state.names, log_name);
  platform::TextFile file = platform::open_text(state.names, log_name);
  long number = 0;
  while (!platform::end_of_text(file)) {
    const std::string_view text = platform::read_line(file);
    if (++number < log.credited_from) {
      note_line_before_resume(walk, names, text);
      continue;
    }
    const LineCredit credit = line_credit(names, text);
    for (int slot = 1; slot <= kBulletinRows; ++slot) {
      if ((names.named & slot_bit(slot)) == 0 || !contains_name(text, row_name(names, slot))) {
        continue;
      }
      const LogLine line{log.node, number, std::string(text)};
      if ((credit.slots & slot_bit(slot)) != 0) last_credit[slot] = line;
      note_naming_line(walk.rows[slot], names.call[slot], line);
    }
  }
  platform::close_text(file);
  log.lines = number;
  // As in the fast scan, each row takes the last line of this log credited
  // to it once the log has been read.
  for (int slot = 1; slot <= kBulletinRows; ++slot) {
    if (last_credit[slot].node == -1) continue;
    credit_row(state.callers[slot], last_credit[slot].text);
    walk.rows[slot].credited = last_credit[slot];
    walk.rows[slot].cps = state.callers[slot].cps;
  }
}

}  // namespace

void walk_transfer_log(WorkingState& state, const CreditNames& names, int node,
                       TransferWalk& walk) {
  const std::string log_name = transfer_log_name(state.home_directory, node);
  LogWalk& log = walk.logs.emplace_back();
  log.node = node;
  log.resume_line_before = state.resume_lines[node];
  log.exists = platform::file_exists(state.names, log_name);
  if (!log.exists) return;
  log.resume_line_looked_for = may_be_in_log(log.resume_line_before);
  if (log.resume_line_looked_for) find_resume_line(state.names, log_name, log);
  if (log.resume_line_counts) log.credited_from = log.resume_line_at;
  credit_log(state, walk, names, log_name, log);
  state.resume_lines[node] = resume_line_after_log(state);
  log.resume_line_after = state.resume_lines[node];
}

long minutes_from_call(const CallWindow& call, float time) {
  if (time_fits(call, time)) return 0;
  if (time < call.on) return std::min(-1L, minutes_of_day(time) - minutes_of_day(call.on));
  return std::max(1L, minutes_of_day(time) - minutes_of_day(call.off));
}

void walk_transfer_logs(WorkingState& state, TransferWalk& walk) {
  const CreditNames names = credit_names(state);
  for (int node = 0; node <= kHighestNode; ++node) walk_transfer_log(state, names, node, walk);
}

}  // namespace last10ca
