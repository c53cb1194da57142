// Everything the program asks of the operating system: files named by DOS
// names, the command-interpreter step, the clock and the console. One source
// file per operating system implements it (platform-posix.cpp,
// platform-win32.cpp); CMake picks the one that fits.
//
// A DOS name is a directory text followed by a file name, as the program
// forms it ("C:\PCE\LASTCALL.DAT", "/SRV/BBS/PCE\LASTCALL.DAT"), or a bare
// name in the current directory ("LAST10CA.ANS"). On POSIX hosts "\" and "/"
// both separate components and each component is matched case-insensitively
// against the directory's entries.
//
// Every failing operation throws RunError (error.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace last10ca::platform {

// --- files ------------------------------------------------------------------

// A file that exists and is neither hidden nor a system file.
bool file_exists(const std::string& dos_name);

void delete_file(const std::string& dos_name);

// Creates the file, or empties it, and writes the bytes. Not atomic: used for
// scratch files only.
void write_file(const std::string& dos_name, std::string_view bytes);

// Replaces the file as a whole: the bytes go to a temporary file in the same
// directory, which is renamed over the old file once complete. When anything
// fails the old file stays as it was and the temporary file is removed.
void replace_file(const std::string& dos_name, std::string_view bytes);

// A host file read as raw bytes at explicit offsets.
// The handle is closed by close_binary or, when a failure cuts the step
// short, by the destructor.
struct BinaryFile {
  std::intptr_t handle = -1;
  std::string name;

  BinaryFile() = default;
  BinaryFile(BinaryFile&& other) noexcept;
  BinaryFile& operator=(BinaryFile&&) = delete;
  ~BinaryFile();
};

// Opens for reading; a missing file is created empty first.
BinaryFile open_binary(const std::string& dos_name);
std::uint64_t file_length(const BinaryFile& file);
// Fills `size` bytes from `offset`; bytes past the end of the file read as 0.
void read_at(const BinaryFile& file, std::uint64_t offset, std::uint8_t* out, std::size_t size);
void close_binary(BinaryFile& file);

// A text file read line by line through a fixed buffer, so memory does not
// grow with the file. Lines end at LF, with a CR right before it dropped; a
// last line may lack its line end; a byte 26 ends the text.
struct TextFile {
  std::intptr_t handle = -1;
  std::string name;
  std::vector<char> buffer;
  std::size_t begin = 0;     // first unread byte in buffer
  std::size_t end = 0;       // one past the last valid byte in buffer
  bool source_done = false;  // the file has no bytes beyond buffer

  TextFile() = default;
  TextFile(TextFile&& other) noexcept;
  TextFile& operator=(TextFile&&) = delete;
  ~TextFile();
};

TextFile open_text(const std::string& dos_name);
// True when no line is left.
bool end_of_text(TextFile& file);
// The next line without its line end. Throws "Input past end of file" when no
// line is left. The view stays valid until the next call on `file`.
std::string_view read_line(TextFile& file);
// The unread text that is buffered now, refilled first when fewer than
// `wanted` bytes or no whole line is buffered. It holds whole lines, each with
// its LF, except at the end of the text, where the last line may lack it. For
// scans that search many lines at once; `consume` moves past what was used.
std::string_view buffered_text(TextFile& file, std::size_t wanted);
void consume(TextFile& file, std::size_t bytes);
void close_text(TextFile& file);
// For scans that split and cut the lines themselves: the file's raw bytes
// from `offset` into the caller's buffer, past whatever `file` has buffered.
// Fewer than `size` only at the end of the file; 0 there.
std::size_t read_text_bytes_at(const TextFile& file, std::uint64_t offset, char* into,
                               std::size_t size);
std::uint64_t text_file_length(const TextFile& file);

// --- command interpreter ----------------------------------------------------

// Runs a batch file by name and waits for it. The lines are carried out in
// process by a small interpreter of the commands the program itself writes
// (echo with output redirection and %variable% expansion); no shell starts.
void run_batch_file(const std::string& dos_name);

// An environment variable, its name matched without regard to case (the
// exact spelling first); nothing when unset.
std::optional<std::string> environment_variable(const std::string& name);

// Runs started at the same moment in one current directory (the nodes of a
// board ending their calls together) would write, run and delete each
// other's PCEPATH.BAT. Held while the batch file is in use, a turn makes
// them use it one after the other. It ends with the object, or with the
// process; where the directory cannot be held the run goes on without.
struct CurrentDirectoryTurn {
  std::intptr_t handle = -1;

  CurrentDirectoryTurn() = default;
  CurrentDirectoryTurn(CurrentDirectoryTurn&& other) noexcept;
  CurrentDirectoryTurn& operator=(CurrentDirectoryTurn&&) = delete;
  ~CurrentDirectoryTurn();
};

// Waits until no other run holds the current directory.
CurrentDirectoryTurn take_turn_in_current_directory();

// --- clock and console ------------------------------------------------------

// Today's local date as mm-dd-yyyy.
std::string todays_date();

// One line on standard error.
void report_error(std::string_view line);

}  // namespace last10ca::platform
