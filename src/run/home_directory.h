// Finds the board's home directory: the environment variable pcexpress,
// echoed by the command interpreter into PCEPATH.BAT and read back.
#pragma once

#include <string>

namespace last10ca {

inline constexpr const char* kBatchFileName = "PCEPATH.BAT";
inline constexpr const char* kBatchFileReadName = "pcepath.bat";
inline constexpr const char* kBatchLine = "@echo %pcexpress% >PCEPATH.BAT\r\n";

// Upper case, blanks trimmed, ending in a backslash. Throws "Path not found"
// when pcexpress is unset or blank.
std::string look_up_home_directory();

// The captured line turned into the home directory text.
std::string home_directory_from(std::string_view captured_line);

}  // namespace last10ca
