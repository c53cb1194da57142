// Inside the platform layer only: the 8.3 names of the files that a replace
// makes beside the file it replaces, where names are DOS's (8 letters, a
// dot, 3): "NAME.~En" for a temporary file being written (n a digit or a
// letter), and "NAME.~E!" for the whole new file that waits to take the
// old one's place where a replace goes in steps (system.h,
// kReplacesInSteps). E is the first letter of the file's extension.
#pragma once

#include <string>
#include <string_view>

namespace last10ca::platform {

// The unique parts of temporary names, one after another.
inline constexpr std::string_view kShortUniqueParts = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// "NAME.~En" beside `path`, n the unique part.
std::string short_temporary_name(const std::string& path, char unique);
// Whether the entry `name` is one of those for `file_name`, in any case.
bool is_short_temporary_name_of(std::string_view name, std::string_view file_name);
// "NAME.~E!" beside `path`.
std::string waiting_name(const std::string& path);

}  // namespace last10ca::platform
