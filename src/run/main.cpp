// last10ca: writes the bulletin LAST10CA.ANS of the board's ten latest calls.
// A run takes no arguments; the board's directory comes from pcexpress.
// The first argument may ask for the usage text or the version instead,
// which touch no file, or for a run that only explains itself; any other
// argument is ignored (a board's batch may pass some).
#include <new>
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

}  // namespace

int main(int argc, char* argv[]) {
  using namespace last10ca;
  platform::start_program();
  std::string_view first = argc > 1 ? argv[1] : "";
  if (first == "--help" || first == "-h" || first == "/?") {
    platform::show_text(kUsage);
    return 0;
  }
  if (first == "--version") {
    platform::show_text("last10ca " LAST10CA_VERSION "\n");
    return 0;
  }
  // The explaining run tells what it found up to a failure, then fails as a
  // run would.
  const bool explain = first == "--explain";
  std::string report;
  try {
    WorkingState state;
    if (explain) {
      explain_run(state, report);
      platform::show_text(report);
    } else {
      run(state);
    }
    return 0;
  } catch (const RunError& error) {
    if (!report.empty()) platform::show_text(report);
    platform::report_error("last10ca: " + error.name + ": " + error.subject);
  } catch (const std::bad_alloc&) {
    if (!report.empty()) platform::show_text(report);
    platform::report_error(std::string("last10ca: ") + kOutOfMemory);
  }
  return 1;
}
