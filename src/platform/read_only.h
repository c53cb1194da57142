// Reading a host file without changing anything: for the run that only
// explains itself (last10ca --explain), which must not create the missing
// binary files that a normal run creates empty.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace last10ca::platform {

// The file opened for reading as raw bytes, as open_binary() opens it;
// nothing when it is missing (file_exists()). Never creates a file.
std::optional<BinaryFile> open_binary_if_present(const std::string& dos_name);

// Whether a directory stands at the name as pcexpress spells it, taken as
// the host's own name (POSIX: with "\" read as "/"). The platform finds
// the home directory by that spelling first, so a directory there is the
// one a run uses; without one the run may still find it by matching the
// case of each name, so no answer is not a sure "missing".
bool directory_spelled_exists(const std::string& spelling);

// The host's full name of an open file (its path on POSIX), as far as the
// host tells it; empty when it does not.
std::string host_name_of_open_file(std::intptr_t handle);

}  // namespace last10ca::platform
