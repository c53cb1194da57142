// The turn that runs in one current directory take, the clock's date and the
// console's lines.
#include <string>

#include "core/error.h"
#include "platform/handles.h"
#include "platform/platform.h"
#include "platform/resolve.h"
#include "platform/system.h"

namespace last10ca::platform {
namespace {

constexpr int kTurnPauseMilliseconds = 2;

// Each "\n" ends a line as the system ends lines.
void write_lines(system::Handle handle, std::string_view text) {
  if (handle == system::kNoHandle) return;
  std::string lines;
  for (const char c : text) {
    if (c == '\n') {
      lines += system::kLineEnd;
    } else {
      lines += c;
    }
  }
  write_all(handle, lines);
}

// At least `width` digits, zeros in front.
std::string zero_padded(int value, std::size_t width) {
  std::string digits = std::to_string(value);
  return digits.size() < width ? std::string(width - digits.size(), '0') + digits : digits;
}

}  // namespace

CurrentDirectoryTurn::~CurrentDirectoryTurn() {
  system::give_turn_back(handle.value);
}

// Anyone who may read the directory may take the turn too, and keep it: so
// it is asked for without waiting, again and again, until the time is up. A
// run that dies gives it back.
CurrentDirectoryTurn take_turn_in_current_directory() {
  CurrentDirectoryTurn turn;
  system::Handle handle = system::open_turn_of_current_directory();
  if (handle == system::kNoHandle) return turn;
  const int wait_seconds = system::kReplacesInSteps ? kWholeRunTurnWaitSeconds : kTurnWaitSeconds;
  const std::uint64_t given_up = system::milliseconds_now() + std::uint64_t{1000} * wait_seconds;
  for (;;) {
    const system::Turn taken = system::try_to_take_turn(handle);
    if (taken == system::Turn::taken) break;
    if (taken == system::Turn::unusable || system::milliseconds_now() >= given_up) {
      system::give_turn_back(handle);
      return turn;
    }
    system::pause_milliseconds(kTurnPauseMilliseconds);
  }
  turn.handle.value = handle;
  return turn;
}

void end_turn_after_batch_file(CurrentDirectoryTurn& turn) {
  if (!system::kReplacesInSteps) system::give_turn_back(turn.handle.value);
}

std::string todays_date() {
  int month = 0;
  int day = 0;
  int year = 0;
  system::local_date(month, day, year);
  return zero_padded(month, 2) + "-" + zero_padded(day, 2) + "-" + zero_padded(year, 4);
}

void report_error(std::string_view line) {
  std::string text(line);
  text += '\n';
  write_lines(system::standard_error(), text);
}

#if !defined(__cpp_exceptions)
void end_failed_run(std::string_view line) {
  system::remove_what_a_failed_run_leaves();
  report_error(line);
  system::end_program(1);
}
#endif

void report_text(std::string_view text) {
  write_lines(system::standard_error(), text);
}

void show_text(std::string_view text) {
  write_lines(system::standard_output(), text);
}

}  // namespace last10ca::platform
