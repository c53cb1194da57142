// The calls of a Windows host (system.h). DOS names are Windows names
// already: drive letters, "\" (or "/") between components and a file system
// that ignores the case of letters, so a name goes to the system as the
// program forms it. Name bytes are taken in the ANSI code page, the one in
// which GetEnvironmentVariableA hands over the board's directory, so a name
// built from pcexpress reaches the same file.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/text.h"
#include "platform/platform.h"
#include "platform/system.h"

namespace last10ca::platform::system {

const bool kNamesHaveCase = false;
// "\\", "/" and a drive colon.
const char* const kSeparators = "\\/:";
const bool kRenamesOpenFiles = true;
const bool kReplacesInSteps = false;

namespace {

// ReadFile and WriteFile take 32-bit counts.
constexpr std::size_t kLargestTransfer = std::size_t{1} << 30;

// The board keeps writing its logs while a run reads them, and may show the
// bulletin to a caller while the next one is written: every handle lets
// others read, write and rename.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::wstring wide_name(const std::string& name) {
  if (name.empty()) return std::wstring();
  const int length =
      MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), wide.data(), length);
  return wide;
}

std::string narrow_name(const wchar_t* wide) {
  const int length = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return std::string();
  std::string name(static_cast<std::size_t>(length - 1), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide, -1, name.data(), length, nullptr, nullptr);
  return name;
}

HANDLE handle_of(Handle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

Handle stored(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? kNoHandle : reinterpret_cast<Handle>(handle);
}

// The handle, or kNoHandle with the error.
Handle checked(HANDLE handle, Error& error) {
  if (handle == INVALID_HANDLE_VALUE) error = GetLastError();
  return stored(handle);
}

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// The process that made a temporary file, from its name's unique part
// ("<process id>-<count>", both in hex); 0 for a name of another form.
DWORD maker_of(std::string_view unique) {
  const std::size_t dash = unique.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == unique.size()) return 0;
  for (std::size_t i = 0; i < unique.size(); ++i) {
    if (i != dash && !is_hex_digit(unique[i])) return 0;
  }
  return static_cast<DWORD>(std::strtoul(std::string(unique.substr(0, dash)).c_str(), nullptr, 16));
}

bool process_has_ended(DWORD id) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
  if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
  const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

// A file or a link is removed (the link itself, whether to a file or to a
// directory); files.cpp has refused anything else at the name first.
void remove_whatever_stands_at(const std::string& name) {
  const std::wstring wide = wide_name(name);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return;
    fail_with(error, name, name);
  }
  const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const bool removed = directory ? RemoveDirectoryW(wide.c_str()) : DeleteFileW(wide.c_str());
  if (!removed && GetLastError() != ERROR_FILE_NOT_FOUND) fail_with(GetLastError(), name, name);
}

Handle standard_handle(DWORD which) {
  HANDLE console = GetStdHandle(which);
  return console == nullptr ? kNoHandle : stored(console);
}

}  // namespace

// --- errors -----------------------------------------------------------------

[[noreturn]] void fail_with(Error error, const std::string&, const std::string& subject) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      fail(kFileNotFound, subject);
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      fail(kPathNotFound, subject);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      fail(kDiskFull, subject);
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      fail(kOutOfMemory, subject);
    default:
      // ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION and whatever else keeps
      // the file from being used.
      fail(kAccessError, subject);
  }
}

bool means_missing(Error error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return true;
    default:
      return false;
  }
}

