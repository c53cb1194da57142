// Built on the text file primitives, which open a file for reading and fail
// on a missing one instead of creating it.
#include "platform/read_only.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

namespace last10ca::platform {

std::optional<BinaryFile> open_binary_if_present(const std::string& dos_name) {
  if (!file_exists(dos_name)) return std::nullopt;
  TextFile text = open_text(dos_name);
  BinaryFile file;
  file.handle = std::exchange(text.handle, -1);
  file.name = text.name;
  return file;
}

bool directory_spelled_exists(const std::string& spelling) {
  std::string name = spelling;
#ifndef _WIN32
  std::replace(name.begin(), name.end(), '\\', '/');
#endif
  std::error_code error;
  return !name.empty() && std::filesystem::is_directory(name, error);
}

}  // namespace last10ca::platform
