#include "transfers/credit_walk.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "platform/platform.h"
#include "transfers/transfers.h"

namespace last10ca {

namespace {

constexpr long kMinutesOfADay = 24L * 60L;

long minutes_of_day(float clock) {
  const float hours = std::floor(clock / 100);
  return std::lround(hours * 60 + (clock - hours * 100));
}

// The one name of a row, whichever of its two the marks set.
const std::string& row_name(const CreditNames& names, int slot) {
  return names.uploader[slot].empty() ? names.downloader[slot] : names.uploader[slot];
}

// The first line equal to the resume line, and whether the log goes on after
// it (the resume rule of credit_rules.h); the log is read again from its
// first line afterwards.
void find_resume_line(platform::TextFile& file, LogWalk& log) {
  for (long number = 1; !platform::end_of_text(file); ++number) {
    if (platform::read_line(file) == log.resume_line_before) {
      log.resume_line_at = number;
      log.resume_line_counts = resume_line_counts(true, !platform::end_of_text(file));
      break;
    }
  }
  platform::rewind_text(file);
}

// A line after midnight within a call that passed midnight is the nearest
// of all: the call held it, only the time rule leaves it out.
long nearness(const CallDistance& away) {
  return away.past_midnight ? 0 : std::labs(away.minutes);
}

void note_naming_line(RowEvidence& row, const CallWindow& call, const LogLine& line) {
  ++row.naming_lines;
  const CallDistance away = distance_from_call(call, line_time(line.text));
  if (away.minutes == 0 && !away.past_midnight) {
    ++row.inside_lines;
    row.last_inside = line;
  } else if (row.nearest_outside.node == -1 || nearness(away) < nearness(row.away)) {
    row.nearest_outside = line;
    row.away = away;
  }
}

// A line that is not credited, as it stands before the resume line: which
// rows it would have named.
void note_line_before_resume(TransferWalk& walk, const CreditNames& names, int node, long number,
                             std::string_view text) {
  for (int slot = 1; slot <= kBulletinRows; ++slot) {
    if ((names.named & slot_bit(slot)) == 0 || !contains_name(text, row_name(names, slot))) {
      continue;
    }
    RowEvidence& row = walk.rows[slot];
    if (row.naming_lines_before_resume++ == 0) {
      row.first_before_resume = LogLine{node, number, std::string(text)};
    }
  }
}

// Every line from the first credited one on: what it credits, and which rows
// it names.
void credit_log(WorkingState& state, TransferWalk& walk, const CreditNames& names,
                platform::TextFile& file, LogWalk& log) {
  std::array<LogLine, kBulletinRows + 1> last_credit;
  long number = 0;
  while (!platform::end_of_text(file)) {
    const std::string_view text = platform::read_line(file);
    if (++number < log.credited_from) {
      note_line_before_resume(walk, names, log.node, number, text);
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

// One node's log, kept in `walk` once it has been read through.
void walk_transfer_log(WorkingState& state, const CreditNames& names, int node,
                       TransferWalk& walk) {
  const std::string log_name = transfer_log_name(state.home_directory, node);
  LogWalk log;
  log.node = node;
  log.resume_line_before = state.resume_lines[node];
  log.exists = platform::file_exists(state.names, log_name);
  if (!log.exists) {
    walk.logs.push_back(std::move(log));
    return;
  }
  // One open, as the scan's: the length, the search for the resume line and
  // the credit all go through it.
  platform::TextFile file = platform::open_text(state.names, log_name);
  log.length = platform::text_length(file);
  log.host_name = platform::host_name_of(state.names, log_name);
  log.resume_line_looked_for = may_be_in_log(log.resume_line_before);
  if (log.resume_line_looked_for) find_resume_line(file, log);
  if (log.resume_line_counts) log.credited_from = log.resume_line_at;
  credit_log(state, walk, names, file, log);
  platform::close_text(file);
  state.resume_lines[node] = resume_line_after_log(state);
  log.resume_line_after = state.resume_lines[node];
  walk.logs.push_back(std::move(log));
}

}  // namespace

CallDistance distance_from_call(const CallWindow& call, float time) {
  if (time_fits(call, time)) return {};
  const long on = minutes_of_day(call.on);
  const long off = minutes_of_day(call.off);
  const long line = minutes_of_day(time);
  const auto outside = [on, off](long at) {
    return at < on ? std::min(-1L, at - on) : std::max(1L, at - off);
  };
  CallDistance away{outside(line), false};
  if (call.off >= 2400) {
    // The call ends on the next day, where the line may stand too.
    const long next_day = line + kMinutesOfADay;
    if (next_day >= on && next_day <= off) return CallDistance{next_day - on, true};
    if (std::labs(outside(next_day)) < std::labs(away.minutes)) away.minutes = outside(next_day);
  }
  return away;
}

void walk_transfer_logs(WorkingState& state, TransferWalk& walk) {
  const CreditNames names = credit_names(state);
  for (int node = 0; node <= kHighestNode; ++node) walk_transfer_log(state, names, node, walk);
}

}  // namespace last10ca
