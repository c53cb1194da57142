// The rules that decide what a line of a transfer log credits, each a small
// pure function over the line's bytes and the caller table. The scan
// (transfer_scan.cpp) only walks the logs and asks these; a plain walk over
// a log's lines, one at a time, gets the same answers from line_credit().
//
// A transfer line holds the transfer's time at columns 12 to 16 (hh:mm),
// " up " or " down ", the caller's handle in any letter case and, after
// "conf:" and a blank, the speed figure that runs up to the fifth-last
// character of the line.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "core/lines.h"
#include "core/state.h"

namespace last10ca {

using SlotSet = std::uint32_t;  // bit s: slot s of the caller table

constexpr SlotSet slot_bit(int slot) {
  return SlotSet{1} << slot;
}

// --- letters -------------------------------------------------------------------

// Only a to z have a case; every other byte is its own upper case.
constexpr char upper_letter(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether `text` from `at` on begins with `upper_name` once its a to z are
// upper case. The one compare of handles with log text.
bool name_stands_at(std::string_view text, std::size_t at, std::string_view upper_name);
// Whether `text` holds `upper_name` anywhere, in any case of a to z.
bool contains_name(std::string_view text, std::string_view upper_name);

// --- markers -------------------------------------------------------------------

// Exactly so: lower case, one blank before and one after.
inline constexpr std::string_view kUploadMarker = " up ";
inline constexpr std::string_view kDownloadMarker = " down ";

bool is_upload_line(std::string_view line);
bool is_download_line(std::string_view line);

// --- time ----------------------------------------------------------------------

// Two texts read as numbers: hour * 100 + minute ("7:" gives 7, "ab" 0).
float clock_value(std::string_view hour, std::string_view minute);
// The time at columns 12 and 13 (hour) and 15 and 16 (minute) of a line.
float line_time(std::string_view line);

// Well-formed times of day as hh:mm give hour * 100 + minute, below this.
inline constexpr int kClockTimes = 10000;

// hour * 100 + minute where columns 12, 13, 15 and 16 of the line are
// digits (the same value as line_time()), else -1. The four bytes are
// tested at once, for the walk line by line: each less '0' must be at most
// 9, and a byte below '0' sets the top bit of its difference, one above '9'
// that of the difference plus 0x76.
inline int clock_digits_of(std::string_view line) {
  if (line.size() < 16) return -1;
  std::uint16_t hours = 0;
  std::uint16_t minutes = 0;
  std::memcpy(&hours, line.data() + 11, sizeof hours);
  std::memcpy(&minutes, line.data() + 14, sizeof minutes);
  std::uint32_t digits = hours | std::uint32_t{minutes} << 16;  // the first byte lowest
  if constexpr (std::endian::native == std::endian::big) {
    digits = (digits & 0xff00ff00) >> 8 | (digits & 0x00ff00ff) << 8;
  }
  const std::uint32_t less_zeros = digits - 0x30303030;
  if ((((less_zeros + 0x76767676) | less_zeros) & 0x80808080) != 0) return -1;
  // Tens times ten plus ones, for the hours in the low half and the minutes
  // in the high.
  const std::uint32_t pairs = (less_zeros * 10 + (less_zeros >> 8)) & 0x00ff00ff;
  return static_cast<int>((pairs & 0xff) * 100 + (pairs >> 16));
}

// A row's call: its time on and time off as clock values, with 2400 added
// to the time off of a call that passed midnight.
struct CallWindow {
  float on = 0;
  float off = 0;
};
CallWindow call_window(const CallerRow& row);
// on <= time <= off: a transfer after midnight of a call that passed
// midnight does not fit.
bool time_fits(const CallWindow& call, float time);
// The well-formed line times, 0 to kClockTimes - 1, that time_fits() lets
// in: first to last, none where first > last.
struct ClockRange {
  int first = 0;
  int last = -1;
};
ClockRange clock_times_fitting(const CallWindow& call);

// --- handles -------------------------------------------------------------------

// The handle as the board logs it: without the bulletin's colour prefix of a
// new user's handle.
std::string_view handle_as_logged(const CallerRow& row);
// The handle without trailing blanks and with a to z upper case.
std::string name_for_matching(const CallerRow& row);

// What the rules need of the caller table, slots 1 to 10.
struct CreditNames {
  // Empty unless the row's actions hold "U" (uploader) or "D" (downloader).
  std::array<std::string, kBulletinRows + 1> uploader;
  std::array<std::string, kBulletinRows + 1> downloader;
  std::array<CallWindow, kBulletinRows + 1> call;
  SlotSet named = 0;  // slots with either name
};
CreditNames credit_names(const WorkingState& state);

// --- a line's credit -------------------------------------------------------------

// The named slots whose call a line time fits.
SlotSet slots_fitting(const CreditNames& names, float time);
// The slots among `considered` whose name the line holds in the line's
// direction: an upload line those whose uploader name it holds, a download
// line those whose downloader name it holds, a line with both markers both.
// The time is not looked at.
SlotSet slots_named_by(const CreditNames& names, std::string_view line, SlotSet considered);
// The slots among `considered` that the line credits: those named by it
// whose call its time fits.
SlotSet slots_credited(const CreditNames& names, std::string_view line, SlotSet considered);

// The cps column a credited line gives: the figure starts after the first
// blank at or after "conf:" (at the line's start when there is none) and
// ends at the fifth-last character; the last four characters of four blanks
// and the figure. A line without "conf:" gives "----".
std::string cps_column(std::string_view line);
// The width of the cps column.
inline constexpr std::size_t kCpsWidth = 4;
// The whole figure that cps_column() takes the last four characters of:
// nothing where the line has no "conf:" (the column is "----" then).
std::optional<std::string_view> cps_figure(std::string_view line);

// What one line credits, for a walk over a log line by line.
struct LineCredit {
  SlotSet slots = 0;
  std::string cps;  // empty when no slot is credited
};
LineCredit line_credit(const CreditNames& names, std::string_view line);

// The last transfer line rule: a credited row takes the line's cps column and
// the whole line; a later credit overwrites an earlier one.
void credit_row(CallerRow& row, std::string_view line);

// --- the resume rule ------------------------------------------------------------
// (What a line of a log is, core/lines.h says.)

// A resume line that is empty, holds a LF or is longer than any line is in
// no log: every line of the log is credited.
bool may_be_in_log(std::string_view resume_line);
// The resume line counts as found only when the log goes on after it;
// otherwise the log is credited from its first line.
bool resume_line_counts(bool found, bool log_goes_on_after_it);
// After each scanned log, its node's resume line becomes slot 1's last
// transfer line, whatever it holds then (a line credited from another
// node's log in this run, or empty): the next run credits from there on.
const std::string& resume_line_after_log(const WorkingState& state);

}  // namespace last10ca
