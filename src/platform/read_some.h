// Inside the platform layer only: the one step of reading a text file that
// differs between operating systems.
#pragma once

#include <cstddef>

#include "platform/platform.h"

namespace last10ca::platform {

// Up to `size` bytes from the file's position into `into`; 0 at the end of
// the file. Throws RunError when the read fails.
std::size_t read_some(const TextFile& file, char* into, std::size_t size);

}  // namespace last10ca::platform
