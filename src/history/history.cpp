// The history file last10ca.dat, read and written line by line in the
// order of history.h's layout.
#include "history/history.h"

#include <string>

#include "core/text.h"
#include "platform/platform.h"

namespace last10ca {

namespace {

std::string history_file_name(const WorkingState& state) {
  return state.home_directory + kHistoryFileName;
}

// A file cut short (a save that ended part way, an edited file) is read as
// far as it goes; the lines it lacks count as empty, so the run goes on and
// its save writes a whole file again.
std::string next_line(platform::TextFile& file) {
  if (platform::end_of_text(file)) return std::string();
  return std::string(platform::read_line(file));
}

float next_number(platform::TextFile& file) {
  return number_value(next_line(file));
}

// The kilobyte texts go onto the bulletin as they stand, so a damaged or
// edited file must not bring control bytes (an escape sequence that clears
// the callers' screens) with them. The program itself writes only digits.
std::string next_kilobyte_text(platform::TextFile& file) {
  return blank_control_bytes(next_line(file));
}

// Calls, download KB, upload KB, downloads, uploads.
constexpr int kTotalsLines = kStoredDaysTotalsLines.last - kStoredDaysTotalsLines.first + 1;

DailyTotals next_totals(platform::TextFile& file) {
  DailyTotals totals;
  totals.calls = next_number(file);
  totals.download_kb = next_kilobyte_text(file);
  totals.upload_kb = next_kilobyte_text(file);
  totals.downloads = next_number(file);
  totals.uploads = next_number(file);
  return totals;
}

// Today's totals come from the board in every run: the lines are read and
// passed over unconverted, so whatever they hold cannot end the run.
void skip_totals(platform::TextFile& file) {
  for (int line = 0; line < kTotalsLines; ++line) next_line(file);
}

// Line 9 stays behind in resume line 0 as well: node 0's log starts from the
// resume line of node 9.
void load_resume_lines(platform::TextFile& file, WorkingState& state) {
  for (int node = 1; node <= kHighestNode; ++node) {
    state.resume_lines[0] = next_line(file);
    state.resume_lines[node] = state.resume_lines[0];
  }
}

void set_first_run_defaults(WorkingState& state) {
  state.yesterdays_date = kFirstRunDate;
  state.yesterdays_totals = DailyTotals{0, kFirstRunKilobytes, kFirstRunKilobytes, 0, 0};
}

void append_line(std::string& text, const std::string& line) {
  text += line;
  text += "\r\n";
}

void append_number_line(std::string& text, float value) {
  append_line(text, number_to_text(value) + " ");
}

void append_totals(std::string& text, const DailyTotals& totals) {
  append_number_line(text, totals.calls);
  append_line(text, totals.download_kb);
  append_line(text, totals.upload_kb);
  append_number_line(text, totals.downloads);
  append_number_line(text, totals.uploads);
}

}  // namespace

void finish_interrupted_save(WorkingState& state) {
  platform::finish_interrupted_replace(state.names, history_file_name(state));
}

HistoryLoad load_history(WorkingState& state) {
  const std::string name = history_file_name(state);
  HistoryLoad found;
  const platform::FilePresence presence = platform::file_presence(state.names, name);
  if (presence != platform::FilePresence::plain) {
    set_first_run_defaults(state);
    found.hidden = presence == platform::FilePresence::hidden;
    return found;
  }
  found.present = true;
  platform::TextFile file = platform::open_text(state.names, name);
  found.length = platform::text_length(file);
  load_resume_lines(file, state);
  found.stored_date = next_line(file);
  found.rolled_over = found.stored_date != state.todays_date;
  if (!found.rolled_over) {
    skip_totals(file);
    state.yesterdays_date = next_line(file);
    state.yesterdays_totals = next_totals(file);
    found.yesterdays_totals_from = kYesterdaysTotalsLines;
  } else {
    // The file's own day has become yesterday; its yesterday block is dropped.
    state.yesterdays_date = found.stored_date;
    state.yesterdays_totals = next_totals(file);
    found.yesterdays_totals_from = kStoredDaysTotalsLines;
  }
  platform::close_text(file);
  return found;
}

std::string history_text(const WorkingState& state) {
  std::string text;
  for (int node = 1; node <= kHighestNode; ++node) append_line(text, state.resume_lines[node]);
  append_line(text, state.todays_date);
  append_totals(text, state.todays_totals);
  append_line(text, state.yesterdays_date);
  append_totals(text, state.yesterdays_totals);
  return text;
}

// Replaced as a whole, so a save that fails part way leaves the previous
// file as it was.
void save_history(const WorkingState& state) {
  platform::replace_file(state.names, history_file_name(state), history_text(state));
}

std::size_t check_history_save(const WorkingState& state) {
  platform::check_replace_allowed(state.names, history_file_name(state));
  return history_text(state).size();
}

}  // namespace last10ca
