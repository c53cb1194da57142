// The explaining run: the steps of run.cpp, with read-only stand-ins for the
// three that write (the home directory lookup, the bulletin and the history
// save) and for the two that create a missing file (the caller log and the
// daily totals), and the transfer logs read by the plain walk of
// credit_walk.h, which credits what the fast scan credits.
#include "run/explain.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "bulletin/bulletin.h"
#include "callerlog/callerlog.h"
#include "core/error.h"
#include "core/text.h"
#include "history/history.h"
#include "platform/platform.h"
#include "run/home_directory.h"
#include "run/run.h"
#include "transfers/credit_walk.h"
#include "transfers/transfers.h"

namespace last10ca {

namespace {

// A log line longer than this is shown cut, with its length.
constexpr std::size_t kShownLine = 160;

struct Explanation {
  std::string& report;
  std::vector<std::string> created;  // files a run would create empty
  std::string yesterday_from;
  std::string today_from;
  int records = 0;  // caller log records read into slots 1 on
  TransferWalk walk;
};

void say(Explanation& explanation, const std::string& line) {
  explanation.report += line;
  explanation.report += '\n';
}

std::string bytes_text(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

std::string lines_text(long count) {
  return std::to_string(count) + (count == 1 ? " line names " : " lines name ");
}

bool has_byte_above_127(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) > 127) return true;
  }
  return false;
}

void say_host_file(Explanation& explanation, Names& names, const std::string& dos_name) {
  say(explanation, "    host file: " + visible(platform::host_name_of(names, dos_name)));
}

std::string shown_line(std::string_view line) {
  if (line.size() <= kShownLine) return visible(line);
  return visible(line.substr(0, kShownLine)) + " ... (" + bytes_text(line.size()) + ")";
}

std::string log_name(int node) {
  return transfer_log_name("", node);
}

std::string line_place(const LogLine& line) {
  return log_name(line.node) + " line " + std::to_string(line.number);
}

// --- home directory --------------------------------------------------------------

// What the command interpreter would leave in the batch file's first line:
// the echoed value, the blank before ">" and the line end, read back as a
// text file reads it (up to a LF, without the CR before it, a byte 26
// ending the text).
std::string captured_line(const std::string& value) {
  const std::string echoed = value + " \r\n";
  const std::string_view text = text_before_end_mark(echoed);
  if (text.empty()) fail(kInputPastEnd, kBatchFileName);
  return std::string(line_at(text, 0));
}

void explain_home_directory(WorkingState& state, Explanation& explanation) {
  say(explanation, "Home directory");
  // What stands at the scratch file's name fails the report as it fails a
  // run, whose first step creates the file.
  platform::check_scratch_allowed(kBatchFileName);
  say(explanation, "  the scratch file " + std::string(kBatchFileName) +
                       " was skipped: pcexpress is read directly");
  const std::optional<std::string> value = platform::environment_variable("pcexpress");
  say(explanation, "  pcexpress: " + (value ? visible(*value) : std::string("not set")));
  const std::string line = captured_line(value.value_or(""));
  state.home_directory = home_directory_of_captured_line(state.names, line);
  say(explanation, "  home directory: " + visible(state.home_directory));
}

// --- history -----------------------------------------------------------------------

void say_resume_lines(const WorkingState& state, Explanation& explanation) {
  for (int node = 1; node <= kHighestNode; ++node) {
    const std::string& line = state.resume_lines[node];
    say(explanation, "  resume line of node " + std::to_string(node) + ": " +
                         (line.empty() ? std::string("empty") : shown_line(line)));
  }
  say(explanation, "  node 0 starts from node 9's resume line");
}

std::string lines_of(LineRange range) {
  return "lines " + std::to_string(range.first) + " to " + std::to_string(range.last);
}

