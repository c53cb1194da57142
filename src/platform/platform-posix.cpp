// The calls of a POSIX host (system.h), made again when a signal interrupts
// them.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__arm__) && defined(__linux__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "platform/platform.h"
#include "platform/system.h"

extern char** environ;

namespace last10ca::platform::system {

const bool kNamesHaveCase = true;
const char* const kSeparators = "/";
const bool kRenamesOpenFiles = true;
// The test build of the replace in steps (replace_in_steps_test) renames
// as DOS does, replacing nothing.
#if defined(LAST10CA_REPLACE_IN_STEPS)
const bool kReplacesInSteps = true;
#else
const bool kReplacesInSteps = false;
#endif

namespace {

// The board's files are regular files; anything else under their names is
// refused: a FIFO would hold the run until some program wrote to it, a
// device such as /dev/zero would never end. So that a FIFO is refused
// rather than waited for, files are opened without waiting (O_NONBLOCK),
// which changes nothing for a regular file.
constexpr int kWithoutWaiting = O_NONBLOCK;

Error last_error() {
  return static_cast<Error>(errno);
}

int fd_of(Handle handle) {
  return static_cast<int>(handle);
}

std::string parent_of(const std::string& path) {
  std::string directory = directory_part(path);
  if (directory.empty()) return ".";
  if (directory.size() > 1) directory.pop_back();
  return directory;
}

mode_t mode_for_new_files() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

Error fail_unless_regular(int fd) {
  struct stat info {};
  if (TEMP_FAILURE_RETRY(fstat(fd, &info)) != 0) return last_error();
  return S_ISREG(info.st_mode) ? 0 : EACCES;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `name` still stands for the open file; an error when that cannot
// be told.
Error names_open_file(int fd, const std::string& name, bool& named) {
  struct stat ours {};
  struct stat there {};
  named = false;
  if (TEMP_FAILURE_RETRY(fstat(fd, &ours)) != 0) return last_error();
  if (TEMP_FAILURE_RETRY(lstat(name.c_str(), &there)) != 0) return errno == ENOENT ? 0 : errno;
  named = same_file(ours, there);
  return 0;
}

// mkstemp, made again when a signal interrupts it. It fills in the name's
// last six characters, which a new attempt needs as "XXXXXX" again.
int make_temporary(const std::string& pattern, std::string& name) {
  for (;;) {
    std::vector<char> text(pattern.begin(), pattern.end());
    text.push_back('\0');
    const int fd = mkstemp(text.data());
    name = text.data();
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// An exclusive lock on the file marks it as held by a live run; the system
// gives it back when the run ends, however it ends. A run that cleans up
// takes the lock before it removes a file, so a file that it took between
// its creation and its lock no longer has the name: the name counts as
// taken then, and a new attempt makes another. Where files cannot be locked
// none is ever removed.
int create_held_temporary(const std::string& pattern, std::string& name, Error& error) {
  const int fd = make_temporary(pattern, name);
  if (fd < 0) {
    error = last_error();
    return -1;
  }
  TEMP_FAILURE_RETRY(flock(fd, LOCK_EX));
  bool named = false;
  error = names_open_file(fd, name, named);
  if (error == 0 && named) return fd;
  if (error != 0) unlink(name.c_str());
  ::close(fd);
  if (error == 0) error = EEXIST;
  return -1;
}

}  // namespace

// --- errors -----------------------------------------------------------------

[[noreturn]] void fail_with(Error error, const std::string& path, const std::string& subject) {
  switch (error) {
    case ENOENT: {
      Error ignored = 0;
      fail(status_at(parent_of(path), true, ignored).directory ? kFileNotFound : kPathNotFound,
           subject);
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      fail(kPathNotFound, subject);
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      fail(kDiskFull, subject);
    case ENOMEM:
      fail(kOutOfMemory, subject);
    default:
      fail(kAccessError, subject);
  }
}

bool means_missing(Error error) {
  return error == ENOENT || error == ENOTDIR;
}

bool means_name_taken(Error error) {
  return error == EEXIST;
}

// Only the test build of the replace in steps has it: "busy" stands there
// for DOS's sharing violation.
bool means_held_open([[maybe_unused]] Error error) {
#if defined(LAST10CA_REPLACE_IN_STEPS)
  return error == EBUSY;
#else
  return false;
#endif
}

// --- names ------------------------------------------------------------------

Status status_at(const std::string& path, bool follow_links, Error& error) {
  struct stat info {};
  const int result =
      TEMP_FAILURE_RETRY(follow_links ? stat(path.c_str(), &info) : lstat(path.c_str(), &info));
  Status status;
  if (result != 0) {
    if (!means_missing(last_error())) error = last_error();
    return status;
  }
  status.exists = true;
  status.directory = S_ISDIR(info.st_mode);
  status.link = S_ISLNK(info.st_mode);
  status.regular = S_ISREG(info.st_mode);
  status.read_only = (info.st_mode & 0222) == 0;
  status.mode = info.st_mode & 0777;
  status.group = info.st_gid;
  status.size = static_cast<std::uint64_t>(info.st_size);
  return status;
}

std::vector<std::string> entries_of(const std::string& directory, Error& error) {
  std::vector<std::string> names;
  error = 0;
  DIR* listing = nullptr;
  do {
    listing = opendir(directory.empty() ? "." : directory.c_str());
  } while (listing == nullptr && errno == EINTR);
  if (listing == nullptr) {
    if (!means_missing(last_error()) && errno != EACCES) error = last_error();
    return names;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(listing);
    if (entry != nullptr) {
      names.emplace_back(entry->d_name);
      continue;
    }
    if (errno == EINTR) continue;  // the failed read is made again
    error = last_error();
    closedir(listing);
    if (error != 0) names.clear();
    return names;
  }
}

Error remove(const std::string& path) {
  return TEMP_FAILURE_RETRY(unlink(path.c_str())) == 0 ? 0 : last_error();
}

bool may_enter(const std::string& directory) {
  return faccessat(AT_FDCWD, directory.c_str(), X_OK, AT_EACCESS) == 0;
}

bool may_create_files_in(const std::string& directory) {
  return faccessat(AT_FDCWD, directory.empty() ? "." : directory.c_str(), W_OK | X_OK,
                   AT_EACCESS) == 0;
}

// --- open files -------------------------------------------------------------

Handle open_for_reading(const std::string& path, Error& error) {
  const int fd = TEMP_FAILURE_RETRY(open(path.c_str(), O_RDONLY | O_CLOEXEC | kWithoutWaiting));
  if (fd < 0) {
    error = last_error();
    return kNoHandle;
  }
  error = fail_unless_regular(fd);
  if (error == 0) return fd;
  ::close(fd);
  return kNoHandle;
}

// O_EXCL follows no link.
Handle create_for_reading(const std::string& path, Error& error) {
  const int fd = TEMP_FAILURE_RETRY(open(path.c_str(),
                                         O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | kWithoutWaiting,
                                         mode_for_new_files()));
  error = fd < 0 ? last_error() : 0;
  return fd < 0 ? kNoHandle : fd;
}

Handle duplicate_from_start(Handle handle, Error& error) {
  const int fd = fcntl(fd_of(handle), F_DUPFD_CLOEXEC, 0);
  if (fd >= 0 && lseek(fd, 0, SEEK_SET) == 0) return fd;
  error = last_error();
  if (fd >= 0) ::close(fd);
  return kNoHandle;
}

std::size_t read_some(Handle handle, char* into, std::size_t size, Error& error) {
  const ssize_t got = TEMP_FAILURE_RETRY(read(fd_of(handle), into, size));
  if (got >= 0) return static_cast<std::size_t>(got);
  error = last_error();
  return 0;
}

std::size_t read_some_at(Handle handle, std::uint64_t offset, char* into, std::size_t size,
                         Error& error) {
  const ssize_t got =
      TEMP_FAILURE_RETRY(pread(fd_of(handle), into, size, static_cast<off_t>(offset)));
  if (got >= 0) return static_cast<std::size_t>(got);
  error = last_error();
  return 0;
}

std::uint64_t length_of(Handle handle, Error& error) {
  struct stat info {};
  if (TEMP_FAILURE_RETRY(fstat(fd_of(handle), &info)) != 0) error = last_error();
  return static_cast<std::uint64_t>(info.st_size);
}

std::size_t write_some(Handle handle, std::string_view bytes, Error& error) {
  const ssize_t written = TEMP_FAILURE_RETRY(write(fd_of(handle), bytes.data(), bytes.size()));
  if (written >= 0) return static_cast<std::size_t>(written);
  error = last_error();
  return 0;
}

Error rewind(Handle handle) {
  return lseek(fd_of(handle), 0, SEEK_SET) == 0 ? 0 : last_error();
}

Error end_file_at(Handle handle, std::uint64_t size) {
  return TEMP_FAILURE_RETRY(ftruncate(fd_of(handle), static_cast<off_t>(size))) == 0 ? 0
                                                                                     : last_error();
}

void close(Handle& handle) {
  if (handle >= 0) ::close(fd_of(handle));
  handle = kNoHandle;
}

// --- files made to replace another ------------------------------------------

Handle create_temporary_beside(const std::string& path, std::string& temporary, Error& error) {
  const std::string directory = directory_part(path);
  const std::string pattern = directory + "." + path.substr(directory.size()) + ".XXXXXX";
  const int fd = create_held_temporary(pattern, temporary, error);
  return fd < 0 ? kNoHandle : fd;
}

// mkstemp's six characters are letters and digits.
bool is_temporary_name_of(std::string_view name, std::string_view file_name) {
  if (name.size() != file_name.size() + 8 || name[0] != '.' ||
      name.substr(1, file_name.size()) != file_name || name[file_name.size() + 1] != '.') {
    return false;
  }
  for (const char c : name.substr(file_name.size() + 2)) {
    const bool letter_or_digit =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter_or_digit) return false;
  }
  return true;
}

// Never a link, a FIFO or another user's file: only a regular file that
// this runner may open and lock, and only while the name still stands for
// the locked file.
void remove_if_abandoned(const std::string& path) {
  const int fd =
      TEMP_FAILURE_RETRY(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | kWithoutWaiting));
  if (fd < 0) return;
  bool named = false;
  if (fail_unless_regular(fd) == 0 && TEMP_FAILURE_RETRY(flock(fd, LOCK_EX | LOCK_NB)) == 0 &&
      names_open_file(fd, path, named) == 0 && named) {
    unlink(path.c_str());
  }
  ::close(fd);
}

// A regular file's permission bits and group go to the file that replaces
// it; setuid, setgid and sticky never do. A symbolic link's target is not
// looked at: the link is replaced by a file with the mode of a new file.
// The group is kept where the runner may set it, and left otherwise.
Error take_over_attributes(Handle handle, const Status& old) {
  const int fd = fd_of(handle);
  if (!old.regular) {
    return TEMP_FAILURE_RETRY(fchmod(fd, mode_for_new_files())) == 0 ? 0 : last_error();
  }
  if (TEMP_FAILURE_RETRY(fchown(fd, static_cast<uid_t>(-1), old.group)) != 0 && errno != EPERM) {
    return last_error();
  }
  return TEMP_FAILURE_RETRY(fchmod(fd, old.mode)) == 0 ? 0 : last_error();
}

Error flush(Handle handle) {
  return TEMP_FAILURE_RETRY(fsync(fd_of(handle))) == 0 ? 0 : last_error();
}

Error rename_over(const std::string& from, const std::string& to) {
#if defined(LAST10CA_REPLACE_IN_STEPS)
  return TEMP_FAILURE_RETRY(
             renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE)) == 0
             ? 0
             : last_error();
#else
  return TEMP_FAILURE_RETRY(rename(from.c_str(), to.c_str())) == 0 ? 0 : last_error();
#endif
}

void flush_directory_of(const std::string& path) {
  const int fd =
      TEMP_FAILURE_RETRY(open(parent_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd < 0) return;
  TEMP_FAILURE_RETRY(fsync(fd));
  ::close(fd);
}

// Made under a name of its own, exclusively (no link followed, no file that
// was there opened), then renamed into place: a rename replaces a file or a
// link itself, never what a link points to, in one step, so whatever another
// user puts at the name in between is replaced too, never written through.
// A file or a symbolic link at the name gives way; anything else there, such
// as a FIFO, a device or a directory, ends the run.
Handle create_scratch(const std::string& name, Error& error) {
  std::string temporary;
  const int fd = create_held_temporary("." + name + ".XXXXXX", temporary, error);
  if (fd < 0) return kNoHandle;
  error = rename_over(temporary, name);
  if (error == 0) return fd;
  unlink(temporary.c_str());
  ::close(fd);
  return kNoHandle;
}

// A name that another run's file took over, or that is gone, is left.
Error remove_if_still_named(Handle handle, const std::string& name) {
  bool named = false;
  if (const Error error = names_open_file(fd_of(handle), name, named)) return error;
  if (named && TEMP_FAILURE_RETRY(unlink(name.c_str())) != 0 && errno != ENOENT) {
    return last_error();
  }
  return 0;
}

Error close_scratch(Handle& handle, const std::string& name) {
  const Error error = remove_if_still_named(handle, name);
  close(handle);
  return error;
}

// --- the turn in the current directory --------------------------------------

// An advisory lock on the directory itself: every run takes the same one,
// whatever the batch file's state, and a run that dies gives it back.
Handle open_turn_of_current_directory() {
  const int fd = TEMP_FAILURE_RETRY(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd < 0 ? kNoHandle : fd;
}

Turn try_to_take_turn(Handle handle) {
  if (flock(fd_of(handle), LOCK_EX | LOCK_NB) == 0) return Turn::taken;
  return errno == EWOULDBLOCK || errno == EINTR ? Turn::held : Turn::unusable;
}

// Closing the directory gives the lock back.
void give_turn_back(Handle& handle) {
  close(handle);
}

// --- clock, environment, console --------------------------------------------

std::uint64_t milliseconds_now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000 +
         static_cast<std::uint64_t>(now.tv_nsec / 1'000'000);
}

void pause_milliseconds(int milliseconds) {
  const timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1'000'000L};
  nanosleep(&pause, nullptr);
}

void local_date(int& month, int& day, int& year) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  month = local.tm_mon + 1;
  day = local.tm_mday;
  year = local.tm_year + 1900;
}

Handle standard_output() {
  return STDOUT_FILENO;
}

Handle standard_error() {
  return STDERR_FILENO;
}

const char* const kLineEnd = "\n";

}  // namespace last10ca::platform::system

namespace last10ca::platform {

bool cpu_has_neon() {
#if defined(__aarch64__)
  return true;
#elif defined(__arm__) && defined(__linux__)
  return (getauxval(AT_HWCAP) & HWCAP_NEON) != 0;
#else
  return false;
#endif
}

void start_program() {
  signal(SIGXFSZ, SIG_IGN);
}

namespace system {

std::optional<std::string> environment_value(const std::string& name) {
  if (const char* value = std::getenv(name.c_str())) return std::string(value);
  return std::nullopt;
}

std::vector<std::string> environment_entries() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  return entries;
}

}  // namespace system

}  // namespace last10ca::platform
