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
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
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
static_assert(kTextBufferSize > kLongestLine,
              "read_line cuts a line only once it fills the buffer");

// Only these errors say that a name does not exist; any other (a disk
// error, a name that cannot be looked at) must not pass for a missing file.
bool means_missing(int error) {
  return error == ENOENT || error == ENOTDIR;
}

// The status of a host path, or nothing when it does not exist.
std::optional<struct stat> status_of(const std::string& path, const std::string& dos_name,
                                     bool follow_links = true) {
  struct stat info {};
  const int result =
      TEMP_FAILURE_RETRY(follow_links ? stat(path.c_str(), &info) : lstat(path.c_str(), &info));
  if (result == 0) return info;
  if (!means_missing(errno)) fail(kAccessError, dos_name);
  return std::nullopt;
}

bool path_exists(const std::string& path, const std::string& dos_name) {
  return status_of(path, dos_name, false).has_value();
}

bool is_directory(const std::string& path, const std::string& dos_name) {
  const std::optional<struct stat> info = status_of(path, dos_name);
  return info && S_ISDIR(info->st_mode);
}

// --- the names of one run ---------------------------------------------------

// A directory of the host is named by its path up to and including the
// final "/" ("" for the current directory, "/" for the root), so that a
// file's path is the directory's followed by the file's name.
std::string directory_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string name_in_directory(const std::string& path) {
  return path.substr(directory_of(path).size());
}

// The entries of a directory; none for one that cannot be listed.
using Listing = std::vector<std::string>;

// What one run remembers (NameMemory). The program's steps run one after
// the other in one thread, so one record serves the whole process.
struct RememberedNames {
  int holders = 0;
  std::map<std::string, std::string> directories;  // DOS directory text -> host directory
  std::map<std::string, Listing> listings;         // host directory -> its entries
  std::vector<std::string> home_components;        // as the home directory text has them
  std::vector<std::string> home_spelling;          // as pcexpress gave them
  bool home_is_absolute = false;
};

RememberedNames remembered;

bool names_are_remembered() {
  return remembered.holders > 0;
}

// A directory that cannot be listed (no read permission, gone) has no
// entries to match; any other failure ends the run.
Listing list_directory(const std::string& directory, const std::string& dos_name) {
  Listing names;
  DIR* listing = nullptr;
  do {
    listing = opendir(directory.empty() ? "." : directory.c_str());
  } while (listing == nullptr && errno == EINTR);
  if (listing == nullptr) {
    if (means_missing(errno) || errno == EACCES) return names;
    fail(kAccessError, dos_name);
  }
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(listing);
    if (entry != nullptr) {
      names.emplace_back(entry->d_name);
      continue;
    }
    if (errno == EINTR) continue;  // the failed read is made again
    const int error = errno;
    closedir(listing);
    if (error != 0) fail(kAccessError, dos_name);
    return names;
  }
}

const Listing& listing_of(const std::string& directory, const std::string& dos_name,
                          Listing& unremembered) {
  if (!names_are_remembered()) return unremembered = list_directory(directory, dos_name);
  auto found = remembered.listings.find(directory);
  if (found == remembered.listings.end()) {
    found = remembered.listings.emplace(directory, list_directory(directory, dos_name)).first;
  }
  return found->second;
}