void explain_history(WorkingState& state, Explanation& explanation) {
  const std::string name = state.home_directory + kHistoryFileName;
  say(explanation, "");
  say(explanation, std::string("History file ") + kHistoryFileName);
  if (!platform::file_exists(state.names, name)) {
    say(explanation, "  missing: a first run; yesterday's totals start at the defaults");
    load_history(state);
    explanation.yesterday_from = "the first-run defaults (no history file)";
    return;
  }
  const HistoryLoad found = load_history(state);
  say(explanation, "  " + visible(name) + ": " + bytes_text(found.length));
  say_host_file(explanation, state.names, name);
  const std::string totals_lines = lines_of(found.yesterdays_totals_from);
  say(explanation, "  stored date (line " + std::to_string(kStoredDateLine) +
                       "): " + visible(found.stored_date) + ", today: " + state.todays_date);
  if (!found.rolled_over) {
    say(explanation, "  same day: no roll-over; yesterday's date is line " +
                         std::to_string(kYesterdaysDateLine) + ", its totals " + totals_lines);
    explanation.yesterday_from = std::string(kHistoryFileName) + " " + totals_lines + " (same day)";
  } else {
    say(explanation, "  another day: this run rolls the day over; the file's totals of " +
                         visible(found.stored_date) + " (" + totals_lines + ") become yesterday's");
    explanation.yesterday_from = std::string(kHistoryFileName) + " " + totals_lines +
                                 ", the totals of " + visible(found.stored_date) + " (rolled over)";
  }
  say_resume_lines(state, explanation);
}

// --- caller log and daily totals ---------------------------------------------------

// A missing binary file, which a run creates empty (open_binary_if_present
// has already failed where a run could not).
void say_missing(Explanation& explanation, const std::string& name) {
  say(explanation, "  " + visible(name) + ": missing: a run creates it empty");
  explanation.created.push_back(name);
}

void explain_caller_log(WorkingState& state, Explanation& explanation) {
  const std::string name = state.home_directory + kCallerLogName;
  say(explanation, "");
  say(explanation, std::string("Caller log ") + kCallerLogName);
  std::optional<platform::BinaryFile> log = platform::open_binary_if_present(state.names, name);
  if (!log) {
    say_missing(explanation, name);
    say(explanation, "  no records: all ten rows stay placeholder rows");
    return;
  }
  const std::uint64_t length = platform::file_length(*log);
  say(explanation, "  " + visible(name) + ": " + bytes_text(length));
  say_host_file(explanation, state.names, name);
  explanation.records = scan_caller_records(state, *log);
  platform::close_binary(*log);
  say(explanation, "  " + std::to_string(explanation.records) + " records read, from offset " +
                       std::to_string(window_start(length)));
}

void explain_daily_totals(WorkingState& state, Explanation& explanation) {
  const std::string name = state.home_directory + kDailyStatisticsName;
  say(explanation, "");
  say(explanation, std::string("Daily totals ") + kDailyStatisticsName);
  std::optional<platform::BinaryFile> file = platform::open_binary_if_present(state.names, name);
  if (!file) {
    say_missing(explanation, name);
    take_daily_totals_of_empty_file(state);
    explanation.today_from = std::string(kDailyStatisticsName) + ", missing: all zero";
    return;
  }
  say(explanation, "  " + visible(name) + ": " + bytes_text(platform::file_length(*file)));
  say_host_file(explanation, state.names, name);
  take_daily_totals(state, *file);
  platform::close_binary(*file);
  explanation.today_from = std::string(kDailyStatisticsName) + " offsets " +
                           std::to_string(kDailyTotalsFields.first) + " to " +
                           std::to_string(kDailyTotalsFields.last);
}

// --- transfer logs -----------------------------------------------------------------

