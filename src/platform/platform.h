// Everything the program asks of the operating system: files named by DOS
// names, the command-interpreter step, the clock and the console. The rules
// are written once, a file to a job (files.cpp: existence and binary files;
// text_files.cpp; written_files.cpp: the replace and the scratch file;
// console.cpp: the turn, the clock and the console; names.cpp; batch.cpp),
// on top of the system's own calls (system.h), which one source file per
// operating system makes (platform-posix.cpp, platform-win32.cpp); CMake
// picks the one that fits.
//
// A DOS name is a directory text followed by a file name, as the program
// forms it ("C:\PCE\LASTCALL.DAT", "/SRV/BBS/PCE\LASTCALL.DAT"), or a bare
// name in the current directory ("LAST10CA.ANS"). On POSIX hosts "\" and "/"
// both separate components and each component is matched case-insensitively
// against the directory's entries.
//
// What each group offers:
// - names: the memory of one run's directories (Names, core/names.h), passed
//   to every call that resolves a DOS name;
// - files: existence, deletion, the whole-file replace (with the removal of
//   what killed runs left), the scratch file of one step, raw bytes at
//   offsets, and text read line by line;
// - command interpreter: the batch step carried out in process, environment
//   variables, and the turn that runs in one current directory take;
// - program start, clock and console: the setting made once, today's date,
//   and lines on standard output and standard error.
//
// Every failing operation throws RunError (error.h); a system call that a
// signal interrupts is made again. start_program comes first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/lines.h"
#include "core/names.h"

namespace last10ca::platform {

// --- names ------------------------------------------------------------------

// The home directory text and the value of pcexpress it was made from,
// before upper-casing. On a host whose names have case, a directory that
// may be passed through but not listed is found by that spelling, since the
// upper-cased text matches none of its entries.
void note_home_directory_spelling(Names& names, const std::string& home_directory,
                                  const std::string& spelling);

// --- files ------------------------------------------------------------------

// A handle of the system's, owned: it is closed when its owner ends, on
// every way out of a step. Every open file, the scratch file and the turn
// hold one; moving it hands it over.
struct OwnedHandle {
  std::intptr_t value = -1;

  OwnedHandle() = default;
  explicit OwnedHandle(std::intptr_t handle) : value(handle) {}
  OwnedHandle(OwnedHandle&& other) noexcept : value(other.value) { other.value = -1; }
  OwnedHandle& operator=(OwnedHandle&&) = delete;
  ~OwnedHandle();
};

// A file that exists and is neither hidden nor a system file. Only the
// system's word that the name does not exist makes it missing; any other
// failure to look (a disk error) throws "Path/File access error".
bool file_exists(Names& names, const std::string& dos_name);
// The same, telling apart a hidden or system file, which DOS passes over
// (Windows), from no file at all.
enum class FilePresence { none, plain, hidden };
FilePresence file_presence(Names& names, const std::string& dos_name);

// Replaces the file as a whole: the bytes go to a temporary file in the same
// directory, which reaches the disk and is then renamed over the old file.
// When anything fails the old file stays as it was and the temporary file is
// removed. Temporary files of this name that runs killed before they ended
// left behind are removed first; those of runs still going are left.
// A read-only file ("Path/File access error") is kept as it is: on POSIX one
// without any write permission bit, for every user, root included; on
// Windows one with the read-only attribute. A symbolic link at the name is
// never followed: the link itself is replaced by a regular file with the
// mode of a new file. A regular file's permission bits (never setuid, setgid
// or sticky) and, where the runner may set it, its group carry over.
void replace_file(Names& names, const std::string& dos_name, std::string_view bytes);
// Where a replace takes more than one step (DOS), one that a reset cut is
// finished: the new file, written whole, takes the name. replace_file does
// it first; a run does it before it reads a file that it replaces.
void finish_interrupted_replace(Names& names, const std::string& dos_name);

// A file of the program's own in the current directory that lives for one
// step only: the batch file of the home directory lookup. Its name is taken
// as spelled, with no matching of case. Whatever stood at the name is
// removed first (a symbolic link itself, never what it points to; anything
// but a file or a link is "Path/File access error") and the file is created
// anew, exclusively and for the runner alone, so nothing another user
// prepared or holds open is written or read through it. It is read back
// through its own handle, never by its name, and deleted when the object
// ends, on every way out of the step.
struct ScratchFile {
  OwnedHandle handle;
  std::string name;

