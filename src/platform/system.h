// Inside the platform layer only: the calls of the operating system that the
// shared files (files.cpp, text_files.cpp, written_files.cpp, console.cpp,
// names.cpp) build the program's files on. Each OS file (platform-posix.cpp,
// platform-win32.cpp) implements them with the system's own calls and
// nothing more; what the program makes of them, its waits, retries, buffers
// and refusals, lives in the shared files.
//
// A call that can fail returns an Error: 0 when it worked, otherwise the
// system's own code (errno or GetLastError), which fail_with turns into the
// program's error name. A call that a signal interrupts is made again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace last10ca::platform::system {

using Handle = std::intptr_t;
inline constexpr Handle kNoHandle = -1;
using Error = unsigned long;

// Whether names have case (POSIX), so that a DOS name is matched against
// the entries of each directory, or not (Windows), so that it goes to the
// system as it is.
extern const bool kNamesHaveCase;
// What ends the directory part of a host name.
extern const char* const kSeparators;
// Whether an open file may be renamed (POSIX, Windows), or must be closed
// first (DOS, where SHARE refuses it).
extern const bool kRenamesOpenFiles;
// Whether a replace goes in steps (DOS, whose rename replaces no file), with
// the new file waiting under a name of its own in between, or is one rename
// (POSIX, Windows).
extern const bool kReplacesInSteps;

// --- errors -----------------------------------------------------------------

// Throws RunError with the program's name for `error`; `path` is the host
// name, `subject` the one the sysop sees.
[[noreturn]] void fail_with(Error error, const std::string& path, const std::string& subject);
// Only the system's word that a name does not exist makes it missing.
bool means_missing(Error error);
// Another program holds the file open for a moment (a viewer, a scanner).
bool means_held_open(Error error);
// Another file took the name that a file was being created under; a new
// attempt may work.
bool means_name_taken(Error error);

// --- names ------------------------------------------------------------------

struct Status {
  bool exists = false;
  bool directory = false;
  bool link = false;       // a symbolic link or reparse point, not followed
  bool regular = false;    // a plain file
  bool read_only = false;  // no write permission bit at all; the read-only attribute
  bool hidden = false;     // hidden or system attribute
  std::uint32_t mode = 0;  // permission bits (POSIX)
  std::uint32_t group = 0;
  std::uint64_t size = 0;  // of a file, in bytes
};

// What stands at `path`, links not followed unless `follow_links`; `error`
// set for any failure but a missing name.
Status status_at(const std::string& path, bool follow_links, Error& error);
// Whether the runner may pass through the directory to what it holds, as
// far as the system tells without trying.
bool may_enter(const std::string& directory);
// The entries of a directory ("" for the current one); none for one that
// is missing or may not be listed, and none with `error` set for any other
// failure.
std::vector<std::string> entries_of(const std::string& directory, Error& error);
// The part of a host name up to and including its last separator.
std::string directory_part(const std::string& path);
Error remove(const std::string& path);
// Whether the runner may create files in the directory ("" for the current
// one), as far as the system tells without trying.
bool may_create_files_in(const std::string& directory);

// --- open files -------------------------------------------------------------

// For reading, shared with every other reader and writer; no FIFO or
// device is waited for or read.
Handle open_for_reading(const std::string& path, Error& error);
// Created empty for reading, only where nothing stands at `path`.
Handle create_for_reading(const std::string& path, Error& error);
// A second handle to the same file, at its start.
Handle duplicate_from_start(Handle handle, Error& error);
// Up to `size` bytes from the file position; 0 at its end.
std::size_t read_some(Handle handle, char* into, std::size_t size, Error& error);
// Up to `size` bytes from `offset`; 0 at or past the end of the file.
std::size_t read_some_at(Handle handle, std::uint64_t offset, char* into, std::size_t size,
                         Error& error);
std::uint64_t length_of(Handle handle, Error& error);
// Some of the bytes, at least one unless it fails.
std::size_t write_some(Handle handle, std::string_view bytes, Error& error);
Error rewind(Handle handle);
// The file ends after its first `size` bytes, where the writes have left it.
Error end_file_at(Handle handle, std::uint64_t size);
void close(Handle& handle);

// --- files made to replace another ------------------------------------------

// A new, empty file of the runner's alone under a name of the program's own
// beside `path` ("." + the file's name + "." + a unique part). From its
// creation until it is closed, the file is marked as held by a live run.
// One attempt: it fails with a name taken (means_name_taken) when another
// run's file stands at the name it chose.
Handle create_temporary_beside(const std::string& path, std::string& temporary, Error& error);
// Whether `name` is one that create_temporary_beside gives for `file_name`.
bool is_temporary_name_of(std::string_view name, std::string_view file_name);
// Removes a temporary file that no live run holds; one that a live run
// holds, or that is gone, is left. Failures are passed over: the file then
// waits for a later run.
void remove_if_abandoned(const std::string& path);
// The permission bits and group of the file it replaces (POSIX); nothing on
// Windows, where a new file starts with plain attributes.
Error take_over_attributes(Handle handle, const Status& old);
// The bytes reach the disk before the rename that makes them the file.
Error flush(Handle handle);
// One rename, which replaces whatever stands at `to`; where the system
// renames no file over another (kReplacesInSteps), it fails there instead,
// and the shared replace goes in steps around it.
Error rename_over(const std::string& from, const std::string& to);
// After the rename: its own entry reaches the disk too. Failures are
// passed over, as the new file is in place.
void flush_directory_of(const std::string& path);

// The scratch file: created at `name` exclusively, for the runner alone,
// replacing a file or a link there (never what a link points to). Gone with
// its last handle where the system can do that (Windows). One attempt: it
// fails with a name taken (means_name_taken) when another run's file took
// the name in between.
Handle create_scratch(const std::string& name, Error& error);
// Removes the name if it still stands for this open file.
Error remove_if_still_named(Handle handle, const std::string& name);
// Closes the scratch file; where the system deletes it with its last
// handle, that is its removal.
Error close_scratch(Handle& handle, const std::string& name);

#if !defined(__cpp_exceptions)
// Where nothing unwinds (DOS): removes the scratch file that a run ending
// in a failure leaves, as its owner's end would elsewhere.
void remove_what_a_failed_run_leaves();
// Ends the program with the exit code; every open file is closed.
[[noreturn]] void end_program(int code);
#endif

// --- the turn in the current directory --------------------------------------

enum class Turn { taken, held, unusable };
Handle open_turn_of_current_directory();
Turn try_to_take_turn(Handle handle);
void give_turn_back(Handle& handle);

// --- clock, environment, console --------------------------------------------

// The environment variable of exactly this name, if set (Windows matches
// names without regard to case itself).
std::optional<std::string> environment_value(const std::string& name);
// Every NAME=value entry of the environment, where the system's own look-up
// tells case apart (POSIX); none on Windows.
std::vector<std::string> environment_entries();

std::uint64_t milliseconds_now();
void pause_milliseconds(int milliseconds);
// The local date: month 1 to 12, day, year.
void local_date(int& month, int& day, int& year);
// The standard handles; kNoHandle where there is none.
Handle standard_output();
Handle standard_error();
// How the system ends a line of text on the console.
extern const char* const kLineEnd;

}  // namespace last10ca::platform::system