void say_log(const WorkingState& state, const LogWalk& log, Explanation& explanation) {
  const std::string name = visible(transfer_log_name(state.home_directory, log.node));
  if (!log.exists) {
    say(explanation, "  " + name + ": missing, skipped; resume line unchanged");
    return;
  }
  say(explanation, "  " + name + ": " + bytes_text(log.length) + ", " + std::to_string(log.lines) +
                       (log.lines == 1 ? " line" : " lines"));
  if (!log.host_name.empty()) say(explanation, "    host file: " + visible(log.host_name));
  if (log.resume_line_before.empty()) {
    say(explanation, "    resume line empty: every line is credited");
  } else if (!log.resume_line_looked_for) {
    say(explanation, "    resume line can be no line of a log: every line is credited");
  } else if (log.resume_line_counts) {
    say(explanation, "    resume line found at line " + std::to_string(log.resume_line_at) +
                         ": lines " + std::to_string(log.resume_line_at) + " on are credited");
  } else if (log.resume_line_at != 0) {
    say(explanation, "    resume line found at line " + std::to_string(log.resume_line_at) +
                         ", the last one: not counted, every line is credited");
  } else {
    say(explanation, "    resume line not found: every line is credited");
  }
  say(explanation, "    resume line afterwards (slot 1's last credited line): " +
                       (log.resume_line_after.empty() ? std::string("empty")
                                                      : shown_line(log.resume_line_after)));
}

void explain_transfer_logs(WorkingState& state, Explanation& explanation) {
  say(explanation, "");
  say(explanation, "Transfer logs");
  const CreditNames names = credit_names(state);
  for (int node = 0; node <= kHighestNode; ++node) {
    walk_transfer_log(state, names, node, explanation.walk);
    say_log(state, explanation.walk.logs.back(), explanation);
  }
}

// --- rows --------------------------------------------------------------------------

std::string marks_of(const CreditNames& names, int slot) {
  std::string marks;
  if (!names.uploader[slot].empty()) marks += " U";
  if (!names.downloader[slot].empty()) marks += " D";
  return marks.empty() ? " none" : marks;
}

std::string missing_markers(const CreditNames& names, int slot) {
  const bool up = !names.uploader[slot].empty();
  const bool down = !names.downloader[slot].empty();
  if (up && down) return "neither \" up \" nor \" down \"";
  return up ? "no \" up \" (the row is marked U)" : "no \" down \" (the row is marked D)";
}

std::string minutes_text(long count) {
  return std::to_string(count) + (count == 1 ? " minute" : " minutes");
}

std::string away_text(const CallDistance& away) {
  if (away.past_midnight) {
    return minutes_text(away.minutes) +
           " into the call, after midnight: a call that passed midnight is credited only up to "
           "midnight";
  }
  const long count = away.minutes < 0 ? -away.minutes : away.minutes;
  return minutes_text(count) + (away.minutes < 0 ? " before the call" : " after the call");
}

void say_no_credit(const CreditNames& names, int slot, const CallerRow& row,
                   Explanation& explanation) {
  const RowEvidence& evidence = explanation.walk.rows[slot];
  if ((names.named & slot_bit(slot)) == 0) {
    const bool marked = row.uploaded == 1 || row.downloaded == 1;
    say(explanation, marked ? "    no credit: the handle is blank, no line can name it"
                            : "    no credit: no U or D mark (no upload or download)");
    return;
  }
  const std::string& raw_name =
      names.uploader[slot].empty() ? names.downloader[slot] : names.uploader[slot];
  const std::string name = visible(raw_name);
  if (evidence.naming_lines == 0) {
    say(explanation, "    no credit: no line of any log names " + name);
    if (evidence.naming_lines_before_resume > 0) {
      say(explanation, "    (" + lines_text(evidence.naming_lines_before_resume) +
                           "it before a resume line, where no line is credited)");
    }
    if (has_byte_above_127(raw_name)) {
      say(explanation, "    (the handle has bytes above 127: a log may spell them otherwise)");
    }
    return;
  }
  if (evidence.inside_lines == 0) {
    say(explanation,
        "    no credit: " + lines_text(evidence.naming_lines) + name + ", none within the call");
    say(explanation, "    nearest: " + line_place(evidence.nearest_outside) + ", " +
                         away_text(evidence.away) + ":");
    say(explanation, "      " + shown_line(evidence.nearest_outside.text));
    return;
  }
  say(explanation,
      "    no credit: " + lines_text(evidence.inside_lines) + name + " within the call,");
  say(explanation, "    but with " + missing_markers(names, slot) + "; the last:");
  say(explanation, "    " + line_place(evidence.last_inside) + ":");
  say(explanation, "      " + shown_line(evidence.last_inside.text));
}

