// What the platform's own files share over the system's calls (system.h):
// writing all of a text, opening an existing file by its host path, and
// the error of a file that could not be opened.
#pragma once

#include <string>
#include <string_view>

#include "platform/system.h"

namespace last10ca::platform {

// Writes every byte, as many calls as it takes; the first error.
system::Error write_all(system::Handle handle, std::string_view bytes);

// Opens an existing file for reading; throws its DOS error.
system::Handle open_existing(const std::string& path, const std::string& dos_name);

// What stands at `path`, links not followed unless `follow_links`. Throws
// "Path/File access error" for any failure but a missing name, with the
// first directory on its way that may not be entered as the cause.
system::Status status_of(const std::string& path, const std::string& subject, bool follow_links);

// Throws the DOS error of a file that could not be opened or created. Where
// a directory on its way does not exist or is no directory, that is "Path
// not found", with that directory, as it is on disk, as the cause.
[[noreturn]] void fail_to_open(system::Error error, const std::string& path,
                               const std::string& dos_name);

}  // namespace last10ca::platform
