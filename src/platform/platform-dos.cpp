// The calls of DOS (system.h), by interrupt 21h, for DOS 3.3 or later in
// real mode. DOS names are the program's names already: a drive letter,
// "\" (or "/") between components, and upper and lower case the same, so a
// name goes to DOS as the program forms it. DOS's errors are its own codes
// (2 file not found, 3 path not found, 5 access denied, ...).
//
// DOS renames no file over another: a replace goes in steps
// (kReplacesInSteps), which the shared replace takes (written_files.cpp).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "dos/runtime.h"
#include "platform/dos_calls.h"
#include "platform/platform.h"
#include "platform/short_names.h"
#include "platform/system.h"

namespace last10ca::platform::system {

const bool kNamesHaveCase = false;
const char* const kSeparators = "\\/:";
const bool kRenamesOpenFiles = false;
const bool kReplacesInSteps = true;

namespace {

constexpr Error kFileNotFound = 2;
constexpr Error kPathNotFound = 3;
constexpr Error kAccessDenied = 5;
constexpr Error kNotEnoughMemory = 8;
constexpr Error kInvalidDrive = 15;
constexpr Error kNoMoreFiles = 18;
constexpr Error kSharingViolation = 32;
constexpr Error kLockViolation = 33;
constexpr Error kDiskFull = 39;
constexpr Error kFileExists = 80;

// The attributes of a directory entry.
constexpr std::uint16_t kReadOnly = 0x01;
constexpr std::uint16_t kHidden = 0x02;
constexpr std::uint16_t kSystem = 0x04;
constexpr std::uint16_t kDirectory = 0x10;
// What a search finds besides plain files.
constexpr std::uint16_t kEveryEntry = kHidden | kSystem | kDirectory;

// Open modes: the access, and what others may do meanwhile (with SHARE).
constexpr std::uint16_t kRead = 0x00;
constexpr std::uint16_t kWrite = 0x01;
constexpr std::uint16_t kReadWrite = 0x02;
constexpr std::uint16_t kDenyWrite = 0x20;
constexpr std::uint16_t kDenyNone = 0x40;
constexpr std::uint16_t kDenyAll = 0x10;
// DOS reads and writes at most 64 KB less one at a time.
constexpr std::size_t kLargestTransfer = 0x8000;

// DOS's function AH with the registers; true when it reports a failure
// (carry set), its code then in AX. ES is DS throughout.
bool dos(Registers& r) {
  if (planned_fault(r)) return true;
  bool failed = false;
  asm volatile("int $0x21"
               : "=@ccc"(failed), "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si),
                 "+D"(r.di)
               :
               : "memory");
  return failed;
}

std::uint16_t offset_of(const void* data) {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(data));
}

std::uint16_t function(std::uint8_t ah, std::uint8_t al = 0) {
  return static_cast<std::uint16_t>(ah << 8 | al);
}

// A call on a name; the name's copy ends with a NUL, as DOS wants it.
Error call_on_name(Registers& r, const std::string& name) {
  r.dx = offset_of(name.c_str());
  return dos(r) ? r.ax : 0;
}

using last10ca::dos::far_byte;

// The disk transfer area that a search fills.
struct [[gnu::packed]] FoundEntry {
  std::uint8_t reserved[21];
  std::uint8_t attributes;
  std::uint16_t time;
  std::uint16_t date;
  std::uint32_t size;
  char name[13];
};
static_assert(sizeof(FoundEntry) == 43);

void set_transfer_area(FoundEntry& found) {
  Registers r;
  r.ax = function(0x1a);
  r.dx = offset_of(&found);
  dos(r);
}

Error find_first(const std::string& pattern, std::uint16_t attributes, FoundEntry& found) {
  set_transfer_area(found);
  Registers r;
  r.ax = function(0x4e);
  r.cx = attributes;
  return call_on_name(r, pattern);
}

Error find_next(FoundEntry& found) {
  set_transfer_area(found);
  Registers r;
  r.ax = function(0x4f);
  return dos(r) ? r.ax : 0;
}

bool has_wildcard(const std::string& name) {
  return name.find_first_of("*?") != std::string::npos;
}

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

// "C:", "C:\", "\" or "": a drive's root or the current directory, which
// no search finds as an entry.
bool is_root(const std::string& path) {
  const std::size_t drive = path.size() >= 2 && path[1] == ':' ? 2 : 0;
  return path.size() == drive || (path.size() == drive + 1 && is_separator(path[drive]));
}

// Whether the drive of the path (the current one without a letter) exists.
bool drive_exists(const std::string& path) {
  char directory[64];
  Registers r;
  r.ax = function(0x47);
  r.dx = path.size() >= 2 && path[1] == ':' ? static_cast<std::uint16_t>((path[0] | 0x20) - 'a' + 1)
                                            : 0;
  r.si = offset_of(directory);
  return !dos(r);
}

Handle open_with(const std::string& path, std::uint16_t mode, Error& error) {
  Registers r;
  r.ax = function(0x3d, static_cast<std::uint8_t>(mode));
  error = call_on_name(r, path);
  return error != 0 ? kNoHandle : r.ax;
}

// Created only where nothing stands at the name (DOS 3.0 and later).
Handle create_new(const std::string& path, Error& error) {
  Registers r;
  r.ax = function(0x5b);
  r.cx = 0;
  error = call_on_name(r, path);
  return error != 0 ? kNoHandle : r.ax;
}

// Whether the handle is a device (CON, NUL, AUX, ...) rather than a file.
bool is_device(Handle handle) {
  Registers r;
  r.ax = function(0x44, 0x00);
  r.bx = static_cast<std::uint16_t>(handle);
  return !dos(r) && (r.dx & 0x80) != 0;
}

Error seek(Handle handle, std::uint8_t from, std::uint32_t offset, std::uint32_t& at) {
  Registers r;
  r.ax = function(0x42, from);
  r.bx = static_cast<std::uint16_t>(handle);
  r.cx = static_cast<std::uint16_t>(offset >> 16);
  r.dx = static_cast<std::uint16_t>(offset);
  if (dos(r)) return r.ax;
  at = static_cast<std::uint32_t>(r.dx) << 16 | r.ax;
  return 0;
}

Error rename_plain(const std::string& from, const std::string& to) {
  Registers r;
  r.ax = function(0x56);
  r.di = offset_of(to.c_str());
  return call_on_name(r, from);
}

Error remove_name(const std::string& path) {
  Registers r;
  r.ax = function(0x41);
  return call_on_name(r, path);
}

// The run's scratch file, removed by a run that fails as well.
std::string& scratch_in_use() {
  static std::string name;
  return name;
}

}  // namespace

