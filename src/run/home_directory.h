// Finds the board's home directory: the environment variable pcexpress,
// echoed by the command interpreter into PCEPATH.BAT and read back. The file
// is read back and deleted through the handle it was created with: on a
// file system that tells the case of names apart, a "pcepath.bat" beside it
// is another file, and one that someone else may have put there.
#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"

namespace last10ca {

inline constexpr const char* kBatchFileName = "PCEPATH.BAT";
inline constexpr const char* kBatchLine = "@echo %pcexpress% >PCEPATH.BAT\r\n";

// Upper case, blanks trimmed, ending in a backslash. Throws "Path not found"
// when pcexpress is unset or blank. The caller holds the turn in the current
// directory (platform::take_turn_in_current_directory), for the batch file.
std::string look_up_home_directory(Names& names);

// What the stand-in for the run that writes nothing found, each part once
// it was reached, so that a failure leaves what came before.
struct DirectHomeRead {
  bool scratch_file_allowed = false;  // a run could create the batch file
  bool variable_read = false;
  std::optional<std::string> pcexpress;  // nothing when unset
};

// The same home directory, with no file written: pcexpress read directly and
// taken as the command interpreter would leave it in the batch file's first
// line. What stands at the batch file's name fails it as it fails a run.
std::string read_home_directory_directly(Names& names, DirectHomeRead& found);

// The checks and the home directory of a captured line: throws "Path not
// found" when it is blank, and tells the platform the spelling it came in.
std::string home_directory_of_captured_line(Names& names, const std::string& line);

// The captured line turned into the home directory text.
std::string home_directory_from(std::string_view captured_line);

}  // namespace last10ca
