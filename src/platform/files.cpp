// Files by DOS names on every operating system, built on the system's own
// calls (system.h): existence, binary files read at offsets (a missing
// host file created empty), and the handle that every open file owns. The
// text files, the files the program writes and the console have files of
// their own (text_files.cpp, written_files.cpp, console.cpp).
#include <algorithm>
#include <optional>
#include <vector>

#include "core/error.h"
#include "platform/handles.h"
#include "platform/platform.h"
#include "platform/resolve.h"
#include "platform/system.h"

namespace last10ca::platform {

OwnedHandle::~OwnedHandle() {
  system::close(value);
}

system::Error write_all(system::Handle handle, std::string_view bytes) {
  while (!bytes.empty()) {
    system::Error error = 0;
    const std::size_t written = system::write_some(handle, bytes, error);
    if (error != 0) return error;
    bytes.remove_prefix(written);
  }
  return 0;
}

namespace {

// A host directory as the sysop would type it: without its last separator,
// unless it is the root.
std::string shown_directory(const std::string& directory) {
  if (directory.size() <= 1 || directory.back() == ':') return directory;
  const std::string without = directory.substr(0, directory.size() - 1);
  return without.back() == ':' ? directory : without;
}

// The directories on the way to `path`, from the top down, each with its
// last separator.
std::vector<std::string> directories_on_the_way(const std::string& path) {
  std::vector<std::string> on_the_way;
  for (std::string directory = system::directory_part(path); !directory.empty();) {
    on_the_way.push_back(directory);
    const std::string up = system::directory_part(directory.substr(0, directory.size() - 1));
    if (up.size() >= directory.size()) break;
    directory = up;
  }
  std::reverse(on_the_way.begin(), on_the_way.end());
  return on_the_way;
}

// For a name that the system calls missing: the first directory on its way
// that does not exist, or is no directory, with what is wrong with it;
// nothing when each is a directory (the file itself is missing then).
std::optional<std::string> broken_directory(const std::string& path, const std::string& subject) {
  for (const std::string& directory : directories_on_the_way(path)) {
    const std::string shown = shown_directory(directory);
    const system::Status status = status_of(shown, subject, true);
    if (status.exists && status.directory) continue;
    if (status.exists) return shown + " is not a directory";
    // The name as it was looked for, in the directory that holds none of it.
    const std::string parent = system::directory_part(shown);
    const std::string name = shown.substr(parent.size());
    return "no directory " + name + (parent.empty() ? "" : " in " + shown_directory(parent));
  }
  return std::nullopt;
}

}  // namespace

system::Status status_of(const std::string& path, const std::string& subject, bool follow_links) {
  system::Error error = 0;
  const system::Status status = system::status_at(path, follow_links, error);
  if (error == 0) return status;
  for (const std::string& directory : directories_on_the_way(path)) {
    const std::string shown = shown_directory(directory);
    if (!system::may_enter(shown)) {
      fail(kAccessError, subject, "the directory " + shown + " cannot be entered");
    }
  }
  fail(kAccessError, subject);
}

void fail_to_open(system::Error error, const std::string& path, const std::string& dos_name) {
  if (system::means_missing(error)) {
    if (const std::optional<std::string> cause = broken_directory(path, dos_name)) {
      fail(kPathNotFound, dos_name, *cause);
    }
  }
  system::fail_with(error, path, dos_name);
}

system::Handle open_existing(const std::string& path, const std::string& dos_name) {
  system::Error error = 0;
  const system::Handle handle = system::open_for_reading(path, error);
  if (handle == system::kNoHandle) fail_to_open(error, path, dos_name);
  return handle;
}

namespace {

BinaryFile binary_file(system::Handle handle, const std::string& name) {
  BinaryFile file;
  file.handle.value = handle;
  file.name = name;
  return file;
}

// The board has not written this file yet: it is started empty, as the
// board itself would find it, but only where nothing stands at the name, so
// that a link that leads nowhere ("Path/File access error") cannot make the
// run create a file wherever it points.
system::Handle create_missing(Names& names, const std::string& path, const std::string& dos_name,
                              system::Error& error) {
  system::Handle handle = system::create_for_reading(path, error);
  if (handle != system::kNoHandle) {
    note_new_entry(names, path);
    return handle;
  }
  if (status_of(path, dos_name, false).exists) {
    // The board's own file, created in between, or a link that leads nowhere.
    handle = system::open_for_reading(path, error);
    if (handle == system::kNoHandle && system::means_missing(error)) fail(kAccessError, dos_name);
  }
  return handle;
}

// What would make create_missing fail, found without creating anything:
// something at the name (a link that leads nowhere), a directory that does
// not exist, or one where the runner may not create files.
void refuse_where_creation_fails(const std::string& path, const std::string& dos_name,
                                 system::Error missing) {
  if (status_of(path, dos_name, false).exists) fail(kAccessError, dos_name);
  const std::string directory = system::directory_part(path);
  if (!directory.empty() && !status_of(directory, dos_name, true).directory) {
    fail_to_open(missing, path, dos_name);
  }
  if (!system::may_create_files_in(directory)) fail(kAccessError, dos_name);
}

}  // namespace

// A directory is no file, and DOS's own existence test passes over hidden
// and system files.
FilePresence file_presence(Names& names, const std::string& dos_name) {
  const system::Status status = status_of(host_path(names, dos_name), dos_name, true);
  if (!status.exists || status.directory) return FilePresence::none;
  return status.hidden ? FilePresence::hidden : FilePresence::plain;
}

bool file_exists(Names& names, const std::string& dos_name) {
  return file_presence(names, dos_name) == FilePresence::plain;
}

std::optional<BinaryFile> open_binary(Names& names, const std::string& dos_name,
                                      MissingFile missing) {
  const std::string path = host_path(names, dos_name);
  system::Error error = 0;
  system::Handle handle = system::open_for_reading(path, error);
  if (handle == system::kNoHandle && system::means_missing(error)) {
    if (missing == MissingFile::leave_missing) {
      refuse_where_creation_fails(path, dos_name, error);
      return std::nullopt;
    }
    handle = create_missing(names, path, dos_name, error);
  }
  if (handle == system::kNoHandle) fail_to_open(error, path, dos_name);
  return binary_file(handle, dos_name);
}

BinaryFile open_binary(Names& names, const std::string& dos_name) {
  return *open_binary(names, dos_name, MissingFile::create_empty);
}

BinaryFile open_for_offset_reads(Names& names, const std::string& dos_name) {
  return binary_file(open_existing(host_path(names, dos_name), dos_name), dos_name);
}

std::string host_name_of(Names& names, const std::string& dos_name) {
  return host_path(names, dos_name);
}

std::uint64_t file_length(const BinaryFile& file) {
  system::Error error = 0;
  const std::uint64_t length = system::length_of(file.handle.value, error);
  if (error != 0) system::fail_with(error, file.name, file.name);
  return length;
}

std::size_t read_bytes(const BinaryFile& file, std::uint64_t offset, char* into, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    system::Error error = 0;
    const std::size_t got =
        system::read_some_at(file.handle.value, offset + done, into + done, size - done, error);
    if (error != 0) system::fail_with(error, file.name, file.name);
    if (got == 0) break;
    done += got;
  }
  return done;
}

void read_at(const BinaryFile& file, std::uint64_t offset, std::uint8_t* out, std::size_t size) {
  const std::size_t done = read_bytes(file, offset, reinterpret_cast<char*>(out), size);
  std::fill(out + done, out + size, std::uint8_t{0});
}

void close_binary(BinaryFile& file) {
  system::close(file.handle.value);
}

}  // namespace last10ca::platform
