// The path of an open file, from the kernel's list of a process's open
// files; hosts without /proc give none.
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/read_only.h"

namespace last10ca::platform {

std::string host_name_of_open_file(std::intptr_t handle) {
  const std::string link = "/proc/self/fd/" + std::to_string(handle);
  std::vector<char> path(4096);
  const ssize_t length = readlink(link.c_str(), path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return std::string();
  return std::string(path.data(), static_cast<std::size_t>(length));
}

}  // namespace last10ca::platform