// --- errors -----------------------------------------------------------------

[[noreturn]] void fail_with(Error error, const std::string&, const std::string& subject) {
  switch (error) {
    case kFileNotFound:
      fail(last10ca::kFileNotFound, subject);
    case kPathNotFound:
    case kInvalidDrive:
      fail(last10ca::kPathNotFound, subject);
    case kDiskFull:
      fail(last10ca::kDiskFull, subject);
    case kNotEnoughMemory:
      fail(last10ca::kOutOfMemory, subject);
    default:
      fail(kAccessError, subject);
  }
}

bool means_missing(Error error) {
  return error == kFileNotFound || error == kPathNotFound || error == kInvalidDrive ||
         error == kNoMoreFiles;
}

bool means_held_open(Error error) {
  return error == kSharingViolation || error == kLockViolation;
}

bool means_name_taken(Error error) {
  return error == kFileExists;
}

// --- names ------------------------------------------------------------------

// DOS has no links; a search tells an entry's attributes and size.
Status status_at(const std::string& path, bool, Error& error) {
  Status status;
  std::string name = path;
  if (name.size() > 1 && is_separator(name.back()) && !is_root(name)) name.pop_back();
  if (has_wildcard(name)) return status;
  if (is_root(name)) {
    status.exists = status.directory = drive_exists(name);
    return status;
  }
  FoundEntry found{};
  const Error failure = find_first(name, kEveryEntry, found);
  if (failure != 0) {
    if (!means_missing(failure)) error = failure;
    return status;
  }
  status.exists = true;
  status.directory = (found.attributes & kDirectory) != 0;
  status.regular = !status.directory;
  status.read_only = (found.attributes & kReadOnly) != 0;
  status.hidden = (found.attributes & (kHidden | kSystem)) != 0;
  status.size = found.size;
  return status;
}

