/*
 * Decides from the bytes of a log line and the caller table which slots the line credits and which
 * speed text they get. credit_names() first turns the table into upper-case names and call
 * windows. slots_credited() then keeps the named slots whose window holds the line's time and
 * passes them to slots_named_by(), which compares direction and name. line_credit() adds the
 * cut-out figure, and credit_row() alone writes to a row. Nothing is kept between calls.
 */
#include "transfers/credit_rules.h"

#include <cmath>

#include "bulletin/bulletin.h"
#include "core/text.h"

namespace last10ca {

namespace {

constexpr std::string_view kConferenceMarker = "conf:";
constexpr std::string_view kNoFigure = "----";
// The last four characters of a transfer line are not part of the figure.
constexpr std::size_t kLineTail = 4;

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Joins the outer two characters at each end, so what stands between them does not matter: "23:45"
// gives 2345.
float time_of_column(const std::string& column) {
  return clock_value(left(column, 2), right(column, 2));
}

}  // namespace

bool name_stands_at(std::string_view text, std::size_t at, std::string_view upper_name) {
  // The position is tested first, since the subtraction would wrap if it lay past the end.
  if (at > text.size() || text.size() - at < upper_name.size()) return false;
  // The last byte first: text that begins like a name (a file name such as
  // MODEM5 for the handle Modem Mike) rarely ends like it.
  const std::size_t last = upper_name.size() - 1;
  // For an empty name `last` has wrapped to a huge index, so the empty test must come before the
  // read.
  if (!upper_name.empty() && upper_letter(text[at + last]) != upper_name[last]) return false;
  for (std::size_t i = 0; i < upper_name.size(); ++i) {
    if (upper_letter(text[at + i]) != upper_name[i]) return false;
  }
  return true;
}

bool contains_name(std::string_view text, std::string_view upper_name) {
  // An empty name is in every text, so slots_named_by() has to rule out empty names itself.
  if (upper_name.empty()) return true;
  if (text.size() < upper_name.size()) return false;
  const char first = upper_name.front();
  // The last start that leaves room for the name: 6 for 10 bytes of text and a name of 4.
  const std::size_t last = text.size() - upper_name.size();
  for (std::size_t at = 0; at <= last; ++at) {
    if (upper_letter(text[at]) == first && name_stands_at(text, at, upper_name)) return true;
  }
  return false;
}

bool is_upload_line(std::string_view line) {
  return contains(line, kUploadMarker);
}

bool is_download_line(std::string_view line) {
  return contains(line, kDownloadMarker);
}

// Neither part is checked for range: "23" and "75" give 2375.
float clock_value(std::string_view hour, std::string_view minute) {
  const float hundreds = number_value(hour) * 100;
  return hundreds + number_value(minute);
}

float line_time(std::string_view line) {
  return clock_value(mid(line, 12, 2), mid(line, 15, 2));
}

CallWindow call_window(const CallerRow& row) {
  CallWindow call{time_of_column(row.time_on), time_of_column(row.time_off)};
  // A call from 2330 to 0015 gets 2415 as its end, so 2350 fits; left at 15, the window would hold
  // no time at all.
  if (call.off < call.on) call.off += 2400;
  return call;
}

// clock_times_fitting() works out this same test as a range, so the two must change together.
bool time_fits(const CallWindow& call, float time) {
  return call.on <= time && time <= call.off;
}

ClockRange clock_times_fitting(const CallWindow& call) {
  constexpr float kLastTime = kClockTimes - 1;
  // Every comparison with a NaN is false: no time fits such a call.
  if (!(call.on <= kLastTime && call.off >= 0 && call.on <= call.off)) return {};
  // Rounding inward keeps only whole times inside the call: 930.2 to 930.7 gives 931 to 930, an
  // empty range. The limits are tested before the casts, as a float beyond int's range has no
  // defined conversion.
  const int first = call.on <= 0 ? 0 : static_cast<int>(std::ceil(call.on));
  const int last = call.off >= kLastTime ? kClockTimes - 1 : static_cast<int>(std::floor(call.off));
  return {first, last};
}

std::string_view handle_as_logged(const CallerRow& row) {
  std::string_view handle = row.handle;
  const std::string_view prefix = kNewUserPrefix;
  if (row.new_user == 1 && handle.substr(0, prefix.size()) == prefix) {
    handle.remove_prefix(prefix.size());
  }
  return handle;
}

std::string name_for_matching(const CallerRow& row) {
  return upper_case(trim_trailing_blanks(handle_as_logged(row)));
}

CreditNames credit_names(const WorkingState& state) {
  CreditNames names;
  for (int slot = 1; slot <= kBulletinRows; ++slot) {
    const CallerRow& row = state.callers[slot];
    if (contains(row.actions, "U")) names.uploader[slot] = name_for_matching(row);
    if (contains(row.actions, "D")) names.downloader[slot] = name_for_matching(row);
    // A handle of blanks alone leaves an empty name, so its slot stays out of `named`. Windows are
    // filled for unnamed slots too, so readers must test `named` first.
    if (!names.uploader[slot].empty() || !names.downloader[slot].empty()) {
      names.named |= slot_bit(slot);
    }
    names.call[slot] = call_window(row);
  }
  return names;
}

SlotSet slots_fitting(const CreditNames& names, float time) {
  SlotSet fitting = 0;
  for (int slot = 1; slot <= kBulletinRows; ++slot) {
    if ((names.named & slot_bit(slot)) != 0 && time_fits(names.call[slot], time)) {
      fitting |= slot_bit(slot);
    }
  }
  return fitting;
}

SlotSet slots_named_by(const CreditNames& names, std::string_view line, SlotSet considered) {
  considered &= names.named;
  if (considered == 0) return 0;
  const bool upload = is_upload_line(line);
  const bool download = is_download_line(line);
  if (!upload && !download) return 0;
  SlotSet named = 0;
  for (int slot = 1; slot <= kBulletinRows; ++slot) {
    if ((considered & slot_bit(slot)) == 0) continue;
    const std::string& uploader = names.uploader[slot];
    const std::string& downloader = names.downloader[slot];
    // A slot may have a name for one direction only; without the empty tests its missing name
    // would match every line of the other.
    if ((upload && !uploader.empty() && contains_name(line, uploader)) ||
        (download && !downloader.empty() && contains_name(line, downloader))) {
      named |= slot_bit(slot);
    }
  }
  return named;
}

SlotSet slots_credited(const CreditNames& names, std::string_view line, SlotSet considered) {
  considered &= names.named;
  if (considered == 0) return 0;
  // Time goes first because it is cheap: when no call fits, no text is searched.
  return slots_named_by(names, line, considered & slots_fitting(names, line_time(line)));
}

// No value means no marker, while an empty view means a marker with no figure. A line ending in
// "conf: 1650 cps" gives "1650", a view into the line's own bytes.
std::optional<std::string_view> cps_figure(std::string_view line) {
  const std::size_t conference = line.find(kConferenceMarker);
  if (conference == std::string_view::npos) return std::nullopt;
  const std::size_t blank = line.find(' ', conference);
  const std::size_t start = blank == std::string_view::npos ? 0 : blank + 1;
  const std::size_t end = line.size() > kLineTail ? line.size() - kLineTail : 0;
  return start < end ? line.substr(start, end - start) : std::string_view();
}

std::string cps_column(std::string_view line) {
  const std::optional<std::string_view> figure = cps_figure(line);
  if (!figure) return std::string(kNoFigure);
  // The blanks in front fill up short figures: "960" becomes " 960", "14400" is cut to "4400", and
  // an empty figure gives four blanks.
  return std::string(right(std::string(kCpsWidth, ' ') + blank_control_bytes(*figure), kCpsWidth));
}

LineCredit line_credit(const CreditNames& names, std::string_view line) {
  LineCredit credit;
  credit.slots = slots_credited(names, line, names.named);
  if (credit.slots != 0) credit.cps = cps_column(line);
  return credit;
}

// Does not test whether the line credits the row; the caller settles that and goes in log order,
// so that the latest line stays.
void credit_row(CallerRow& row, std::string_view line) {
  row.cps = cps_column(line);
  row.last_transfer_line = line;
}

bool may_be_in_log(std::string_view resume_line) {
  return !resume_line.empty() && resume_line.size() <= kLongestLine && !contains(resume_line, "\n");
}

bool resume_line_counts(bool found, bool log_goes_on_after_it) {
  return found && log_goes_on_after_it;
}

// Refers to the row's own string, which a later credit_row() on slot 1 changes, so read it once
// the log's credits are done.
const std::string& resume_line_after_log(const WorkingState& state) {
  return state.callers[1].last_transfer_line;
}

}  // namespace last10ca