bool means_name_taken(Error error) {
  return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

bool means_held_open(Error error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
         error == ERROR_LOCK_VIOLATION;
}

// --- names ------------------------------------------------------------------

// Windows follows no link here: the attributes are those of the name itself.
Status status_at(const std::string& path, bool, Error& error) {
  WIN32_FILE_ATTRIBUTE_DATA found{};
  Status status;
  if (!GetFileAttributesExW(wide_name(path).c_str(), GetFileExInfoStandard, &found)) {
    if (!means_missing(GetLastError())) error = GetLastError();
    return status;
  }
  const DWORD attributes = found.dwFileAttributes;
  status.exists = true;
  status.size = std::uint64_t{found.nFileSizeHigh} << 32 | found.nFileSizeLow;
  status.directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  status.link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  status.regular = !status.directory && !status.link;
  status.read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  status.hidden = (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
  return status;
}

// Windows tells no more than the attempt would.
bool may_enter(const std::string&) {
  return true;
}

std::vector<std::string> entries_of(const std::string& directory, Error& error) {
  std::vector<std::string> names;
  error = 0;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(wide_name(directory + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    if (!means_missing(GetLastError()) && GetLastError() != ERROR_ACCESS_DENIED) {
      error = GetLastError();
    }
    return names;
  }
  do {
    names.push_back(narrow_name(found.cFileName));
  } while (FindNextFileW(search, &found));
  if (GetLastError() != ERROR_NO_MORE_FILES) error = GetLastError();
  FindClose(search);
  if (error != 0) names.clear();
  return names;
}

Error remove(const std::string& path) {
  return DeleteFileW(wide_name(path).c_str()) ? 0 : GetLastError();
}

// A directory's read-only attribute does not keep files out of it, and its
// access list tells nothing certain without trying.
bool may_create_files_in(const std::string&) {
  return true;
}

// --- open files -------------------------------------------------------------

// A directory cannot be opened this way: ERROR_ACCESS_DENIED.
Handle open_for_reading(const std::string& path, Error& error) {
  return checked(CreateFileW(wide_name(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
                 error);
}

// CREATE_NEW follows no link.
Handle create_for_reading(const std::string& path, Error& error) {
  return checked(CreateFileW(wide_name(path).c_str(), GENERIC_READ, kShareAll, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr),
                 error);
}

Handle duplicate_from_start(Handle handle, Error& error) {
  HANDLE own = GetCurrentProcess();
  HANDLE duplicate = nullptr;
  if (!DuplicateHandle(own, handle_of(handle), own, &duplicate, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    error = GetLastError();
    return kNoHandle;
  }
  error = rewind(stored(duplicate));
  if (error == 0) return stored(duplicate);
  CloseHandle(duplicate);
  return kNoHandle;
}

std::size_t read_some(Handle handle, char* into, std::size_t size, Error& error) {
  const DWORD wanted = static_cast<DWORD>(std::min(size, kLargestTransfer));
  DWORD got = 0;
  if (ReadFile(handle_of(handle), into, wanted, &got, nullptr)) return got;
  if (GetLastError() != ERROR_HANDLE_EOF && GetLastError() != ERROR_BROKEN_PIPE) {
    error = GetLastError();
  }
  return 0;
}

// A read at or past the end of the file fails with ERROR_HANDLE_EOF.
std::size_t read_some_at(Handle handle, std::uint64_t offset, char* into, std::size_t size,
                         Error& error) {
  OVERLAPPED position{};
  position.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  position.OffsetHigh = static_cast<DWORD>(offset >> 32);
  const DWORD wanted = static_cast<DWORD>(std::min(size, kLargestTransfer));
  DWORD got = 0;
  if (ReadFile(handle_of(handle), into, wanted, &got, &position)) return got;
  if (GetLastError() != ERROR_HANDLE_EOF) error = GetLastError();
  return 0;
}

std::uint64_t length_of(Handle handle, Error& error) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle_of(handle), &size)) error = GetLastError();
  return static_cast<std::uint64_t>(size.QuadPart);
}

std::size_t write_some(Handle handle, std::string_view bytes, Error& error) {
  const DWORD wanted = static_cast<DWORD>(std::min(bytes.size(), kLargestTransfer));
  DWORD written = 0;
  if (!WriteFile(handle_of(handle), bytes.data(), wanted, &written, nullptr)) {
    error = GetLastError();
  } else if (written == 0) {
    error = ERROR_DISK_FULL;
  }
  return written;
}

Error rewind(Handle handle) {
  const LARGE_INTEGER start{};
  return SetFilePointerEx(handle_of(handle), start, nullptr, FILE_BEGIN) ? 0 : GetLastError();
}

// The writes have left the position at `size`.
Error end_file_at(Handle handle, std::uint64_t) {
  return SetEndOfFile(handle_of(handle)) ? 0 : GetLastError();
}

void close(Handle& handle) {
  if (handle != kNoHandle) CloseHandle(handle_of(handle));
  handle = kNoHandle;
}

// --- files made to replace another ------------------------------------------

// The unique part names the process, so that a later run can tell whether
// the file's maker still runs. Shared for deletion only, so that it can be
// renamed into place while open.
Handle create_temporary_beside(const std::string& path, std::string& temporary, Error& error) {
  static unsigned count = 0;
  const std::string directory = directory_part(path);
  char unique[40];
  std::snprintf(unique, sizeof unique, "%lx-%x", static_cast<unsigned long>(GetCurrentProcessId()),
                count++);
  temporary = directory + "." + path.substr(directory.size()) + "." + unique;
  HANDLE file = CreateFileW(wide_name(temporary).c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  return checked(file, error);
}

bool is_temporary_name_of(std::string_view name, std::string_view file_name) {
  const std::string upper_name = upper_case(name);
  const std::string stem = "." + upper_case(file_name) + ".";
  if (upper_name.size() <= stem.size() || upper_name.compare(0, stem.size(), stem) != 0) {
    return false;
  }
  return maker_of(name.substr(stem.size())) != 0;
}

// Only a file whose maker has ended: a process id that is gone, or whose
// process has exited.
void remove_if_abandoned(const std::string& path) {
  const std::size_t dot = path.find_last_of('.');
  const DWORD maker = maker_of(std::string_view(path).substr(dot + 1));
  if (maker == 0 || maker == GetCurrentProcessId() || !process_has_ended(maker)) return;
  DeleteFileW(wide_name(path).c_str());
}

// A new file starts with plain attributes, as one the program creates afresh.
Error take_over_attributes(Handle, const Status&) {
  return 0;
}

Error flush(Handle handle) {
  return FlushFileBuffers(handle_of(handle)) ? 0 : GetLastError();
}

// One rename that replaces the old file: a reader sees the old bytes or the
// new ones, never a mix.
Error rename_over(const std::string& from, const std::string& to) {
  return MoveFileExW(wide_name(from).c_str(), wide_name(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? 0
             : GetLastError();
}

// MOVEFILE_WRITE_THROUGH has done it.
void flush_directory_of(const std::string&) {}

// CREATE_NEW opens nothing that was there before, and a reparse point is
// not followed. No other handle may share the file, and it goes with the
// last handle, however the run ends.
Handle create_scratch(const std::string& name, Error& error) {
  remove_whatever_stands_at(name);
  HANDLE file = CreateFileW(
      wide_name(name).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  return checked(file, error);
}

// The file was opened to be deleted on closing; the name it was created
// under may stand for another run's file by now, and is not looked at.
Error close_scratch(Handle& handle, const std::string&) {
  const bool closed = CloseHandle(handle_of(handle));
  handle = kNoHandle;
  return closed ? 0 : GetLastError();
}

// --- the turn in the current directory --------------------------------------

// A mutex named by the directory's full path, upper-cased as the file
// system compares names ("\" may not appear in the name). The mutex of a run
// that died is handed on as abandoned, which gives the turn all the same.
Handle open_turn_of_current_directory() {
  std::wstring directory(MAX_PATH, L'\0');
  const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(directory.size()), directory.data());
  if (length == 0 || length >= directory.size()) return kNoHandle;
  directory.resize(length);
  CharUpperBuffW(directory.data(), length);
  std::replace(directory.begin(), directory.end(), L'\\', L'/');
  const std::wstring name = L"Local\\last10ca " + directory;
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  return mutex == nullptr ? kNoHandle : stored(mutex);
}

Turn try_to_take_turn(Handle handle) {
  const DWORD waited = WaitForSingleObject(handle_of(handle), 0);
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) return Turn::taken;
  return waited == WAIT_TIMEOUT ? Turn::held : Turn::unusable;
}

// Releasing the mutex hands the turn on.
void give_turn_back(Handle& handle) {
  if (handle != kNoHandle) ReleaseMutex(handle_of(handle));
  close(handle);
}

// --- clock, environment, console --------------------------------------------

// Windows XP (and XP x64) has no GetTickCount64, yet the threading runtime
// that MinGW links in statically imports it, and a single missing import
// keeps the loader from starting the .exe at all. This function fills the
// import slot in kernel32's place (at the end of this file) and is the
// program's own clock: later systems get their own function, XP one built
// on the performance counter, which XP has.
static ULONGLONG WINAPI tick_count_64() {
  using TickCount64 = ULONGLONG(WINAPI*)();
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  FARPROC own = kernel == nullptr ? nullptr : GetProcAddress(kernel, "GetTickCount64");
  if (own != nullptr) return reinterpret_cast<TickCount64>(reinterpret_cast<void*>(own))();
  LARGE_INTEGER frequency;
  LARGE_INTEGER counter;
  if (!QueryPerformanceFrequency(&frequency) || !QueryPerformanceCounter(&counter)) {
    return GetTickCount();
  }
  const auto ticks = static_cast<ULONGLONG>(counter.QuadPart);
  const auto per_second = static_cast<ULONGLONG>(frequency.QuadPart);
  return ticks / per_second * 1000 + ticks % per_second * 1000 / per_second;
}

std::uint64_t milliseconds_now() {
  return tick_count_64();
}

void pause_milliseconds(int milliseconds) {
  Sleep(static_cast<DWORD>(milliseconds));
}

void local_date(int& month, int& day, int& year) {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  month = local.wMonth;
  day = local.wDay;
  year = local.wYear;
}

Handle standard_output() {
  return standard_handle(STD_OUTPUT_HANDLE);
}

Handle standard_error() {
  return standard_handle(STD_ERROR_HANDLE);
}

const char* const kLineEnd = "\r\n";

}  // namespace last10ca::platform::system

namespace last10ca::platform {

// Windows on 32-bit ARM is not a target.
bool cpu_has_neon() {
  return false;
}

void start_program() {}

namespace system {

// Windows itself matches environment names without regard to case.
std::optional<std::string> environment_value(const std::string& name) {
  std::string value(256, '\0');
  while (true) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableA(name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    // Too small: `length` is the size needed, its terminating zero included.
    value.assign(length, '\0');
  }
}

std::vector<std::string> environment_entries() {
  return {};
}

}  // namespace system

}  // namespace last10ca::platform

#if defined(_WIN64)
#define LAST10CA_TICK_COUNT_64_IMPORT "__imp_GetTickCount64"
#else
#define LAST10CA_TICK_COUNT_64_IMPORT "__imp__GetTickCount64@0"
#endif
extern "C" {
extern ULONGLONG(WINAPI* const last10ca_tick_count_64_import)() __asm__(
    LAST10CA_TICK_COUNT_64_IMPORT);
__attribute__((used)) ULONGLONG(WINAPI* const last10ca_tick_count_64_import)() =
    last10ca::platform::system::tick_count_64;
}
