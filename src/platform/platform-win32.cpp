// The operating system seen from a Windows host. DOS names are Windows names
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
#include <cstring>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/platform.h"
#include "platform/read_some.h"

namespace last10ca::platform {
namespace {

constexpr std::size_t kTextBufferSize = std::size_t{1} << 20;
static_assert(kTextBufferSize > kLongestLine,
              "read_line cuts a line only once it fills the buffer");
// ReadFile and WriteFile take 32-bit counts.
constexpr std::size_t kLargestTransfer = std::size_t{1} << 30;

std::wstring wide_name(const std::string& dos_name) {
  if (dos_name.empty()) return std::wstring();
  int length = MultiByteToWideChar(CP_ACP, 0, dos_name.data(), static_cast<int>(dos_name.size()),
                                   nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, dos_name.data(), static_cast<int>(dos_name.size()), wide.data(),
                      length);
  return wide;
}

[[noreturn]] void fail_with_error(DWORD error, const std::string& dos_name) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      fail(kFileNotFound, dos_name);
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      fail(kPathNotFound, dos_name);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      fail(kDiskFull, dos_name);
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      fail(kOutOfMemory, dos_name);
    default:
      // ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION and whatever else keeps
      // the file from being used.
      fail(kAccessError, dos_name);
  }
}

[[noreturn]] void fail_with_last_error(const std::string& dos_name) {
  fail_with_error(GetLastError(), dos_name);
}

HANDLE handle_of(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

std::intptr_t stored(HANDLE handle) {
  return reinterpret_cast<std::intptr_t>(handle);
}

void close_handle(std::intptr_t& handle) {
  if (handle != -1) CloseHandle(handle_of(handle));
  handle = -1;
}

// The board keeps writing its logs while a run reads them, and may show the
// bulletin to a caller while the next one is written: every handle lets
// others read, write and rename.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE open_for_reading(const std::string& dos_name, DWORD disposition) {
  return CreateFileW(wide_name(dos_name).c_str(), GENERIC_READ, kShareAll, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// 0 when all bytes were written, else the error of the failed write.
DWORD write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD wanted = static_cast<DWORD>(std::min(bytes.size(), kLargestTransfer));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), wanted, &written, nullptr)) return GetLastError();
    if (written == 0) return ERROR_DISK_FULL;
    bytes.remove_prefix(written);
  }
  return 0;
}

// The part of a DOS name up to and including its last "\", "/" or drive
// colon; empty for a bare name in the current directory.
std::string directory_part(const std::string& dos_name) {
  std::size_t end = dos_name.find_last_of("\\/:");
  return end == std::string::npos ? std::string() : dos_name.substr(0, end + 1);
}

std::string base_part(const std::string& dos_name) {
  return dos_name.substr(directory_part(dos_name).size());
}

