// DOS names on a host whose names have case: "\" and "/" both separate
// components, and a component that does not exist as spelled is looked up
// among the directory's entries without regard to the case of a to z.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/text.h"
#include "platform/handles.h"
#include "platform/platform.h"
#include "platform/resolve.h"
#include "platform/system.h"

namespace last10ca::platform {
namespace {

using Listing = std::vector<std::string>;

std::string name_in_directory(const std::string& path) {
  return path.substr(system::directory_part(path).size());
}

bool path_exists(const std::string& path, const std::string& dos_name) {
  return status_of(path, dos_name, false).exists;
}

// The entry of `directory` that matches `component` case-insensitively; the
// first in byte order when several do, so the choice does not depend on the
// order in which the directory lists them.
std::optional<std::string> matching_entry(Names& names, const std::string& directory,
                                          const std::string& component,
                                          const std::string& dos_name) {
  const std::string wanted = upper_case(component);
  std::optional<std::string> best;
  for (const std::string& name : listing_of(names, directory, dos_name)) {
    if (upper_case(name) == wanted && (!best || name < *best)) best = name;
  }
  return best;
}

// The host's name for a component in `directory`: the spelling pcexpress
// gave, where there is one, or the program's own spelling, when either
// exists; otherwise the entry that matches it without regard to case. A
// component that matches nothing keeps the program's spelling, which is
// the name a created file gets.
std::string host_component(Names& names, const std::string& directory, const std::string& component,
                           const std::string* spelling, const std::string& dos_name) {
  if (component == "." || component == "..") return component;
  if (spelling && path_exists(directory + *spelling, dos_name)) return *spelling;
  if (path_exists(directory + component, dos_name)) return component;
  return matching_entry(names, directory, component, dos_name).value_or(component);
}

std::vector<std::string> components_of(const std::string& dos_name) {
  std::vector<std::string> components;
  std::string current;
  for (char c : dos_name) {
    if (c == '\\' || c == '/') {
      if (!current.empty()) components.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) components.push_back(current);
  return components;
}

bool is_absolute(const std::string& dos_name) {
  return !dos_name.empty() && (dos_name.front() == '\\' || dos_name.front() == '/');
}

// The spelling pcexpress gave for component `index` of a DOS name whose
// components up to it are those of the home directory.
const std::string* spelling_from_pcexpress(const Names& names,
                                           const std::vector<std::string>& components,
                                           std::size_t index, bool absolute) {
  const std::vector<std::string>& home = names.home_components;
  if (index >= home.size() || absolute != names.home_is_absolute) return nullptr;
  if (!std::equal(components.begin(), components.begin() + static_cast<long>(index) + 1,
                  home.begin())) {
    return nullptr;
  }
  return &names.home_spelling[index];
}

// What the run has learnt of a DOS directory, or of a host directory's
// entries; null where nothing yet.
const std::string* known_host_directory(const Names& names, const std::string& dos_directory) {
  for (const Names::Directory& known : names.directories) {
    if (known.dos == dos_directory) return &known.host;
  }
  return nullptr;
}

Listing* known_listing(Names& names, const std::string& directory) {
  for (Names::DirectoryListing& known : names.listings) {
    if (known.directory == directory) return &known.entries;
  }
  return nullptr;
}

// The host directory of the first `count` components of a DOS name, each
// remembered under the DOS text that leads to it.
std::string host_directory(Names& names, const std::vector<std::string>& components,
                           std::size_t count, bool absolute, const std::string& dos_name) {
  std::string directory = absolute ? "/" : "";
  std::string dos_directory = directory;
  for (std::size_t i = 0; i < count; ++i) {
    dos_directory += components[i] + "/";
    if (const std::string* known = known_host_directory(names, dos_directory)) {
      directory = *known;
      continue;
    }
    const std::string* spelling = spelling_from_pcexpress(names, components, i, absolute);
    directory += host_component(names, directory, components[i], spelling, dos_name) + "/";
    names.directories.push_back({dos_directory, directory});
  }
  return directory;
}

}  // namespace

namespace system {

std::string directory_part(const std::string& path) {
  const std::size_t end = path.find_last_of(kSeparators);
  return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

}  // namespace system

const Listing* readable_listing(Names& names, const std::string& directory) {
  if (Listing* known = known_listing(names, directory)) return known;
  system::Error error = 0;
  Listing entries = system::entries_of(directory, error);
  if (error != 0) return nullptr;
  return &names.listings.emplace_back(Names::DirectoryListing{directory, std::move(entries)})
              .entries;
}

const Listing& listing_of(Names& names, const std::string& directory, const std::string& subject) {
  if (const Listing* entries = readable_listing(names, directory)) return *entries;
  fail(kAccessError, subject);
}

void note_new_entry(Names& names, const std::string& path) {
  Listing* known = known_listing(names, system::directory_part(path));
  if (known == nullptr) return;
  Listing& entries = *known;
  const std::string name = name_in_directory(path);
  if (std::find(entries.begin(), entries.end(), name) == entries.end()) entries.push_back(name);
}

void note_deleted_entry(Names& names, const std::string& path) {
  Listing* known = known_listing(names, system::directory_part(path));
  if (known == nullptr) return;
  Listing& entries = *known;
  entries.erase(std::remove(entries.begin(), entries.end(), name_in_directory(path)),
                entries.end());
}

std::string host_path(Names& names, const std::string& dos_name) {
  if (!system::kNamesHaveCase) return dos_name;
  const std::vector<std::string> components = components_of(dos_name);
  const bool absolute = is_absolute(dos_name);
  if (components.empty()) return absolute ? "/" : ".";
  const std::string directory =
      host_directory(names, components, components.size() - 1, absolute, dos_name);
  return directory + host_component(names, directory, components.back(), nullptr, dos_name);
}

void note_home_directory_spelling(Names& names, const std::string& home_directory,
                                  const std::string& spelling) {
  if (!system::kNamesHaveCase) return;
  std::vector<std::string> home = components_of(home_directory);
  if (is_absolute(home_directory) != is_absolute(spelling) ||
      components_of(upper_case(spelling)) != home) {
    return;
  }
  names.home_components = std::move(home);
  names.home_spelling = components_of(spelling);
  names.home_is_absolute = is_absolute(spelling);
}

}  // namespace last10ca::platform
