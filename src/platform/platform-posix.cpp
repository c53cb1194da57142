// The operating system seen from a POSIX host. DOS names are mapped onto the
// file system here: "\" and "/" both separate components, and a component
// that does not exist as spelled is looked up among the directory's entries
// without regard to the case of a to z.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/platform.h"
#include "platform/read_some.h"
#include "platform/text.h"

extern char** environ;

namespace last10ca::platform {
namespace {

constexpr std::size_t kTextBufferSize = std::size_t{1} << 20;

bool path_exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

bool is_directory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The entry of `directory` that matches `component` case-insensitively; the
// first in byte order when several do, so the choice does not depend on the
// order in which the directory lists them.
std::string matching_entry(const std::string& directory, const std::string& component) {
  DIR* listing = opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) return component;
  std::string wanted = upper_case(component);
  std::string best;
  while (dirent* entry = readdir(listing)) {
    std::string name = entry->d_name;
    if (upper_case(name) == wanted && (best.empty() || name < best)) best = name;
  }
  closedir(listing);
  return best.empty() ? component : best;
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

// The host path of a DOS name. Components that match nothing keep the
// program's spelling, which is the name a created file gets.
std::string host_path(const std::string& dos_name) {
  bool absolute = !dos_name.empty() && (dos_name.front() == '\\' || dos_name.front() == '/');
  std::string path = absolute ? "/" : "";
  std::vector<std::string> components = components_of(dos_name);
  for (std::size_t i = 0; i < components.size(); ++i) {
    const std::string& component = components[i];
    std::string chosen = component;
    if (component != "." && component != ".." && !path_exists(path + component)) {
      chosen = matching_entry(path, component);
    }
    path += chosen;
    if (i + 1 < components.size()) path += '/';
  }
  if (path.empty()) path = ".";
  return path;
}

std::string parent_of(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

[[noreturn]] void fail_with_errno(int error, const std::string& path, const std::string& dos_name) {
  switch (error) {
    case ENOENT:
      fail(is_directory(parent_of(path)) ? kFileNotFound : kPathNotFound, dos_name);
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      fail(kPathNotFound, dos_name);
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      fail(kDiskFull, dos_name);
    case ENOMEM:
      fail(kOutOfMemory, dos_name);
    default:
      fail(kAccessError, dos_name);
  }
}

// 0 when all bytes were written, else the errno of the failed write.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// A file-size limit must show as a failed write ("Disk full"), not end the
// process with a signal.
void keep_writes_from_signalling() {
  static bool done = false;
  if (!done) {
    signal(SIGXFSZ, SIG_IGN);
    done = true;
  }
}

mode_t mode_for_new_files() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

void close_handle(std::intptr_t& handle) {
  if (handle >= 0) close(static_cast<int>(handle));
  handle = -1;
}

// The board's files are regular files; anything else under their names is
// refused: a FIFO would hold the run until some program wrote to it, a
// device such as /dev/zero would never end. So that a FIFO is refused
// rather than waited for, files are opened without waiting (O_NONBLOCK),
// which changes nothing for a regular file.
constexpr int kWithoutWaiting = O_NONBLOCK;

void refuse_unless_regular_file(int fd, const std::string& dos_name) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    fail(kAccessError, dos_name);
  }
}

}  // namespace

BinaryFile::~BinaryFile() {
  close_handle(handle);
}

TextFile::~TextFile() {
  close_handle(handle);
}

bool file_exists(const std::string& dos_name) {
  struct stat info {};
  return stat(host_path(dos_name).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

void delete_file(const std::string& dos_name) {
  std::string path = host_path(dos_name);
  if (unlink(path.c_str()) != 0) {
    int error = errno;
    fail_with_errno(error, path, dos_name);
  }
}

void write_file(const std::string& dos_name, std::string_view bytes) {
  keep_writes_from_signalling();
  std::string path = host_path(dos_name);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | kWithoutWaiting,
                mode_for_new_files());
  if (fd < 0) {
    int error = errno;
    fail_with_errno(error, path, dos_name);
  }
  refuse_unless_regular_file(fd, dos_name);
  int error = write_all(fd, bytes);
  if (close(fd) != 0 && error == 0) error = errno;
  if (error != 0) fail_with_errno(error, path, dos_name);
}

void replace_file(const std::string& dos_name, std::string_view bytes) {
  keep_writes_from_signalling();
  std::string path = host_path(dos_name);
  std::string directory = parent_of(path);
  std::string temporary_name = directory + "/." + base_of(path) + ".XXXXXX";
  std::vector<char> temporary(temporary_name.begin(), temporary_name.end());
  temporary.push_back('\0');
  int fd = mkstemp(temporary.data());
  if (fd < 0) {
    int error = errno;
    fail_with_errno(error, path, dos_name);
  }
  struct stat old {};
  mode_t mode = stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : mode_for_new_files();
  int error = 0;
  if (fchmod(fd, mode) != 0) error = errno;
  if (error == 0) error = write_all(fd, bytes);
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(temporary.data(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    unlink(temporary.data());
    fail_with_errno(error, path, dos_name);
  }
  int directory_fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory_fd >= 0) {
    fsync(directory_fd);
    close(directory_fd);
  }
}

BinaryFile open_binary(const std::string& dos_name) {
  std::string path = host_path(dos_name);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | kWithoutWaiting);
  if (fd < 0 && errno == ENOENT && is_directory(parent_of(path))) {
    // The board has not written this file yet: start it empty, as the
    // board itself would find it.
    fd = open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | kWithoutWaiting, mode_for_new_files());
  }
  if (fd < 0) {
    int error = errno;
    fail_with_errno(error, path, dos_name);
  }
  refuse_unless_regular_file(fd, dos_name);
  BinaryFile file;
  file.handle = fd;
  file.name = dos_name;
  return file;
}

