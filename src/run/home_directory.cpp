#include "run/home_directory.h"

#include "core/error.h"
#include "core/lines.h"
#include "core/text.h"
#include "platform/platform.h"

namespace last10ca {

std::string home_directory_from(std::string_view captured_line) {
  std::string home = trim_blanks(upper_case(captured_line));
  if (home.empty() || home.back() != '\\') home += '\\';
  return home;
}

std::string look_up_home_directory(Names& names) {
  // Deleted on every way out of this step, a failure's included.
  platform::ScratchFile batch = platform::create_scratch_file(names, kBatchFileName);
  platform::write_scratch_file(batch, kBatchLine);
  platform::run_batch_file(batch, kBatchLine);
  platform::TextFile captured = platform::read_back(batch);
  std::string line(platform::read_line(captured));
  platform::close_text(captured);
  platform::delete_scratch_file(batch);
  return home_directory_of_captured_line(names, line);
}

namespace {

// What the command interpreter leaves in the batch file's first line: the
// echoed value, the blank before ">" and the line end, read back as a text
// file is read.
std::string captured_line(const std::string& value) {
  const std::string echoed = value + " \r\n";
  const std::string_view text = text_before_end_mark(echoed);
  if (text.empty()) fail(kInputPastEnd, kBatchFileName);
  return std::string(line_at(text, 0));
}

}  // namespace

std::string read_home_directory_directly(Names& names, DirectHomeRead& found) {
  platform::check_scratch_allowed(kBatchFileName);
  found.scratch_file_allowed = true;
  found.pcexpress = platform::environment_variable("pcexpress");
  found.variable_read = true;
  return home_directory_of_captured_line(names, captured_line(found.pcexpress.value_or("")));
}

std::string home_directory_of_captured_line(Names& names, const std::string& line) {
  // Without the variable every file would be looked for, and created, in
  // the root directory.
  if (trim_blanks(line).empty()) {
    fail(kPathNotFound, "the environment variable pcexpress is not set to the board's directory");
  }
  std::string home = home_directory_from(line);
  // The upper-cased text names no directory of a host whose names have case
  // where a directory cannot be listed; the platform then takes this one.
  platform::note_home_directory_spelling(names, home, trim_blanks(line));
  return home;
}

}  // namespace last10ca
