// The whole run over a generated home directory, twice on the same day, so
// the second run starts from the history file of the first. Sections of the
// input: LASTCALL.DAT, BBS.DAT, last10ca.dat, then UDLOG0.TXT to UDLOG9.TXT.
// Each run must end normally with a bulletin and a history file that are
// whole, or with a named error that leaves the previous files as they were;
// no temporary file may stay behind. The input's last byte picks the value
// of LAST10CA_SIMD that the runs take.
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "bulletin/bulletin.h"
#include "callerlog/callerlog.h"
#include "fuzz_support.h"
#include "history/history.h"
#include "platform/platform.h"
#include "run/run.h"
#include "transfers/transfers.h"

namespace {

using namespace last10ca;
using fuzzing::visible;

constexpr const char* kToday = "12-22-2026";

struct Board {
  std::string home;     // the board's directory
  std::string current;  // where the bulletin goes
};

std::string bulletin_path(const Board& board) {
  return board.current + "/" + kBulletinName;
}
std::string history_path(const Board& board) {
  return board.home + "/" + kHistoryFileName;
}

bool is_board_file(const std::string& name) {
  if (name == kCallerLogName || name == "bbs.dat" || name == "BBS.DAT" ||
      name == kHistoryFileName) {
    return true;
  }
  for (int node = 0; node <= kHighestNode; ++node) {
    if (name == fuzzing::log_name(node)) return true;
  }
  return false;
}

void expect_no_temporary_files(const Board& board) {
  for (const std::string& name : fuzzing::entries_of(board.home)) {
    FUZZ_EXPECT(is_board_file(name), "left in the home directory: " + visible(name));
  }
  for (const std::string& name : fuzzing::entries_of(board.current)) {
    FUZZ_EXPECT(name == kBulletinName, "left in the current directory: " + visible(name));
  }
}

// 21 lines, each ended by CR LF, nothing after the last.
void expect_whole_history(std::string_view text) {
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  FUZZ_EXPECT(lines == 21 && text.size() >= 2 && text.substr(text.size() - 2) == "\r\n",
              "history file of " + std::to_string(lines) + " lines");
}

// The LAST10CA_SIMD values a run may meet: unset, each cap, and one that
// caps nothing.
const char* const kSimdCaps[] = {nullptr, "none", "128", "256", "512", "avx2"};

// The search path of a run with the cap that the input's last byte picks.
SimdPath path_of_input(const std::uint8_t* data, std::size_t size) {
  static const std::vector<SimdPath> paths = search_paths_of_this_cpu();
  const char* cap = kSimdCaps[(size > 0 ? data[size - 1] : 0) % std::size(kSimdCaps)];
  return capped_search_path(paths, cap == nullptr ? std::nullopt : std::optional<std::string>(cap));
}

// The steps of a run after the home directory lookup, the bulletin going to
// the board's current directory; `bulletin_written` is set once it is.
void run_steps(WorkingState& state, const Board& board, SimdPath path, bool& bulletin_written) {
  start_run(state);
  state.todays_date = kToday;
  load_history(state);
  scan_caller_log(state);
  read_daily_totals(state);
  scan_transfer_logs(state, {.path = path});
  platform::replace_file(state.names, bulletin_path(board), bulletin_text(state));
  bulletin_written = true;
  save_history(state);
}

void run_once(const Board& board, SimdPath path) {
  const std::string previous_bulletin = fuzzing::read_file(bulletin_path(board));
  const std::string previous_history = fuzzing::read_file(history_path(board));
  WorkingState state;
  state.home_directory = board.home + "\\";
  bool bulletin_written = false;
  try {
    run_steps(state, board, path, bulletin_written);
  } catch (const RunError& error) {
    FUZZ_EXPECT(fuzzing::is_named_error(error), "unnamed error " + visible(error.name));
    const std::string bulletin = fuzzing::read_file(bulletin_path(board));
    FUZZ_EXPECT(bulletin == (bulletin_written ? bulletin_text(state) : previous_bulletin),
                "bulletin after " + error.name);
    FUZZ_EXPECT(fuzzing::read_file(history_path(board)) == previous_history,
                "history file after " + error.name);
    expect_no_temporary_files(board);
    return;
  }
  const std::string bulletin = fuzzing::read_file(bulletin_path(board));
  FUZZ_EXPECT(bulletin == bulletin_text(state), "bulletin file is not the bulletin of the run");
  fuzzing::check_bulletin(bulletin, state);
  const std::string history = fuzzing::read_file(history_path(board));
  FUZZ_EXPECT(history == history_text(state), "history file is not the history of the run");
  expect_whole_history(history);
  expect_no_temporary_files(board);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Board board{fuzzing::scratch_directory("home"), fuzzing::scratch_directory("current")};
  fuzzing::empty_directory(board.home);
  fuzzing::empty_directory(board.current);
  fuzzing::write_board(board.home, fuzzing::sections(fuzzing::as_text(data, size)));
  const SimdPath path = path_of_input(data, size);
  run_once(board, path);
  run_once(board, path);
  return 0;
}