  ScratchFile() = default;
  ScratchFile(ScratchFile&& other) noexcept = default;
  ScratchFile& operator=(ScratchFile&&) = delete;
  ~ScratchFile();  // deletes the file, as delete_scratch_file does
};

// Temporary names of it that killed runs left are removed first.
ScratchFile create_scratch_file(Names& names, const std::string& name);
// The bytes become the file's whole content.
void write_scratch_file(ScratchFile& file, std::string_view bytes);
// Deletes the file and closes it. A name that no longer stands for this
// file (another run's file, or nothing) is left as it is.
void delete_scratch_file(ScratchFile& file);

// A host file read as raw bytes at explicit offsets.
// The handle is closed by close_binary or, when a failure cuts the step
// short, as the file ends.
struct BinaryFile {
  OwnedHandle handle;
  std::string name;
};

// What opening a missing file does: a run creates it empty; a run that only
// tells what it finds (last10ca --explain) leaves it missing.
enum class MissingFile { create_empty, leave_missing };

// Opens for reading; a missing file is created empty first.
BinaryFile open_binary(Names& names, const std::string& dos_name);
// The same, or nothing where the file is missing and `missing` says to leave
// it so. What makes the creation fail fails then too, creating nothing.
std::optional<BinaryFile> open_binary(Names& names, const std::string& dos_name,
                                      MissingFile missing);
// Opens an existing file for reading, for raw bytes at offsets (read_bytes).
BinaryFile open_for_offset_reads(Names& names, const std::string& dos_name);
std::uint64_t file_length(const BinaryFile& file);
// Fills `size` bytes from `offset`; bytes past the end of the file read as 0.
void read_at(const BinaryFile& file, std::uint64_t offset, std::uint8_t* out, std::size_t size);
// Up to `size` bytes from `offset`; fewer only at the end of the file, 0
// there.
std::size_t read_bytes(const BinaryFile& file, std::uint64_t offset, char* into, std::size_t size);
void close_binary(BinaryFile& file);

// For the run that writes nothing: throws what replace_file would throw
// before writing a byte: a read-only
// file or a directory at the name, or a directory where the runner may not
// create its temporary file. A full disk shows only when written to.
void check_replace_allowed(Names& names, const std::string& dos_name);
// The same for create_scratch_file: anything but a file or a link at the
// name, or a current directory where the runner may not create files.
void check_scratch_allowed(const std::string& name);
// The host's name of the file that a DOS name stands for.
std::string host_name_of(Names& names, const std::string& dos_name);

// A text file read line by line through a fixed buffer, so memory does not
// grow with the file or with its lines. What a line is, core/lines.h says.
struct TextFile {
  OwnedHandle handle;
  std::string name;
  std::unique_ptr<char[]> buffer;
  std::size_t capacity = 0;  // its bytes
  std::size_t begin = 0;     // first unread byte in buffer
  std::size_t end = 0;       // one past the last valid byte in buffer
  bool source_done = false;  // the file has no bytes beyond buffer
  std::string cut_line;      // the kept part of a line longer than the buffer
};

TextFile open_text(Names& names, const std::string& dos_name);
// The scratch file as it stands now, read from its start through a handle of
// its own, so no name is looked up again.
TextFile read_back(const ScratchFile& scratch);
// True when no line is left.
bool end_of_text(TextFile& file);
// The next line without its line end, cut to its first kLongestLine bytes;
// the rest of a longer line is passed over up to its line end (a byte 26
// there still ends the text). Throws "Input past end of file" when no line
// is left. The view stays valid until the next call on `file`.
std::string_view read_line(TextFile& file);
// The file's length in bytes, as it stands (its text may end before, at a
// byte 26).
std::uint64_t text_length(const TextFile& file);
// Back to the first line, for a second reading through the same handle.
void rewind_text(TextFile& file);
void close_text(TextFile& file);

// --- command interpreter ----------------------------------------------------

// Runs a batch file and waits for it. `lines` are the bytes the program
// wrote into `batch`; they, not what the file holds by now, are carried out,
// so a line that someone else adds to the file is never run. A small
// interpreter of the commands the program itself writes does it in process
// (echo with output redirection into the batch file itself and %variable%
// expansion); no shell starts.
void run_batch_file(ScratchFile& batch, std::string_view lines);

// An environment variable, its name matched without regard to case (the
// exact spelling first); nothing when unset.
std::optional<std::string> environment_variable(const std::string& name);

// Whether the CPU has NEON, the vector unit of ARM CPUs: every 64-bit one,
// and a 32-bit one where the system reports it (some lack it). False on
// every other CPU.
bool cpu_has_neon();

// Runs started at the same moment in one current directory (the nodes of a
// board ending their calls together) would each remove the PCEPATH.BAT that
// another had just created. Held while the batch file is in use, a turn
// makes them use the name one after the other. It ends with the object, or
// with the process. Each run works on a scratch file of its own, so a run
// that cannot have its turn can go on without: where the directory cannot be
// held, or another program has held it for kTurnWaitSeconds, the run goes on.
inline constexpr int kTurnWaitSeconds = 10;
// Where a file is replaced in steps (DOS, whose rename replaces nothing),
// the new file waits under a name of its own between them, which another
// run would take for one that a reset left: there a run keeps its turn to
// its end, and a run waits for one as long as a whole run may take.
inline constexpr int kWholeRunTurnWaitSeconds = 120;

struct CurrentDirectoryTurn {
  OwnedHandle handle;

  CurrentDirectoryTurn() = default;
  CurrentDirectoryTurn(CurrentDirectoryTurn&& other) noexcept = default;
  CurrentDirectoryTurn& operator=(CurrentDirectoryTurn&&) = delete;
  ~CurrentDirectoryTurn();  // gives the turn back
};

// Waits until no other run holds the current directory, kTurnWaitSeconds at
// most (kWholeRunTurnWaitSeconds where a run keeps its turn to its end).
CurrentDirectoryTurn take_turn_in_current_directory();
// Gives the turn back once the batch file is done with, unless files are
// replaced in steps here; then it is kept to the run's end.
void end_turn_after_batch_file(CurrentDirectoryTurn& turn);

// --- program start, clock and console ---------------------------------------

// Once, before anything else: a file-size limit then shows as a failed
// write ("Disk full") instead of ending the process with a signal.
void start_program();

// Today's local date as mm-dd-yyyy.
std::string todays_date();

// One line on standard error.
void report_error(std::string_view line);
#if !defined(__cpp_exceptions)
// Where nothing unwinds (DOS), a run that fails ends here: the line on
// standard error, its scratch file removed (its other files are closed by
// the system), exit code 1.
[[noreturn]] void end_failed_run(std::string_view line);
#endif
// Text on standard error; each "\n" ends a line as the system ends lines.
void report_text(std::string_view text);

// Text on standard output; each "\n" ends a line as the system ends lines.
void show_text(std::string_view text);

}  // namespace last10ca::platform