// DOS tells no more than the attempt would.
bool may_enter(const std::string&) {
  return true;
}

std::vector<std::string> entries_of(const std::string& directory, Error& error) {
  std::vector<std::string> names;
  error = 0;
  FoundEntry found{};
  Error failure = find_first(directory + "*.*", kEveryEntry, found);
  while (failure == 0) {
    names.emplace_back(found.name);
    failure = find_next(found);
  }
  if (!means_missing(failure)) {
    error = failure;
    names.clear();
  }
  return names;
}

Error remove(const std::string& path) {
  return remove_name(path);
}

// A directory's attributes do not keep files out of it.
bool may_create_files_in(const std::string&) {
  return true;
}

// --- open files -------------------------------------------------------------

// A device under a board file's name (CON, AUX, NUL) is refused: it would
// wait for input or never end.
Handle open_for_reading(const std::string& path, Error& error) {
  Handle handle = open_with(path, kRead | kDenyNone, error);
  if (handle == kNoHandle || !is_device(handle)) return handle;
  close(handle);
  error = kAccessDenied;
  return kNoHandle;
}

Handle create_for_reading(const std::string& path, Error& error) {
  return create_new(path, error);
}

// DOS's duplicate shares the position, which is put at the start.
Handle duplicate_from_start(Handle handle, Error& error) {
  Registers r;
  r.ax = function(0x45);
  r.bx = static_cast<std::uint16_t>(handle);
  if (dos(r)) {
    error = r.ax;
    return kNoHandle;
  }
  Handle duplicate = r.ax;
  error = rewind(duplicate);
  if (error == 0) return duplicate;
  close(duplicate);
  return kNoHandle;
}

std::size_t read_some(Handle handle, char* into, std::size_t size, Error& error) {
  Registers r;
  r.ax = function(0x3f);
  r.bx = static_cast<std::uint16_t>(handle);
  r.cx = static_cast<std::uint16_t>(size < kLargestTransfer ? size : kLargestTransfer);
  r.dx = offset_of(into);
  if (!dos(r)) return r.ax;
  error = r.ax;
  return 0;
}

// DOS's files end below 4 GB.
std::size_t read_some_at(Handle handle, std::uint64_t offset, char* into, std::size_t size,
                         Error& error) {
  if (offset > 0xffffffffu) return 0;
  std::uint32_t at = 0;
  error = seek(handle, 0, static_cast<std::uint32_t>(offset), at);
  return error != 0 ? 0 : read_some(handle, into, size, error);
}

// The end, found by a seek, and the position put back.
std::uint64_t length_of(Handle handle, Error& error) {
  std::uint32_t position = 0;
  std::uint32_t end = 0;
  error = seek(handle, 1, 0, position);
  if (error == 0) error = seek(handle, 2, 0, end);
  if (error == 0) error = seek(handle, 0, position, position);
  return end;
}

// A short write is a full disk: DOS reports no error for it.
std::size_t write_some(Handle handle, std::string_view bytes, Error& error) {
  Registers r;
  r.ax = function(0x40);
  r.bx = static_cast<std::uint16_t>(handle);
  r.cx =
      static_cast<std::uint16_t>(bytes.size() < kLargestTransfer ? bytes.size() : kLargestTransfer);
  r.dx = offset_of(bytes.data());
  const std::uint16_t wanted = r.cx;
  if (dos(r)) {
    error = r.ax;
    return 0;
  }
  if (r.ax < wanted) error = kDiskFull;
  return r.ax;
}

Error rewind(Handle handle) {
  std::uint32_t at = 0;
  return seek(handle, 0, 0, at);
}

