// The one error that ends a run. It carries the DOS error name that the
// sysop sees ("File not found", "Disk full", ...) and what it concerned,
// usually a file name. Only the entry point catches it.
#pragma once

#include <string>

namespace last10ca {

inline constexpr const char* kFileNotFound = "File not found";
inline constexpr const char* kPathNotFound = "Path not found";
inline constexpr const char* kAccessError = "Path/File access error";
inline constexpr const char* kInputPastEnd = "Input past end of file";
inline constexpr const char* kDiskFull = "Disk full";
inline constexpr const char* kOverflow = "Overflow";
inline constexpr const char* kIllegalFunctionCall = "Illegal function call";
inline constexpr const char* kOutOfMemory = "Out of memory";

struct RunError {
  std::string name;     // one of the names above
  std::string subject;  // the file or variable concerned
  std::string cause;    // why, in plain words, where the program knows it
};

#if !defined(__cpp_exceptions)
// Where nothing unwinds (the DOS build), the entry point ends the run
// itself: it reports the error, undoes what the run had begun and exits.
[[noreturn]] void end_run(const RunError& error);
#endif

[[noreturn]] inline void fail(const char* name, std::string subject, std::string cause = "") {
#if defined(__cpp_exceptions)
  throw RunError{name, std::move(subject), std::move(cause)};
#else
  end_run(RunError{name, std::move(subject), std::move(cause)});
#endif
}

// The error as its one line shows it: the name, what it concerned, and the
// cause in parentheses.
inline std::string error_text(const RunError& error) {
  std::string text = error.name + ": " + error.subject;
  if (!error.cause.empty()) text += " (" + error.cause + ")";
  return text;
}

}  // namespace last10ca
