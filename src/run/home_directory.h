// Finds the board's home directory: the environment variable pcexpress,
// echoed by the command interpreter into PCEPATH.BAT and read back. The file
// is read back and deleted through the handle it was created with: on a
// file system that tells the case of names apart, a "pcepath.bat" beside it
// is another file, and one that someone else may have put there.
#pragma once

#include <string>

#include "platform/platform.h"

namespace last10ca {

inline constexpr const char* kBatchFileName = "PCEPATH.BAT";
inline constexpr const char* kBatchLine = "@echo %pcexpress% >PCEPATH.BAT\r\n";

// Upper case, blanks trimmed, ending in a backslash. Throws "Path not found"
// when pcexpress is unset or blank.
std::string look_up_home_directory(Names& names);

// The checks and the home directory of a captured line: throws "Path not
// found" when it is blank, and tells the platform the spelling it came in.
std::string home_directory_of_captured_line(Names& names, const std::string& line);

// The captured line turned into the home directory text.
std::string home_directory_from(std::string_view captured_line);

}  // namespace last10ca
