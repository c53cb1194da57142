// Inside the platform layer only: DOS names to host names (names.cpp).
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace last10ca::platform {

// The host name of a DOS name: on a host whose names have case each
// component is matched against its directory's entries; elsewhere the name
// as it is.
std::string host_path(Names& names, const std::string& dos_name);
// The entries of a host directory, listed once per run.
const std::vector<std::string>& listing_of(Names& names, const std::string& directory,
                                           const std::string& subject);
// The same, or nothing when the directory cannot be read; nothing fails.
const std::vector<std::string>* readable_listing(Names& names, const std::string& directory);
// A name the program has just created or deleted, for a remembered listing.
void note_new_entry(Names& names, const std::string& path);
void note_deleted_entry(Names& names, const std::string& path);

}  // namespace last10ca::platform