void say_row(const WorkingState& state, const CreditNames& names, int slot, int shown_as,
             Explanation& explanation) {
  const CallerRow& row = state.callers[slot];
  const std::string number =
      "  row " + std::to_string(shown_as) + " (slot " + std::to_string(slot) + ")";
  if (slot > explanation.records) {
    say(explanation, number + ": placeholder row, no call in the caller log");
    return;
  }
  say(explanation, number + ": node " + visible(row.node) + ", " + visible(row.time_on) + " to " +
                       visible(row.time_off) + (row.new_user == 1 ? ", new user" : ""));
  say(explanation,
      "    handle " + visible(handle_as_logged(row)) + ", marks" + marks_of(names, slot));
  const RowEvidence& evidence = explanation.walk.rows[slot];
  if (evidence.credited.node == -1) {
    say_no_credit(names, slot, row, explanation);
    return;
  }
  say(explanation,
      "    credited: " + line_place(evidence.credited) + ", cps " + visible(evidence.cps) + ":");
  say(explanation, "      " + shown_line(evidence.credited.text));
}

void explain_rows(const WorkingState& state, Explanation& explanation) {
  say(explanation, "");
  say(explanation, "Rows, as the bulletin lists them (newest call first)");
  const CreditNames names = credit_names(state);
  for (int slot = kBulletinRows; slot >= 1; --slot) {
    say_row(state, names, slot, kBulletinRows + 1 - slot, explanation);
  }
}

// --- totals and what a run writes ----------------------------------------------------

std::string totals_text(const DailyTotals& totals) {
  return number_digits(totals.calls) + " calls, DL KB " + visible(totals.download_kb) + ", UL KB " +
         visible(totals.upload_kb) + ", " + number_digits(totals.downloads) + " downloads, " +
         number_digits(totals.uploads) + " uploads";
}

void explain_totals(const WorkingState& state, Explanation& explanation) {
  say(explanation, "");
  say(explanation, "Totals");
  say(explanation, "  today: " + totals_text(state.todays_totals));
  say(explanation, "    from " + explanation.today_from);
  say(explanation, "  yesterday: " + totals_text(state.yesterdays_totals));
  say(explanation, "    from " + explanation.yesterday_from);
}

// In the run's order, each file as far as replacing it can be judged
// without writing: a read-only file or a directory closed to the runner
// ends the report as it ends a run.
void explain_writes(const WorkingState& state, Explanation& explanation) {
  say(explanation, "");
  say(explanation, "Files a run would write (this one writes none)");
  platform::check_replace_allowed(state.names, kBulletinName);
  say(explanation, std::string("  ") + kBulletinName +
                       " in the current directory: " + bytes_text(bulletin_text(state).size()));
  const std::string history = state.home_directory + kHistoryFileName;
  platform::check_replace_allowed(state.names, history);
  say(explanation, "  " + visible(history) + ": " + bytes_text(history_text(state).size()));
  for (const std::string& name : explanation.created) {
    say(explanation, "  " + visible(name) + ": created empty");
  }
}

}  // namespace

std::string visible(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte >= 127) {
      shown += '<';
      shown += kHex[byte / 16];
      shown += kHex[byte % 16];
      shown += '>';
    } else {
      shown += c;
    }
  }
  return shown + "\"";
}

void explain_run(WorkingState& state, std::string& report) {
  Explanation explanation{report, {}, {}, {}, 0, {}};
  say(explanation, "last10ca --explain: what a run reads and finds; no file is written");
  say(explanation, "");
  explain_home_directory(state, explanation);
  start_run(state);
  say(explanation, "  today: " + state.todays_date);
  explain_history(state, explanation);
  explain_caller_log(state, explanation);
  explain_daily_totals(state, explanation);
  explain_transfer_logs(state, explanation);
  explain_rows(state, explanation);
  explain_totals(state, explanation);
  explain_writes(state, explanation);
}

}  // namespace last10ca
