// The explaining run over a generated board, the input's sections as the
// run target's (LASTCALL.DAT, BBS.DAT, last10ca.dat, then UDLOG0.TXT to
// UDLOG9.TXT). It must change no file of either directory, print no escape
// byte, and end as a run of the same board then ends: both normally, or
// both with the same error about the same file.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "core/error.h"
#include "core/state.h"
#include "fuzz_support.h"
#include "run/explain.h"
#include "run/run.h"

namespace {

using fuzzing::visible;

std::map<std::string, std::string> files_of(const std::string& directory) {
  std::map<std::string, std::string> files;
  for (const std::string& name : fuzzing::entries_of(directory)) {
    files[name] = fuzzing::read_file(directory + "/" + name);
  }
  return files;
}

// How a run ended: nothing for a normal end, else its error.
std::optional<last10ca::RunError> explained(std::string& report) {
  last10ca::WorkingState state;
  try {
    last10ca::explain_run(state, report);
  } catch (const last10ca::RunError& error) {
    return error;
  }
  return std::nullopt;
}

std::optional<last10ca::RunError> ran() {
  last10ca::WorkingState state;
  try {
    last10ca::run(state);
  } catch (const last10ca::RunError& error) {
    return error;
  }
  return std::nullopt;
}

std::string ending(const std::optional<last10ca::RunError>& error) {
  return error ? error->name + ": " + visible(error->subject) : "a normal end";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& home = fuzzing::scratch_directory("home");
  const std::string& current = fuzzing::scratch_directory("current");
  fuzzing::empty_directory(home);
  fuzzing::empty_directory(current);
  fuzzing::write_board(home, fuzzing::sections(fuzzing::as_text(data, size)));
  setenv("pcexpress", home.c_str(), 1);
  if (chdir(current.c_str()) != 0) fuzzing::finding("cannot enter " + current);

  const auto home_before = files_of(home);
  const auto current_before = files_of(current);
  std::string report;
  const std::optional<last10ca::RunError> explain_end = explained(report);
  FUZZ_EXPECT(files_of(home) == home_before, "the report changed the home directory");
  FUZZ_EXPECT(files_of(current) == current_before, "the report changed the current directory");
  FUZZ_EXPECT(report.find('\x1b') == std::string::npos, "an escape byte in the report");
  const std::optional<last10ca::RunError> run_end = ran();
  FUZZ_EXPECT(ending(explain_end) == ending(run_end),
              "the report ended with " + ending(explain_end) + ", the run with " + ending(run_end));
  return 0;
}
