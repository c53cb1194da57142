// last10ca: writes the bulletin LAST10CA.ANS of the board's ten latest calls.
// A run takes no arguments; the board's directory comes from pcexpress.
// The first argument may ask for the usage text or the version instead,
// which touch no file, or for a run that only explains itself. An argument
// that looks like an option but is none of these (a mistyped --explain)
// ends with the usage text and exit code 2 before anything is read or
// written; any other argument is ignored (a board's batch may pass a node
// number).
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "platform/platform.h"
#include "run/explain.h"
#include "run/run.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: last10ca\n"
    "       last10ca --explain\n"
    "Writes LAST10CA.ANS, the last-callers bulletin of a DOS BBS, into the\n"
    "current directory. Reads the board's LASTCALL.DAT, BBS.DAT and UDLOG0.TXT\n"
    "to UDLOG9.TXT in the directory that the environment variable pcexpress\n"
    "names, and keeps its history file last10ca.dat there.\n"
    "\n"
    "  --explain       write nothing; tell what a run reads and finds: the\n"
    "                  files, the resume lines, and for each row the log line\n"
    "                  credited or why none was\n"
    "  -h, --help, /?  show this text\n"
    "  --version       show the version\n"
    "\n"
    "Manual: man last10ca; the sysop's guide SYSOP.md is in the package's\n"
    "documentation (/usr/share/doc/last10ca).\n";

constexpr int kUsageError = 2;

enum class Request { run, usage, version, explanation };

// What an argument of ours asks for; nothing for any other.
std::optional<Request> request_named(std::string_view argument) {
  if (argument == "--help" || argument == "-h" || argument == "/?") return Request::usage;
  if (argument == "--version") return Request::version;
  if (argument == "--explain") return Request::explanation;
  return std::nullopt;
}

// What a sysop types for an option: a dash first, or a slash and one letter
// (as DOS programs take them).
bool looks_like_option(std::string_view argument) {
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  return (!argument.empty() && argument.front() == '-') ||
         (argument.size() == 2 && argument.front() == '/' && letter(argument[1]));
}

// The first argument that looks like an option but is none of ours, which
// only the first may be; nothing when there is none.
const char* unknown_option(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    if (i == 1 && request_named(argv[i])) continue;
    if (looks_like_option(argv[i])) return argv[i];
  }
  return nullptr;
}

// The line that a failed run ends with; one that ran out of memory, with
// nothing to name, gives the error's name alone.
std::string failure_line(const last10ca::RunError& error) {
  if (error.subject.empty()) return "last10ca: " + error.name;
  return "last10ca: " + last10ca::error_text(error);
}

// The run itself, or the run that only explains; what an explaining run
// found is in `report`, up to a failure too.
void carry_out(bool explain, std::string& report) {
  using namespace last10ca;
  // On the heap: the DOS build's stack is small.
  const auto state = std::make_unique<WorkingState>();
  if (explain) {
    explain_run(*state, report);
    platform::show_text(report);
  } else {
    run(*state);
  }
}

}  // namespace

#if !defined(__cpp_exceptions)
// Where nothing unwinds (DOS), a failure ends the run where it happens,
// as the handlers below end it elsewhere.
void last10ca::end_run(const RunError& error) {
  const std::string found = explained_so_far();
  if (!found.empty()) platform::show_text(found);
  platform::end_failed_run(failure_line(error));
}
#endif

int main(int argc, char* argv[]) {
  using namespace last10ca;
  platform::start_program();
  if (const char* unknown = unknown_option(argc, argv)) {
    platform::report_error(std::string("last10ca: unknown option: ") + unknown);
    platform::report_text(kUsage);
    return kUsageError;
  }
  const Request request = argc > 1 ? request_named(argv[1]).value_or(Request::run) : Request::run;
  if (request == Request::usage) {
    platform::show_text(kUsage);
    return 0;
  }
  if (request == Request::version) {
    platform::show_text("last10ca " LAST10CA_VERSION "\n");
    return 0;
  }
  // The explaining run tells what it found up to a failure, then fails as a
  // run would.
  const bool explain = request == Request::explanation;
  std::string report;
#if defined(__cpp_exceptions)
  try {
    carry_out(explain, report);
    return 0;
  } catch (const RunError& error) {
    if (!report.empty()) platform::show_text(report);
    platform::report_error(failure_line(error));
  } catch (const std::bad_alloc&) {
    if (!report.empty()) platform::show_text(report);
    platform::report_error(failure_line(RunError{kOutOfMemory, "", ""}));
  }
  return 1;
#else
  carry_out(explain, report);
  return 0;
#endif
}
