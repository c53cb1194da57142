// The explaining run: the run's own steps (run.cpp), with read-only
// stand-ins for those that write, told in words from what each step found.
#include "run/explain.h"

#include <cstdint>
#include <memory>

#include "bulletin/bulletin.h"
#include "callerlog/callerlog.h"
#include "core/text.h"
#include "platform/platform.h"
#include "run/explain_words.h"
#include "run/run.h"

namespace last10ca {

namespace explaining {

// A log line longer than this is shown cut, with its length.
constexpr std::size_t kShownLine = 160;

void say(Explanation& explanation, const std::string& line) {
  explanation.report += line;
  explanation.report += '\n';
}

std::string bytes_text(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// The cut counts raw bytes and comes before the escaping, so a byte written as <XX> is never
// split. A line of 160 bytes is shown whole; one of 161 shows its first 160, then " ... (161
// bytes)" outside the closing quote.
std::string shown_line(std::string_view line) {
  if (line.size() <= kShownLine) return visible(line);
  return visible(line.substr(0, kShownLine)) + " ... (" + bytes_text(line.size()) + ")";
}

namespace {

// Whether the run came to the step, and whether it got past it.
bool reached(const Explanation& explanation, RunStep step) {
  // Relies on RunStep's values standing in the run's order. A run that failed in the history step
  // has found.step == history: reached() holds for it, so its heading is told, but ended() does
  // not, so results the step may not have set are left out.
  return explanation.found.step >= step;
}
bool ended(const Explanation& explanation, RunStep step) {
  return explanation.found.step > step;
}

void say_host_file(Explanation& explanation, const std::string& dos_name) {
  say(explanation,
      "    host file: " + visible(platform::host_name_of(explanation.state.names, dos_name)));
}

// --- home directory --------------------------------------------------------------

void tell_home_directory(Explanation& explanation) {
  const DirectHomeRead& home = explanation.found.home;
  say(explanation, "Home directory");
  // This and the variable's value are told before the ended() check, so a run that fails while
  // finding the home directory still shows what it had to go on.
  if (home.scratch_file_allowed) {
    say(explanation, "  the scratch file " + std::string(kBatchFileName) +
                         " was skipped: pcexpress is read directly");
  }
  if (home.variable_read) {
    // A variable that is set but empty shows as "", which keeps it apart from "not set".
    say(explanation,
        "  pcexpress: " + (home.pcexpress ? visible(*home.pcexpress) : std::string("not set")));
  }
  // The directory and the date are told from the working state only once the step is over; before
  // that they may not be filled in.
  if (!ended(explanation, RunStep::home_directory)) return;
  say(explanation, "  home directory: " + visible(explanation.state.home_directory));
  say(explanation, "  today: " + explanation.state.todays_date);
}

// --- history -----------------------------------------------------------------------

std::string lines_of(LineRange range) {
  return "lines " + std::to_string(range.first) + " to " + std::to_string(range.last);
}

// Told from the findings' copy of the lines as loaded, not from the working state, because the
// walk through the transfer logs gives nodes new resume lines and this section describes what the
// history file held.
void say_resume_lines(Explanation& explanation) {
  for (int node = 1; node <= kHighestNode; ++node) {
    const std::string& line = explanation.found.loaded_resume_lines[node];
    say(explanation, "  resume line of node " + std::to_string(node) + ": " +
                         (line.empty() ? std::string("empty") : shown_line(line)));
  }
  say(explanation, "  node 0 starts from node 9's resume line");
}

// Where yesterday's totals came from.
std::string yesterdays_source(const HistoryLoad& found) {
  if (!found.present) return "the first-run defaults (no history file)";
  const std::string lines =
      std::string(kHistoryFileName) + " " + lines_of(found.yesterdays_totals_from);
  if (!found.rolled_over) return lines + " (same day)";
  return lines + ", the totals of " + visible(found.stored_date) + " (rolled over)";
}

void tell_history(Explanation& explanation) {
  const HistoryLoad& found = explanation.found.history;
  const std::string name = explanation.state.home_directory + kHistoryFileName;
  say(explanation, "");
  say(explanation, std::string("History file ") + kHistoryFileName);
  // After a failure in this step only the heading stands, which shows where the run stopped.
  if (!ended(explanation, RunStep::history)) return;
  if (!found.present) {
    say(explanation, found.hidden
                         ? "  hidden (or a system file): a run reads it as missing, as DOS "
                           "does, and writes a plain one; yesterday's totals start at the "
                           "defaults"
                         : "  missing: a first run; yesterday's totals start at the defaults");
    // A missing or hidden file has no stored date, line ranges or resume lines to tell, so the
    // section ends here.
    return;
  }
  say(explanation, "  " + visible(name) + ": " + bytes_text(found.length));
  say_host_file(explanation, name);
  const std::string totals_lines = lines_of(found.yesterdays_totals_from);
  say(explanation, "  stored date (line " + std::to_string(kStoredDateLine) + "): " +
                       visible(found.stored_date) + ", today: " + explanation.state.todays_date);
  if (!found.rolled_over) {
    say(explanation, "  same day: no roll-over; yesterday's date is line " +
                         std::to_string(kYesterdaysDateLine) + ", its totals " + totals_lines);
  } else {
    say(explanation, "  another day: this run rolls the day over; the file's totals of " +
                         visible(found.stored_date) + " (" + totals_lines + ") become yesterday's");
  }
  say_resume_lines(explanation);
}

// --- caller log and daily totals ---------------------------------------------------

// The file's header, and whether the step read it: false when it failed
// there or the file is missing (a run creates it empty).
bool tell_binary_file(Explanation& explanation, RunStep step, const char* file_name,
                      const char* what, bool present, std::uint64_t length) {
  const std::string name = explanation.state.home_directory + file_name;
  say(explanation, "");
  say(explanation, std::string(what) + " " + file_name);
  // False is returned here for a failed step and below for a missing file; a caller that must tell
  // the two apart asks ended() again, as tell_caller_log does.
  if (!ended(explanation, step)) return false;
  if (!present) {
    say(explanation, "  " + visible(name) + ": missing: a run creates it empty");
    return false;
  }
  say(explanation, "  " + visible(name) + ": " + bytes_text(length));
  say_host_file(explanation, name);
  return true;
}

void tell_caller_log(Explanation& explanation) {
  const CallerLogRead& log = explanation.found.caller_log;
  if (tell_binary_file(explanation, RunStep::caller_log, kCallerLogName, "Caller log", log.present,
                       log.length)) {
    say(explanation, "  " + std::to_string(log.records) + " records read, from offset " +
                         std::to_string(log.window_from));
    // Whole records leave no remainder. If a record were 64 bytes, a log of 130 would hold two and
    // leave 2 stray bytes, and the warning would follow.
    if (const std::uint64_t stray = log.length % kRecordSize; stray != 0) {
      say(explanation, "  " + bytes_text(stray) + " past the last whole record of " +
                           std::to_string(kRecordSize) +
                           ": the rows are read out of step (a record half written, or a file "
                           "of another format)");
    }
  } else if (ended(explanation, RunStep::caller_log)) {
    say(explanation, "  no records: all ten rows stay placeholder rows");
  }
}

void tell_daily_totals(Explanation& explanation) {
  const DailyTotalsRead& totals = explanation.found.daily_totals;
  tell_binary_file(explanation, RunStep::daily_totals, kDailyStatisticsName, "Daily totals",
                   totals.present, totals.length);
}

std::string todays_source(const DailyTotalsRead& found) {
  // No check of the step is needed here: tell_totals runs only once the run has reached the
  // writes, so the daily totals have been dealt with by then.
  if (!found.present) return std::string(kDailyStatisticsName) + ", missing: all zero";
  return std::string(kDailyStatisticsName) + " offsets " +
         std::to_string(kDailyTotalsFields.first) + " to " +
         std::to_string(kDailyTotalsFields.last);
}

// --- transfer logs -----------------------------------------------------------------

void say_log(const LogWalk& log, Explanation& explanation) {
  const std::string name = visible(transfer_log_name(explanation.state.home_directory, log.node));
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

void tell_transfer_logs(Explanation& explanation) {
  say(explanation, "");
  say(explanation, "Transfer logs");
  // There is no ended() check: if the walk fails part of the way, the logs it had already recorded
  // are still told.
  for (const LogWalk& log : explanation.found.walk.logs) say_log(log, explanation);
}

// --- totals and what a run writes ----------------------------------------------------

std::string totals_text(const DailyTotals& totals) {
  // The KB totals are kept as text, so they go through visible() and appear in quotes with odd
  // bytes spelled out; the counts are numbers and appear as plain digits.
  return number_digits(totals.calls) + " calls, DL KB " + visible(totals.download_kb) + ", UL KB " +
         visible(totals.upload_kb) + ", " + number_digits(totals.downloads) + " downloads, " +
         number_digits(totals.uploads) + " uploads";
}

void tell_totals(Explanation& explanation) {
  say(explanation, "");
  say(explanation, "Totals");
  say(explanation, "  today: " + totals_text(explanation.state.todays_totals));
  say(explanation, "    from " + todays_source(explanation.found.daily_totals));
  say(explanation, "  yesterday: " + totals_text(explanation.state.yesterdays_totals));
  say(explanation, "    from " + yesterdays_source(explanation.found.history));
}

// In the run's order, each file as far as replacing it can be judged
// without writing.
void tell_writes(Explanation& explanation) {
  const StepFindings& found = explanation.found;
  const std::string& home = explanation.state.home_directory;
  say(explanation, "");
  say(explanation, "Files a run would write (this one writes none)");
  // Each size is told as soon as it is set, even if the step failed later. The test is for a value
  // being there, not for its amount, so a size of 0 would be told too.
  if (found.bulletin_bytes) {
    say(explanation, std::string("  ") + kBulletinName +
                         " in the current directory: " + bytes_text(*found.bulletin_bytes));
  }
  if (found.history_bytes) {
    say(explanation,
        "  " + visible(home + kHistoryFileName) + ": " + bytes_text(*found.history_bytes));
  }
  // The files to be created empty are named only when the whole step was passed, since a run that
  // fails before its end may not come to create them.
  if (!ended(explanation, RunStep::writes)) return;
  if (!found.caller_log.present) {
    say(explanation, "  " + visible(home + kCallerLogName) + ": created empty");
  }
  if (!found.daily_totals.present) {
    say(explanation, "  " + visible(home + kDailyStatisticsName) + ": created empty");
  }
}

// Serves finished and failed runs alike: found.step decides how far the sections go, in the run's
// order. The text is added behind whatever the report already holds.
void tell_findings(const WorkingState& state, const StepFindings& found, std::string& report) {
  Explanation explanation{report, state, found};
  say(explanation, "last10ca --explain: what a run reads and finds; no file is written");
  say(explanation, "");
  tell_home_directory(explanation);
  if (reached(explanation, RunStep::history)) tell_history(explanation);
  if (reached(explanation, RunStep::caller_log)) tell_caller_log(explanation);
  if (reached(explanation, RunStep::daily_totals)) tell_daily_totals(explanation);
  if (reached(explanation, RunStep::transfer_logs)) tell_transfer_logs(explanation);
  // Rows and totals draw on every reading step together, so they are told only once all of those
  // are over; a run that failed earlier ends its report with the step it failed in.
  if (!reached(explanation, RunStep::writes)) return;
  tell_rows(explanation);
  tell_totals(explanation);
  tell_writes(explanation);
}

}  // namespace

}  // namespace explaining

// Printable ASCII, 32 to 126, stays as it is, quotes and "<" included; other bytes become two hex
// digits in angle brackets. A tab between A and B gives "A<09>B".
std::string visible(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown = "\"";
  for (const char c : text) {
    // Plain char may be signed, which would make bytes from 128 up negative and send the kHex
    // index out of range. As unsigned, 233 gives 14 and 9, so <E9>.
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

namespace {
// The explaining run under way: where nothing unwinds (DOS), a failure that
// ends it tells its findings from here.
WorkingState* explained_state = nullptr;
// Valid only while explained_state is set: it points at findings that explain_run owns and is not
// cleared with it, so explained_state is the one to test.
StepFindings* explained_findings = nullptr;
}  // namespace

// Runs the steps, then tells their findings into `report`. On a failure the report is filled up to
// the failed step before the exception goes on, so a caller that catches it can still print the
// report.
void explain_run(WorkingState& state, std::string& report) {
  using explaining::tell_findings;
  // On the heap: the DOS build's stack is small.
  const auto found = std::make_unique<StepFindings>();
  explained_state = &state;
  explained_findings = found.get();
#if defined(__cpp_exceptions)
  try {
    run_steps(state, RunKind::explaining, *found);
  } catch (...) {
    explained_state = nullptr;
    // Must come before the rethrow, as the findings are freed when this function is left.
    tell_findings(state, *found, report);
    throw;
  }
#else
  // A failure in here does not come back to this function; the findings stay alive on the heap and
  // explained_so_far() tells them.
  run_steps(state, RunKind::explaining, *found);
#endif
  // Cleared before the telling, so that a failure during it does not make explained_so_far() tell
  // the same findings a second time.
  explained_state = nullptr;
  tell_findings(state, *found, report);
}

#if !defined(__cpp_exceptions)
// Gives an empty string when no explaining run is under way or its findings have been told
// already.
std::string explained_so_far() {
  std::string report;
  if (explained_state != nullptr) {
    WorkingState& state = *explained_state;
    // Cleared first, so that a second call, even one caused by a failure while telling, returns an
    // empty report instead of starting over.
    explained_state = nullptr;
    explaining::tell_findings(state, *explained_findings, report);
  }
  return report;
}
#endif

}  // namespace last10ca
