// The full path of an open file as Windows names it.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <vector>

#include "platform/read_only.h"

namespace last10ca::platform {

std::string host_name_of_open_file(std::intptr_t handle) {
  std::vector<char> path(MAX_PATH * 4);
  const DWORD length =
      GetFinalPathNameByHandleA(reinterpret_cast<HANDLE>(handle), path.data(),
                                static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
  if (length == 0 || length >= path.size()) return std::string();
  std::string name(path.data(), length);
  // The \\?\ before a drive letter is the API's, not the sysop's.
  if (name.rfind("\\\\?\\", 0) == 0) name.erase(0, 4);
  return name;
}

}  // namespace last10ca::platform
