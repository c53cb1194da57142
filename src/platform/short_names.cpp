/*
 * Builds the 8.3 names used beside a file being replaced and recognises them again; making and
 * matching share one builder, so the two cannot drift apart.
 */
#include "platform/short_names.h"

#include "core/text.h"
#include "platform/system.h"

namespace last10ca::platform {
namespace {

// A file's name split into the part before its extension (with its
// directory) and the extension's first letter ('_' where it has none).
void split_extension(const std::string& path, std::string& stem, char& letter) {
  const std::size_t dot = path.find_last_of('.');
  const std::size_t directory = system::directory_part(path).size();
  // A dot inside the directory part is no extension: for "A.B/FILE" the stem stays whole and the
  // letter is '_'.
  const bool has_extension = dot != std::string::npos && dot >= directory;
  stem = has_extension ? path.substr(0, dot) : path;
  letter = has_extension && dot + 1 < path.size() ? path[dot + 1] : '_';
}

}  // namespace

std::string short_temporary_name(const std::string& path, char unique) {
  std::string stem;
  char letter = '_';
  split_extension(path, stem, letter);
  // Clearing bit 0x20 turns 't' into 'T' and leaves '_' as it is, so "NEWS.txt" with '3' gives
  // "NEWS.~T3".
  return stem + ".~" + static_cast<char>(letter & ~0x20) + unique;
}

bool is_short_temporary_name_of(std::string_view name, std::string_view file_name) {
  const std::string wanted = upper_case(short_temporary_name(std::string(file_name), '?'));
  const std::string upper_name = upper_case(name);
  if (upper_name.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (wanted[i] != '?' && wanted[i] != upper_name[i]) return false;
  }
  // The loop skipped the '?' at the end, so the last character is checked here; '!' is not among
  // the unique parts, which keeps a waiting file from matching.
  return kShortUniqueParts.find(upper_name.back()) != std::string_view::npos;
}

std::string waiting_name(const std::string& path) {
  return short_temporary_name(path, '!');
}

}  // namespace last10ca::platform