// A write of no bytes ends the file at the position.
Error end_file_at(Handle handle, std::uint64_t size) {
  std::uint32_t at = 0;
  if (const Error error = seek(handle, 0, static_cast<std::uint32_t>(size), at)) return error;
  Registers r;
  r.ax = function(0x40);
  r.bx = static_cast<std::uint16_t>(handle);
  r.cx = 0;
  return dos(r) ? r.ax : 0;
}

void close(Handle& handle) {
  if (handle == kNoHandle) return;
  Registers r;
  r.ax = function(0x3e);
  r.bx = static_cast<std::uint16_t>(handle);
  dos(r);
  handle = kNoHandle;
}

// --- files made to replace another ------------------------------------------

// Denied to other writers while it is written, which SHARE enforces and
// remove_if_abandoned relies on.
Handle create_temporary_beside(const std::string& path, std::string& temporary, Error& error) {
  static unsigned count = 0;
  temporary = short_temporary_name(path, kShortUniqueParts[count++ % kShortUniqueParts.size()]);
  Handle created = create_new(temporary, error);
  if (created == kNoHandle) return created;
  // Opened again with the sharing mode that marks it as held (DOS 3.3 has
  // no call that creates a file with one); a run that took it for
  // abandoned in between leaves the name to a new attempt.
  close(created);
  const Handle held = open_with(temporary, kWrite | kDenyWrite, error);
  if (held != kNoHandle) return held;
  if (error == kFileNotFound) {
    error = kFileExists;
  } else {
    remove_name(temporary);
  }
  return kNoHandle;
}

bool is_temporary_name_of(std::string_view name, std::string_view file_name) {
  return is_short_temporary_name_of(name, file_name);
}

// With SHARE, a live run's temporary file cannot be opened to write; without
// it, no run can tell, and the file is removed.
void remove_if_abandoned(const std::string& path) {
  Error error = 0;
  Handle handle = open_with(path, kReadWrite | kDenyAll, error);
  if (handle == kNoHandle) return;
  close(handle);
  remove_name(path);
}

Error take_over_attributes(Handle, const Status&) {
  return 0;
}

// Commit (DOS 3.3): DOS's buffers for the file reach the disk.
Error flush(Handle handle) {
  Registers r;
  r.ax = function(0x68);
  r.bx = static_cast<std::uint16_t>(handle);
  return dos(r) ? r.ax : 0;
}

// DOS renames no file over another: the replace goes in steps around this
// (kReplacesInSteps).
Error rename_over(const std::string& from, const std::string& to) {
  return rename_plain(from, to);
}

// DOS writes a directory entry as the file closes.
void flush_directory_of(const std::string&) {}

// Made new where nothing stands at the name; a file there is removed first.
Handle create_scratch(const std::string& name, Error& error) {
  remove_name(name);
  const Handle handle = create_new(name, error);
  if (handle != kNoHandle) scratch_in_use() = name;
  return handle;
}

Error remove_if_still_named(Handle, const std::string& name) {
  const Error error = remove_name(name);
  return error == kFileNotFound ? 0 : error;
}

// Until it is gone it stays the run's to remove, should the run fail.
Error close_scratch(Handle& handle, const std::string& name) {
  close(handle);
  const Error error = remove_if_still_named(handle, name);
  if (error == 0) scratch_in_use().clear();
  return error;
}

void remove_what_a_failed_run_leaves() {
  if (!scratch_in_use().empty()) remove_name(scratch_in_use());
  scratch_in_use().clear();
}

void end_program(int code) {
  last10ca::dos::end_program(static_cast<std::uint8_t>(code));
}

// --- the turn in the current directory --------------------------------------

// A lock on the first byte of a file of the turn's own in the current
// directory, which SHARE or a network redirector keeps; without either, DOS
// has no lock to give, and the run goes on without its turn. Every run opens
// the file to share it; it is made where missing, and the last run out
// removes it, as SHARE removes no file that another run holds open.
constexpr const char* kTurnFile = "LAST10CA.LCK";
constexpr std::uint8_t kLock = 0x00;
constexpr std::uint8_t kUnlock = 0x01;

