// Built on the text file primitives, which open a file for reading and fail
// on a missing one instead of creating it.
#include "platform/read_only.h"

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

}  // namespace last10ca::platform
