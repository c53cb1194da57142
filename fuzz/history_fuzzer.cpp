// The history file last10ca.dat of any bytes, loaded on 12-22-2026. The
// load ends normally or with "Overflow" (a number line beyond the single
// range); resume line 0 is a copy of line 9; the kilobyte texts that the
// bulletin shows carry no control byte; and what the save writes loads back
// as the same state, its numbers within their seven digits.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "history/history.h"
#include "run/run.h"

namespace {

using namespace last10ca;
using fuzzing::visible;

constexpr const char* kToday = "12-22-2026";

bool holds_control_byte(std::string_view text) {
  for (char c : text) {
    if (bulletin_checks::is_control_byte(c)) return true;
  }
  return false;
}

bool close_enough(float a, float b) {
  return std::fabs(a - b) <= std::max(6e-7f * std::fabs(a), 2 * FLT_TRUE_MIN);
}

void expect_same_totals(const DailyTotals& a, const DailyTotals& b, const std::string& which) {
  FUZZ_EXPECT(close_enough(a.calls, b.calls), which + " calls");
  FUZZ_EXPECT(a.download_kb == b.download_kb, which + " download KB " + visible(b.download_kb));
  FUZZ_EXPECT(a.upload_kb == b.upload_kb, which + " upload KB " + visible(b.upload_kb));
  FUZZ_EXPECT(close_enough(a.downloads, b.downloads), which + " downloads");
  FUZZ_EXPECT(close_enough(a.uploads, b.uploads), which + " uploads");
}

// 21 lines, each ended by CR LF, nothing after the last.
void expect_whole_history(std::string_view text) {
  std::size_t lines = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\n') {
      FUZZ_EXPECT(at > 0 && text[at - 1] == '\r', "line feed without CR in the saved file");
      ++lines;
    }
  }
  FUZZ_EXPECT(lines == 21 && text.size() >= 2 && text.substr(text.size() - 2) == "\r\n",
              "saved file of " + std::to_string(lines) + " lines");
}

WorkingState load(const std::string& home) {
  WorkingState state;
  state.home_directory = home + "\\";
  start_run(state);
  state.todays_date = kToday;
  load_history(state);
  return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& home = fuzzing::scratch_directory("home");
  fuzzing::write_file(home + "/last10ca.dat", fuzzing::as_text(data, size));

  WorkingState state;
  try {
    state = load(home);
  } catch (const RunError& error) {
    FUZZ_EXPECT(error.name == kOverflow, "history load failed with " + error.name);
    return 0;
  }
  FUZZ_EXPECT(state.resume_lines[0] == state.resume_lines[9], "resume line 0 is no copy of line 9");
  FUZZ_EXPECT(!holds_control_byte(state.yesterdays_totals.download_kb) &&
                  !holds_control_byte(state.yesterdays_totals.upload_kb),
              "control byte in yesterday's kilobyte texts " +
                  visible(state.yesterdays_totals.download_kb) + " " +
                  visible(state.yesterdays_totals.upload_kb));

  const std::string saved = history_text(state);
  expect_whole_history(saved);
  fuzzing::write_file(home + "/last10ca.dat", saved);
  const WorkingState again = load(home);
  for (int node = 0; node <= kHighestNode; ++node) {
    FUZZ_EXPECT(again.resume_lines[node] == state.resume_lines[node],
                "resume line " + std::to_string(node) + " " + visible(again.resume_lines[node]));
  }
  FUZZ_EXPECT(again.yesterdays_date == state.yesterdays_date,
              "yesterday's date " + visible(again.yesterdays_date));
  expect_same_totals(state.yesterdays_totals, again.yesterdays_totals, "yesterday's");
  return 0;
}
