// What the platform's own files share over the system's calls (system.h):
// writing all of a text, and opening an existing file by its host path.
#pragma once

#include <string>
#include <string_view>

#include "platform/system.h"

namespace last10ca::platform {

// Writes every byte, as many calls as it takes; the first error.
system::Error write_all(system::Handle handle, std::string_view bytes);

// Opens an existing file for reading; throws its DOS error.
system::Handle open_existing(const std::string& path, const std::string& dos_name);

}  // namespace last10ca::platform