Error lock_first_byte(Handle handle, std::uint8_t how) {
  Registers r;
  r.ax = function(0x5c, how);
  r.bx = static_cast<std::uint16_t>(handle);
  r.cx = 0;
  r.dx = 0;
  r.si = 0;
  r.di = 1;
  return dos(r) ? r.ax : 0;
}

Handle open_turn_of_current_directory() {
  Error error = 0;
  Handle handle = open_with(kTurnFile, kReadWrite | kDenyNone, error);
  if (handle != kNoHandle || !means_missing(error)) return handle;
  // Made (DOS 3.3 makes a file in compatibility mode only), then opened to
  // share; a run that made it at the same moment made the one file.
  Handle created = create_new(kTurnFile, error);
  close(created);
  handle = open_with(kTurnFile, kReadWrite | kDenyNone, error);
  if (handle == kNoHandle) remove_name(kTurnFile);
  return handle;
}

Turn try_to_take_turn(Handle handle) {
  const Error error = lock_first_byte(handle, kLock);
  if (error == 0) return Turn::taken;
  return error == kLockViolation || error == kSharingViolation ? Turn::held : Turn::unusable;
}

void give_turn_back(Handle& handle) {
  if (handle == kNoHandle) return;
  lock_first_byte(handle, kUnlock);
  close(handle);
  remove_name(kTurnFile);
}

// --- clock, environment, console --------------------------------------------

// The environment's NAME=value entries, one after another in the segment
// that the program segment prefix names at offset 2Ch, each ending with a
// NUL and the last followed by another.
std::vector<std::string> environment_entries() {
  std::vector<std::string> entries;
  const std::uint16_t segment = static_cast<std::uint16_t>(far_byte(dos_psp_segment, 0x2c) |
                                                           far_byte(dos_psp_segment, 0x2d) << 8);
  std::uint16_t at = 0;
  while (at < 0x8000 && far_byte(segment, at) != 0) {
    std::string entry;
    for (char c; (c = static_cast<char>(far_byte(segment, at))) != 0 && at < 0x8000; ++at) {
      entry += c;
    }
    ++at;
    entries.push_back(entry);
  }
  return entries;
}

// DOS's SET upper-cases a name; the look-up that tells case apart is the
// entries' own, exactly.
std::optional<std::string> environment_value(const std::string& name) {
  for (const std::string& entry : environment_entries()) {
    if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
        entry[name.size()] == '=') {
      return entry.substr(name.size() + 1);
    }
  }
  return std::nullopt;
}

// The BIOS counts 18.2 ticks a second since midnight (0040:006Ch); the days
// that pass are counted as the count starts again.
std::uint64_t milliseconds_now() {
  static std::uint32_t last = 0;
  static std::uint64_t days = 0;
  std::uint32_t ticks = 0;
  for (int i = 0; i < 4; ++i) {
    ticks |= std::uint32_t{far_byte(0x40, static_cast<std::uint16_t>(0x6c + i))} << (8 * i);
  }
  if (ticks < last) ++days;
  last = ticks;
  constexpr std::uint64_t kTicksPerDay = 0x1800b0;
  return (days * kTicksPerDay + ticks) * 10000 / 182;
}

// Time is given back to a multitasker (DESQview, Windows) while it passes.
void pause_milliseconds(int milliseconds) {
  const std::uint64_t until = milliseconds_now() + static_cast<std::uint64_t>(milliseconds);
  while (milliseconds_now() < until) asm volatile("movw $0x1680, %%ax\n\tint $0x2f" ::: "ax");
}

void local_date(int& month, int& day, int& year) {
  Registers r;
  r.ax = function(0x2a);
  dos(r);
  month = r.dx >> 8;
  day = r.dx & 0xff;
  year = r.cx;
}

Handle standard_output() {
  return 1;
}

Handle standard_error() {
  return 2;
}

const char* const kLineEnd = "\r\n";

}  // namespace last10ca::platform::system

namespace last10ca::platform {

bool cpu_has_neon() {
  return false;
}

void start_program() {}

}  // namespace last10ca::platform