std::uint64_t file_length(const BinaryFile& file) {
  struct stat info {};
  if (fstat(static_cast<int>(file.handle), &info) != 0) {
    int error = errno;
    fail_with_errno(error, file.name, file.name);
  }
  return static_cast<std::uint64_t>(info.st_size);
}

void read_at(const BinaryFile& file, std::uint64_t offset, std::uint8_t* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t got = pread(static_cast<int>(file.handle), out + done, size - done,
                        static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      fail_with_errno(error, file.name, file.name);
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  std::fill(out + done, out + size, std::uint8_t{0});
}

void close_binary(BinaryFile& file) {
  close_handle(file.handle);
}

TextFile open_text(const std::string& dos_name) {
  std::string path = host_path(dos_name);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | kWithoutWaiting);
  if (fd < 0) {
    int error = errno;
    fail_with_errno(error, path, dos_name);
  }
  refuse_unless_regular_file(fd, dos_name);
  TextFile file;
  file.handle = fd;
  file.name = dos_name;
  file.buffer.resize(kTextBufferSize);
  return file;
}

std::size_t read_some(const TextFile& file, char* into, std::size_t size) {
  for (;;) {
    ssize_t got = read(static_cast<int>(file.handle), into, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) {
      int error = errno;
      fail_with_errno(error, file.name, file.name);
    }
  }
}

void close_text(TextFile& file) {
  close_handle(file.handle);
}

std::size_t read_text_bytes_at(const TextFile& file, std::uint64_t offset, char* into,
                               std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t got = pread(static_cast<int>(file.handle), into + done, size - done,
                        static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int error = errno;
      fail_with_errno(error, file.name, file.name);
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::uint64_t text_file_length(const TextFile& file) {
  struct stat info {};
  if (fstat(static_cast<int>(file.handle), &info) != 0) {
    int error = errno;
    fail_with_errno(error, file.name, file.name);
  }
  return static_cast<std::uint64_t>(info.st_size);
}

std::optional<std::string> environment_variable(const std::string& name) {
  if (const char* value = std::getenv(name.c_str())) return std::string(value);
  std::string wanted = upper_case(name);
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view pair(*entry);
    std::size_t equals = pair.find('=');
    if (equals != std::string_view::npos && upper_case(pair.substr(0, equals)) == wanted) {
      return std::string(pair.substr(equals + 1));
    }
  }
  return std::nullopt;
}

CurrentDirectoryTurn::CurrentDirectoryTurn(CurrentDirectoryTurn&& other) noexcept
    : handle(other.handle) {
  other.handle = -1;
}
// Closing the directory gives the lock back.
CurrentDirectoryTurn::~CurrentDirectoryTurn() {
  close_handle(handle);
}

// An advisory lock on the directory itself: every run takes the same one,
// whatever the batch file's state, and a run that dies gives it back.
CurrentDirectoryTurn take_turn_in_current_directory() {
  CurrentDirectoryTurn turn;
  int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return turn;
  int locked = flock(fd, LOCK_EX);
  while (locked != 0 && errno == EINTR) locked = flock(fd, LOCK_EX);
  if (locked != 0) {
    close(fd);
    return turn;
  }
  turn.handle = fd;
  return turn;
}

std::string todays_date() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", local.tm_mon + 1, local.tm_mday,
                local.tm_year + 1900);
  return text;
}

void report_error(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t written = write(2, text.data() + done, text.size() - done);
    if (written <= 0) break;
    done += static_cast<std::size_t>(written);
  }
}

}  // namespace last10ca::platform