// A new, empty file beside `dos_name` whose name no other file has; its
// name goes to `temporary`.
HANDLE create_temporary_beside(const std::string& dos_name, std::wstring& temporary) {
  static unsigned attempt = 0;
  std::string stem = directory_part(dos_name) + base_part(dos_name) + ".~";
  for (int tries = 0; tries < 100; ++tries) {
    char unique[40];
    std::snprintf(unique, sizeof unique, "%lx%x.tmp",
                  static_cast<unsigned long>(GetCurrentProcessId()), attempt++);
    temporary = wide_name(stem + unique);
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return INVALID_HANDLE_VALUE;
}

// Only these errors say that a name does not exist; any other (a disk or
// network error, a file the system will not show) must not pass for a
// missing file.
bool means_missing(DWORD error) {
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

// To the start of the file; 0 when done, else the error.
DWORD rewind(HANDLE file) {
  LARGE_INTEGER start{};
  return SetFilePointerEx(file, start, nullptr, FILE_BEGIN) ? 0 : GetLastError();
}

// The read-only attribute keeps a file as it is; a reparse point (a link)
// is replaced, not followed.
void refuse_if_read_only(const std::string& dos_name) {
  const DWORD attributes = GetFileAttributesW(wide_name(dos_name).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    fail(kAccessError, dos_name);
  }
}

// A program that shows the bulletin to a caller, or a virus scanner, may
// hold the old file open for a moment; the rename is tried again until it
// has let go, kReplaceWaitMilliseconds at most.
constexpr DWORD kReplaceWaitMilliseconds = 3000;

// One rename that replaces the old file: a reader sees the old bytes or the
// new ones, never a mix. The new file starts with plain attributes, as a
// file the program creates afresh. 0 when done, else the error.
DWORD move_over(const std::wstring& temporary, const std::wstring& target) {
  // GetTickCount (XP has no GetTickCount64) wraps after 49 days; the
  // unsigned difference of two readings is right across the wrap.
  const DWORD started = GetTickCount();
  while (!MoveFileExW(temporary.c_str(), target.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    const bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
                      error == ERROR_LOCK_VIOLATION;
    if (!held || GetTickCount() - started >= kReplaceWaitMilliseconds) return error;
    Sleep(50);
  }
  return 0;
}

// How often a scratch file is created anew when another run's file took
// its name in between.
constexpr int kScratchAttempts = 100;

// A file or a link is removed (the link itself, whether to a file or to a
// directory); a directory there ends the run.
void remove_whatever_stands_at(const std::string& name) {
  const std::wstring wide = wide_name(name);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return;
    fail_with_error(error, name);
  }
  const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (directory && !link) fail(kAccessError, name);
  const bool removed = directory ? RemoveDirectoryW(wide.c_str()) : DeleteFileW(wide.c_str());
  if (!removed && GetLastError() != ERROR_FILE_NOT_FOUND) fail_with_last_error(name);
}

// The board has not written this file yet: it is started empty, as the
// board itself would find it, but only where nothing stands at the name.
// CREATE_NEW follows no link, so a link that leads nowhere ("Path/File
// access error") cannot make the run create a file wherever it points.
HANDLE create_missing_file(const std::string& dos_name) {
  HANDLE file =
      CreateFileW(wide_name(dos_name).c_str(), GENERIC_READ, kShareAll, nullptr, CREATE_NEW,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
  // The board's own file, created in between, or a link that leads nowhere.
  file = open_for_reading(dos_name, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) {
    fail(kAccessError, dos_name);
  }
  return file;
}

// Up to `size` bytes from `offset` on; fewer only at the end of the file.
std::size_t read_bytes_at(std::intptr_t handle, const std::string& name, std::uint64_t offset,
                          void* into, std::size_t size) {
  char* bytes = static_cast<char*>(into);
  std::size_t done = 0;
  while (done < size) {
    const std::uint64_t at = offset + done;
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    position.OffsetHigh = static_cast<DWORD>(at >> 32);
    const DWORD wanted = static_cast<DWORD>(std::min(size - done, kLargestTransfer));
    DWORD got = 0;
    if (!ReadFile(handle_of(handle), bytes + done, wanted, &got, &position)) {
      // A read at or past the end of the file.
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      fail_with_last_error(name);
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

std::uint64_t length_of_open_file(std::intptr_t handle, const std::string& name) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle_of(handle), &size)) fail_with_last_error(name);
  return static_cast<std::uint64_t>(size.QuadPart);
}

}  // namespace

BinaryFile::~BinaryFile() {
  close_handle(handle);
}

TextFile::~TextFile() {
  close_handle(handle);
}

// The file system itself matches names without regard to case: nothing is
// looked up or listed here, so there is nothing to remember either.
NameMemory::~NameMemory() = default;

NameMemory remember_names_for_this_run() {
  NameMemory memory;
  memory.held = true;
  return memory;
}

void note_home_directory_spelling(const std::string&, const std::string&) {}

bool file_exists(const std::string& dos_name) {
  DWORD attributes = GetFileAttributesW(wide_name(dos_name).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (means_missing(GetLastError())) return false;
    fail(kAccessError, dos_name);
  }
  // A directory is no file, and DOS's own existence test passes over
  // hidden and system files.
  return (attributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0;
}

void delete_file(const std::string& dos_name) {
  if (!DeleteFileW(wide_name(dos_name).c_str())) fail_with_last_error(dos_name);
}

ScratchFile::~ScratchFile() {
  close_handle(handle);
}

ScratchFile create_scratch_file(const std::string& name) {
  for (int attempt = 1;; ++attempt) {
    remove_whatever_stands_at(name);
    // CREATE_NEW opens nothing that was there before, and a reparse point
    // is not followed. No other handle may share the file, and it goes with
    // the last handle, however the run ends.
    HANDLE file = CreateFileW(
        wide_name(name).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      ScratchFile scratch;
      scratch.handle = stored(file);
      scratch.name = name;
      return scratch;
    }
    // Another run's file took the name since it was removed.
    const DWORD error = GetLastError();
    if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) ||
        attempt == kScratchAttempts) {
      fail_with_error(error, name);
    }
  }
}

void write_scratch_file(ScratchFile& file, std::string_view bytes) {
  HANDLE handle = handle_of(file.handle);
  DWORD error = rewind(handle);
  if (error == 0) error = write_all(handle, bytes);
  if (error == 0 && !SetEndOfFile(handle)) error = GetLastError();
  if (error != 0) fail_with_error(error, file.name);
}

// The file was opened to be deleted on closing; the name it was created
// under may stand for another run's file by now, and is not looked at.
void delete_scratch_file(ScratchFile& file) {
  const bool closed = CloseHandle(handle_of(file.handle));
  file.handle = -1;
  if (!closed) fail_with_last_error(file.name);
}

void replace_file(const std::string& dos_name, std::string_view bytes) {
  refuse_if_read_only(dos_name);
  std::wstring temporary;
  HANDLE file = create_temporary_beside(dos_name, temporary);
  if (file == INVALID_HANDLE_VALUE) fail_with_last_error(dos_name);
  DWORD error = write_all(file, bytes);
  if (error == 0 && !FlushFileBuffers(file)) error = GetLastError();
  if (!CloseHandle(file) && error == 0) error = GetLastError();
  if (error == 0) error = move_over(temporary, wide_name(dos_name));
  if (error != 0) {
    DeleteFileW(temporary.c_str());
    fail_with_error(error, dos_name);
  }
}

BinaryFile open_binary(const std::string& dos_name) {
  HANDLE handle = open_for_reading(dos_name, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) {
    handle = create_missing_file(dos_name);
  }
  if (handle == INVALID_HANDLE_VALUE) fail_with_last_error(dos_name);
  BinaryFile file;
  file.handle = stored(handle);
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
  // A directory cannot be opened this way: ERROR_ACCESS_DENIED.
  HANDLE handle = open_for_reading(dos_name, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) fail_with_last_error(dos_name);
  TextFile file;
  file.handle = stored(handle);
  file.name = dos_name;
  file.buffer.resize(kTextBufferSize);
  return file;
}

TextFile read_back(const ScratchFile& scratch) {
  HANDLE own = GetCurrentProcess();
  HANDLE duplicate = nullptr;
  if (!DuplicateHandle(own, handle_of(scratch.handle), own, &duplicate, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    fail_with_last_error(scratch.name);
  }
  TextFile file;
  file.handle = stored(duplicate);
  file.name = scratch.name;
  if (DWORD error = rewind(duplicate)) fail_with_error(error, scratch.name);
  file.buffer.resize(kTextBufferSize);
  return file;
}

std::size_t read_some(const TextFile& file, char* into, std::size_t size) {
  DWORD wanted = static_cast<DWORD>(std::min(size, kLargestTransfer));
  DWORD got = 0;
  if (!ReadFile(handle_of(file.handle), into, wanted, &got, nullptr)) {
    DWORD error = GetLastError();
    if (error != ERROR_HANDLE_EOF && error != ERROR_BROKEN_PIPE) fail_with_error(error, file.name);
    return 0;
  }
  return got;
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
  // Windows itself matches environment names without regard to case.
  std::string value(256, '\0');
  while (true) {
    SetLastError(ERROR_SUCCESS);
    DWORD length =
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

CurrentDirectoryTurn::CurrentDirectoryTurn(CurrentDirectoryTurn&& other) noexcept
    : handle(other.handle) {
  other.handle = -1;
}
// Releasing the mutex hands the turn on.
CurrentDirectoryTurn::~CurrentDirectoryTurn() {
  if (handle != -1) ReleaseMutex(handle_of(handle));
  close_handle(handle);
}

// A mutex named by the directory's full path, upper-cased as the file
// system compares names ("\" may not appear in the name). The mutex of a run
// that died is handed on as abandoned, which gives the turn all the same; a
// program that holds it for longer than kTurnWaitSeconds is gone around.
CurrentDirectoryTurn take_turn_in_current_directory() {
  CurrentDirectoryTurn turn;
  std::wstring directory(MAX_PATH, L'\0');
  DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(directory.size()), directory.data());
  if (length == 0 || length >= directory.size()) return turn;
  directory.resize(length);
  CharUpperBuffW(directory.data(), length);
  std::replace(directory.begin(), directory.end(), L'\\', L'/');
  const std::wstring name = L"Local\\last10ca " + directory;
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) return turn;
  const DWORD waited = WaitForSingleObject(mutex, kTurnWaitSeconds * 1000);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    CloseHandle(mutex);
    return turn;
  }
  turn.handle = stored(mutex);
  return turn;
}

std::string todays_date() {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  char text[32];
  std::snprintf(text, sizeof text, "%02u-%02u-%04u", static_cast<unsigned>(local.wMonth),
                static_cast<unsigned>(local.wDay), static_cast<unsigned>(local.wYear));
  return text;
}

namespace {

void write_to_standard_handle(DWORD which, std::string_view text) {
  HANDLE console = GetStdHandle(which);
  if (console == nullptr || console == INVALID_HANDLE_VALUE) return;
  write_all(console, text);
}

}  // namespace

void report_error(std::string_view line) {
  std::string text(line);
  text += "\r\n";
  write_to_standard_handle(STD_ERROR_HANDLE, text);
}

void show_text(std::string_view text) {
  std::string lines;
  for (char c : text) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  write_to_standard_handle(STD_OUTPUT_HANDLE, lines);
}

}  // namespace last10ca::platform

// Windows XP (and XP x64) has no GetTickCount64, yet the threading runtime
// that MinGW links in statically imports it, and a single missing import
// keeps the loader from starting the .exe at all. This definition of the
// import slot takes the place of kernel32's: later systems get their own
// function, XP one built on the performance counter, which XP has.
namespace {

ULONGLONG WINAPI tick_count_64() {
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

}  // namespace

#if defined(_WIN64)
#define LAST10CA_TICK_COUNT_64_IMPORT "__imp_GetTickCount64"
#else
#define LAST10CA_TICK_COUNT_64_IMPORT "__imp__GetTickCount64@0"
#endif
extern "C" {
extern ULONGLONG(WINAPI* const last10ca_tick_count_64_import)() __asm__(
    LAST10CA_TICK_COUNT_64_IMPORT);
__attribute__((used)) ULONGLONG(WINAPI* const last10ca_tick_count_64_import)() = tick_count_64;
}