// A name the program has just created or deleted, for a listing that is
// remembered.
void note_new_entry(const std::string& path) {
  auto found = remembered.listings.find(directory_of(path));
  if (found == remembered.listings.end()) return;
  Listing& names = found->second;
  const std::string name = name_in_directory(path);
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

void note_deleted_entry(const std::string& path) {
  auto found = remembered.listings.find(directory_of(path));
  if (found == remembered.listings.end()) return;
  Listing& names = found->second;
  names.erase(std::remove(names.begin(), names.end(), name_in_directory(path)), names.end());
}

// The entry of `directory` that matches `component` case-insensitively; the
// first in byte order when several do, so the choice does not depend on the
// order in which the directory lists them.
std::optional<std::string> matching_entry(const std::string& directory,
                                          const std::string& component,
                                          const std::string& dos_name) {
  Listing unremembered;
  const std::string wanted = upper_case(component);
  std::optional<std::string> best;
  for (const std::string& name : listing_of(directory, dos_name, unremembered)) {
    if (upper_case(name) == wanted && (!best || name < *best)) best = name;
  }
  return best;
}

// The host's name for a component in `directory`: the spelling pcexpress
// gave, where there is one, or the program's own spelling, when either
// exists; otherwise the entry that matches it without regard to case. A
// component that matches nothing keeps the program's spelling, which is
// the name a created file gets.
std::string host_component(const std::string& directory, const std::string& component,
                           const std::string* spelling, const std::string& dos_name) {
  if (component == "." || component == "..") return component;
  if (spelling && path_exists(directory + *spelling, dos_name)) return *spelling;
  if (path_exists(directory + component, dos_name)) return component;
  return matching_entry(directory, component, dos_name).value_or(component);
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
const std::string* spelling_from_pcexpress(const std::vector<std::string>& components,
                                           std::size_t index, bool absolute) {
  const std::vector<std::string>& home = remembered.home_components;
  if (!names_are_remembered() || index >= home.size() || absolute != remembered.home_is_absolute) {
    return nullptr;
  }
  if (!std::equal(components.begin(), components.begin() + static_cast<long>(index) + 1,
                  home.begin())) {
    return nullptr;
  }
  return &remembered.home_spelling[index];
}

// The host directory of the first `count` components of a DOS name, each
// remembered under the DOS text that leads to it.
std::string host_directory(const std::vector<std::string>& components, std::size_t count,
                           bool absolute, const std::string& dos_name) {
  std::string directory = absolute ? "/" : "";
  std::string dos_directory = directory;
  for (std::size_t i = 0; i < count; ++i) {
    dos_directory += components[i] + "/";
    if (names_are_remembered()) {
      auto found = remembered.directories.find(dos_directory);
      if (found != remembered.directories.end()) {
        directory = found->second;
        continue;
      }
    }
    const std::string* spelling = spelling_from_pcexpress(components, i, absolute);
    directory += host_component(directory, components[i], spelling, dos_name) + "/";
    if (names_are_remembered()) remembered.directories.emplace(dos_directory, directory);
  }
  return directory;
}

// The host path of a DOS name.
std::string host_path(const std::string& dos_name) {
  const std::vector<std::string> components = components_of(dos_name);
  const bool absolute = is_absolute(dos_name);
  if (components.empty()) return absolute ? "/" : ".";
  const std::string directory =
      host_directory(components, components.size() - 1, absolute, dos_name);
  return directory + host_component(directory, components.back(), nullptr, dos_name);
}

std::string parent_of(const std::string& path) {
  std::string directory = directory_of(path);
  if (directory.empty()) return ".";
  if (directory.size() > 1) directory.pop_back();
  return directory;
}

[[noreturn]] void fail_with_errno(int error, const std::string& path, const std::string& dos_name) {
  switch (error) {
    case ENOENT:
      fail(is_directory(parent_of(path), dos_name) ? kFileNotFound : kPathNotFound, dos_name);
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

// mkstemp, made again when a signal interrupts it. It fills in the name's
// last six characters, which a new attempt needs as "XXXXXX" again.
int create_temporary(std::vector<char>& name) {
  const std::vector<char> pattern = name;
  for (;;) {
    const int fd = mkstemp(name.data());
    if (fd >= 0 || errno != EINTR) return fd;
    name = pattern;
  }
}

// The board's files are regular files; anything else under their names is
// refused: a FIFO would hold the run until some program wrote to it, a
// device such as /dev/zero would never end. So that a FIFO is refused
// rather than waited for, files are opened without waiting (O_NONBLOCK),
// which changes nothing for a regular file.
constexpr int kWithoutWaiting = O_NONBLOCK;

void refuse_unless_regular_file(int fd, const std::string& dos_name) {
  struct stat info {};
  if (TEMP_FAILURE_RETRY(fstat(fd, &info)) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    fail(kAccessError, dos_name);
  }
}

// A file without any write permission bit is one the sysop has made
// read-only; root, whom permissions do not stop, keeps it as well.
void refuse_if_read_only(const std::optional<struct stat>& old, const std::string& dos_name) {
  if (old && !S_ISLNK(old->st_mode) && (old->st_mode & 0222) == 0) fail(kAccessError, dos_name);
}

// A regular file's permission bits and group go to the file that replaces
// it; setuid, setgid and sticky never do. A symbolic link's target is not
// looked at: the link is replaced by a file with the mode of a new file.
// The group is kept where the runner may set it, and left otherwise.
// 0 when done, else the errno of the failure.
int take_over_mode_and_group(int fd, const std::optional<struct stat>& old) {
  if (!old || !S_ISREG(old->st_mode)) {
    return TEMP_FAILURE_RETRY(fchmod(fd, mode_for_new_files())) == 0 ? 0 : errno;
  }
  if (TEMP_FAILURE_RETRY(fchown(fd, static_cast<uid_t>(-1), old->st_gid)) != 0 && errno != EPERM) {
    return errno;
  }
  return TEMP_FAILURE_RETRY(fchmod(fd, old->st_mode & 0777)) == 0 ? 0 : errno;
}

// The board has not written this file yet: it is started empty, as the
// board itself would find it, but only where nothing stands at the name.
// O_EXCL follows no link, so a dangling link there ("Path/File access
// error") cannot make the run create a file wherever it points.
int create_missing_file(const std::string& path, const std::string& dos_name) {
  int fd = TEMP_FAILURE_RETRY(open(path.c_str(),
                                   O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | kWithoutWaiting,
                                   mode_for_new_files()));
  if (fd >= 0) note_new_entry(path);
  if (fd >= 0 || errno != EEXIST) return fd;
  // The board's own file, created in between, or a link that leads nowhere.
  fd = TEMP_FAILURE_RETRY(open(path.c_str(), O_RDONLY | O_CLOEXEC | kWithoutWaiting));
  if (fd < 0 && errno == ENOENT) fail(kAccessError, dos_name);
  return fd;
}

// A file or a symbolic link at the name gives way to the scratch file;
// anything else there, such as a FIFO, a device or a directory, ends the run.
void refuse_unless_file_or_link(const std::string& name) {
  const std::optional<struct stat> there = status_of(name, name, false);
  if (there && !S_ISREG(there->st_mode) && !S_ISLNK(there->st_mode)) fail(kAccessError, name);
}

// Removes the scratch file's name if it still stands for this file; a name
// that another run's file took over, or that is gone, is left. 0 when done,
// else the errno of the failure.
int remove_if_still_there(const ScratchFile& file) {
  struct stat ours {};
  struct stat named {};
  if (TEMP_FAILURE_RETRY(fstat(static_cast<int>(file.handle), &ours)) != 0) return errno;
  if (TEMP_FAILURE_RETRY(lstat(file.name.c_str(), &named)) != 0) return errno == ENOENT ? 0 : errno;
  if (named.st_dev != ours.st_dev || named.st_ino != ours.st_ino) return 0;
  if (TEMP_FAILURE_RETRY(unlink(file.name.c_str())) != 0 && errno != ENOENT) return errno;
  return 0;
}

// Up to `size` bytes from `offset` on; fewer only at the end of the file.
std::size_t read_bytes_at(std::intptr_t handle, const std::string& name, std::uint64_t offset,
                          void* into, std::size_t size) {
  char* bytes = static_cast<char*>(into);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = pread(static_cast<int>(handle), bytes + done, size - done,
                              static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      fail_with_errno(error, name, name);
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::uint64_t length_of_open_file(std::intptr_t handle, const std::string& name) {
  struct stat info {};
  if (TEMP_FAILURE_RETRY(fstat(static_cast<int>(handle), &info)) != 0) {
    int error = errno;
    fail_with_errno(error, name, name);
  }
  return static_cast<std::uint64_t>(info.st_size);
}

}  // namespace

BinaryFile::~BinaryFile() {
  close_handle(handle);
}

TextFile::~TextFile() {
  close_handle(handle);
}

bool file_exists(const std::string& dos_name) {
  const std::optional<struct stat> info = status_of(host_path(dos_name), dos_name);
  return info && !S_ISDIR(info->st_mode);
}

void delete_file(const std::string& dos_name) {
  std::string path = host_path(dos_name);
  if (TEMP_FAILURE_RETRY(unlink(path.c_str())) != 0) {
    int error = errno;
    fail_with_errno(error, path, dos_name);
  }
  note_deleted_entry(path);
}

ScratchFile::~ScratchFile() {
  if (handle >= 0) remove_if_still_there(*this);
  close_handle(handle);
}

// Made under a name of its own, exclusively (no link followed, no file that
// was there opened), then renamed into place: a rename replaces a file or a
// link itself, never what a link points to, in one step, so whatever another
// user puts at the name in between is replaced too, never written through.
ScratchFile create_scratch_file(const std::string& name) {
  keep_writes_from_signalling();
  refuse_unless_file_or_link(name);
  const std::string pattern = "." + name + ".XXXXXX";
  std::vector<char> temporary(pattern.begin(), pattern.end());
  temporary.push_back('\0');
  const int fd = create_temporary(temporary);
  if (fd < 0) {
    int error = errno;
    fail_with_errno(error, name, name);
  }
  if (TEMP_FAILURE_RETRY(rename(temporary.data(), name.c_str())) != 0) {
    int error = errno;
    unlink(temporary.data());
    close(fd);
    fail_with_errno(error, name, name);
  }
  ScratchFile file;
  file.handle = fd;
  file.name = name;
  return file;
}

void write_scratch_file(ScratchFile& file, std::string_view bytes) {
  const int fd = static_cast<int>(file.handle);
  int error = lseek(fd, 0, SEEK_SET) == 0 ? 0 : errno;
  // Written over the old bytes and then cut to length, so that the first
  // line is the program's even when someone appends at the same moment.
  if (error == 0) error = write_all(fd, bytes);
  if (error == 0 && TEMP_FAILURE_RETRY(ftruncate(fd, static_cast<off_t>(bytes.size()))) != 0) {
    error = errno;
  }
  if (error != 0) fail_with_errno(error, file.name, file.name);
}

void delete_scratch_file(ScratchFile& file) {
  int error = remove_if_still_there(file);
  close_handle(file.handle);
  if (error != 0) fail_with_errno(error, file.name, file.name);
}

void replace_file(const std::string& dos_name, std::string_view bytes) {
  keep_writes_from_signalling();
  std::string path = host_path(dos_name);
  const std::optional<struct stat> old = status_of(path, dos_name, false);
  refuse_if_read_only(old, dos_name);
  std::string directory = parent_of(path);
  std::string temporary_name = directory + "/." + name_in_directory(path) + ".XXXXXX";
  std::vector<char> temporary(temporary_name.begin(), temporary_name.end());
  temporary.push_back('\0');
  int fd = create_temporary(temporary);
  if (fd < 0) {
    int error = errno;
    fail_with_errno(error, path, dos_name);
  }
  int error = take_over_mode_and_group(fd, old);
  if (error == 0) error = write_all(fd, bytes);
  if (error == 0 && TEMP_FAILURE_RETRY(fsync(fd)) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && TEMP_FAILURE_RETRY(rename(temporary.data(), path.c_str())) != 0) error = errno;
  if (error != 0) {
    unlink(temporary.data());
    fail_with_errno(error, path, dos_name);
  }
  note_new_entry(path);
  int directory_fd =
      TEMP_FAILURE_RETRY(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory_fd >= 0) {
    TEMP_FAILURE_RETRY(fsync(directory_fd));
    close(directory_fd);
  }
}

BinaryFile open_binary(const std::string& dos_name) {
  std::string path = host_path(dos_name);
  int fd = TEMP_FAILURE_RETRY(open(path.c_str(), O_RDONLY | O_CLOEXEC | kWithoutWaiting));
  if (fd < 0 && errno == ENOENT && is_directory(parent_of(path), dos_name)) {
    fd = create_missing_file(path, dos_name);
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
  return length_of_open_file(file.handle, file.name);
}

void read_at(const BinaryFile& file, std::uint64_t offset, std::uint8_t* out, std::size_t size) {
  const std::size_t done = read_bytes_at(file.handle, file.name, offset, out, size);
  std::fill(out + done, out + size, std::uint8_t{0});
}

void close_binary(BinaryFile& file) {
  close_handle(file.handle);
}

TextFile open_text(const std::string& dos_name) {
  std::string path = host_path(dos_name);
  int fd = TEMP_FAILURE_RETRY(open(path.c_str(), O_RDONLY | O_CLOEXEC | kWithoutWaiting));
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

TextFile read_back(const ScratchFile& scratch) {
  int fd = fcntl(static_cast<int>(scratch.handle), F_DUPFD_CLOEXEC, 0);
  if (fd < 0 || lseek(fd, 0, SEEK_SET) != 0) {
    int error = errno;
    if (fd >= 0) close(fd);
    fail_with_errno(error, scratch.name, scratch.name);
  }
  TextFile file;
  file.handle = fd;
  file.name = scratch.name;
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
  return read_bytes_at(file.handle, file.name, offset, into, size);
}

std::uint64_t text_file_length(const TextFile& file) {
  return length_of_open_file(file.handle, file.name);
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

NameMemory::~NameMemory() {
  if (held && --remembered.holders == 0) remembered = RememberedNames{};
}

NameMemory remember_names_for_this_run() {
  NameMemory memory;
  memory.held = true;
  ++remembered.holders;
  return memory;
}

void note_home_directory_spelling(const std::string& home_directory, const std::string& spelling) {
  if (!names_are_remembered()) return;
  std::vector<std::string> home = components_of(home_directory);
  if (is_absolute(home_directory) != is_absolute(spelling) ||
      components_of(upper_case(spelling)) != home) {
    return;
  }
  remembered.home_components = std::move(home);
  remembered.home_spelling = components_of(spelling);
  remembered.home_is_absolute = is_absolute(spelling);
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
// whatever the batch file's state, and a run that dies gives it back. Anyone
// who may read the directory may take it too, and keep it: so it is asked
// for without waiting, again and again, until the time is up.
CurrentDirectoryTurn take_turn_in_current_directory() {
  CurrentDirectoryTurn turn;
  int fd = TEMP_FAILURE_RETRY(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd < 0) return turn;
  const auto given_up = std::chrono::steady_clock::now() + std::chrono::seconds(kTurnWaitSeconds);
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= given_up) {
      close(fd);
      return turn;
    }
    const timespec pause{0, 2'000'000};
    nanosleep(&pause, nullptr);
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
  write_all(2, text);
}

void show_text(std::string_view text) {
  write_all(1, text);
}

}  // namespace last10ca::platform
