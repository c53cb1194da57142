// The speeds of the callers' transfers, from the board's per-node logs
// UDLOG0.TXT to UDLOG9.TXT. A credited line holds the transfer's time at
// columns 12 to 16, " up " or " down ", the caller's handle in any case and,
// after "conf:" and a blank, the speed figure that runs up to the fifth-last
// character of the line.
//
// The logs grow for years and every run reads each of them from its first
// line, so both passes work on the platform's buffered text a whole buffer
// at a time: the search for the resume line looks for it as a whole line in
// the buffer, and the credit pass looks further into a line only when its
// time falls into the call of a caller who transferred.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin/bulletin.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "run/state.h"
#include "transfers/transfers.h"

namespace last10ca {

namespace {

// Asking for a whole buffer each time makes every refill one large read.
constexpr std::size_t kWantedText = std::size_t{1} << 20;

// Each marker is looked for by one of its letters, which log lines hold far
// less often than blanks.
struct Marker {
  std::string_view text;
  std::size_t anchor;  // index of the letter looked for first
};
constexpr Marker kUploadMarker{" up ", 1};
constexpr Marker kDownloadMarker{" down ", 3};
constexpr std::string_view kConferenceMarker = "conf:";
constexpr std::string_view kNoFigure = "----";
constexpr std::size_t kCpsWidth = 4;
// The last four characters of a transfer line are not part of the figure.
constexpr std::size_t kLineTail = 4;

// Times of day as hh:mm give hour * 100 + minute, so every well-formed time
// is below this.
constexpr int kClockTimes = 10000;

using SlotSet = std::uint32_t;

struct SlotNames {
  std::array<std::string, kBulletinRows + 1> uploader;    // by slot; empty when none
  std::array<std::string, kBulletinRows + 1> downloader;  // by slot; empty when none
};

// What the scan needs of the caller table, worked out once per run.
struct CreditPlan {
  SlotNames names;
  std::array<float, kBulletinRows + 1> time_on{};
  std::array<float, kBulletinRows + 1> time_off{};  // 2400 added for calls past midnight
  SlotSet named_slots = 0;                          // slots with either name
  // For each well-formed line time, the named slots whose call it falls in.
  std::vector<SlotSet> slots_at_time;
};

SlotSet slot_bit(int slot) {
  return SlotSet{1} << slot;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool contains(std::string_view text, const Marker& marker) {
  const std::size_t after_anchor = marker.text.size() - marker.anchor;
  if (text.size() < marker.text.size()) return false;
  std::size_t at = marker.anchor;
  const std::size_t last = text.size() - after_anchor;
  while ((at = text.find(marker.text[marker.anchor], at)) != std::string_view::npos && at <= last) {
    if (text.substr(at - marker.anchor, marker.text.size()) == marker.text) return true;
    ++at;
  }
  return false;
}

// Into a buffer kept from line to line: most lines of a long log go
// through here.
void upper_case_into(std::string_view text, std::string& upper) {
  upper.assign(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

// The colour prefix of a new user's handle is the bulletin's, not the
// board's: the logs carry the plain handle.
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

// Two characters read as a number, as "7:" gives 7 and "ab" gives 0.
float clock_value(std::string_view hour, std::string_view minute) {
  const float hundreds = number_value(hour) * 100;
  return hundreds + number_value(minute);
}

float time_of_column(const std::string& column) {
  return clock_value(left(column, 2), right(column, 2));
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

int two_digits(char tens, char ones) {
  return (tens - '0') * 10 + (ones - '0');
}

bool has_clock_digits(std::string_view line) {
  return line.size() >= 16 && is_digit(line[11]) && is_digit(line[12]) && is_digit(line[14]) &&
         is_digit(line[15]);
}

SlotSet slots_fitting_time(const CreditPlan& plan, float time) {
  SlotSet fitting = 0;
  for (int slot = 1; slot <= kBulletinRows; ++slot) {
    if ((plan.named_slots & slot_bit(slot)) != 0 && plan.time_on[slot] <= time &&
        time <= plan.time_off[slot]) {
      fitting |= slot_bit(slot);
    }
  }
  return fitting;
}

// Nearly every line has four digits at the time's place, which the table
// answers; anything else takes the general number reading, which gives the
// same value for digits.
SlotSet slots_fitting_line(const CreditPlan& plan, std::string_view line) {
  if (has_clock_digits(line)) {
    return plan
        .slots_at_time[two_digits(line[11], line[12]) * 100 + two_digits(line[14], line[15])];
  }
  return slots_fitting_time(plan, clock_value(mid(line, 12, 2), mid(line, 15, 2)));
}

CreditPlan credit_plan(const WorkingState& state) {
  CreditPlan plan;
  for (int slot = 1; slot <= kBulletinRows; ++slot) {
    const CallerRow& row = state.callers[slot];
    if (contains(row.actions, "U")) plan.names.uploader[slot] = name_for_matching(row);
    if (contains(row.actions, "D")) plan.names.downloader[slot] = name_for_matching(row);
    if (!plan.names.uploader[slot].empty() || !plan.names.downloader[slot].empty()) {
      plan.named_slots |= slot_bit(slot);
    }
    plan.time_on[slot] = time_of_column(row.time_on);
    plan.time_off[slot] = time_of_column(row.time_off);
    if (plan.time_off[slot] < plan.time_on[slot]) plan.time_off[slot] += 2400;
  }
  plan.slots_at_time.resize(kClockTimes);
  for (int time = 0; time < kClockTimes; ++time) {
    plan.slots_at_time[time] = slots_fitting_time(plan, static_cast<float>(time));
  }
  return plan;
}

void credit_line(CallerRow& row, std::string_view line) {
  row.cps = cps_column(line);
  row.last_transfer_line.assign(line);
}

void credit_named_slots(WorkingState& state, std::string_view line, std::string_view upper_line,
                        const std::array<std::string, kBulletinRows + 1>& names, SlotSet fitting) {
  for (int slot = 1; slot <= kBulletinRows; ++slot) {
    if ((fitting & slot_bit(slot)) == 0 || names[slot].empty()) continue;
    if (contains(upper_line, names[slot])) credit_line(state.callers[slot], line);
  }
}

// The time is the cheapest test, so it comes first; the order of the tests
// does not change which slots a line is credited to.
void handle_line(WorkingState& state, const CreditPlan& plan, std::string_view line,
                 std::string& upper_line) {
  const SlotSet fitting = slots_fitting_line(plan, line);
  if (fitting == 0) return;
  const bool upload = contains(line, kUploadMarker);
  const bool download = contains(line, kDownloadMarker);
  if (!upload && !download) return;
  upper_case_into(line, upper_line);
  if (upload) credit_named_slots(state, line, upper_line, plan.names.uploader, fitting);
  if (download) credit_named_slots(state, line, upper_line, plan.names.downloader, fitting);
}

// A line's text as read_line gives it: without the LF and a CR before it.
std::string_view without_line_end(std::string_view raw_line) {
  if (!raw_line.empty() && raw_line.back() == '\r') raw_line.remove_suffix(1);
  return raw_line;
}

void handle_buffered_lines(WorkingState& state, const CreditPlan& plan, std::string_view lines,
                           std::string& upper_line) {
  std::size_t start = 0;
  while (start < lines.size()) {
    const std::size_t line_end = lines.find('\n', start);
    handle_line(state, plan, without_line_end(lines.substr(start, line_end - start)), upper_line);
    start = line_end + 1;
  }
}

// Whole lines, each with its LF; the text's last line when it lacks the LF
// is left out.
std::string_view whole_lines(std::string_view text) {
  const std::size_t last_line_end = text.rfind('\n');
  return last_line_end == std::string_view::npos ? std::string_view()
                                                 : text.substr(0, last_line_end + 1);
}

void credit_rest_of_log(WorkingState& state, const CreditPlan& plan, platform::TextFile& log) {
  std::string upper_line;
  for (;;) {
    const std::string_view text = platform::buffered_text(log, kWantedText);
    if (text.empty()) return;
    const std::string_view lines = whole_lines(text);
    if (lines.empty()) {
      // The last line has no line end; read_line decides what it holds.
      handle_line(state, plan, platform::read_line(log), upper_line);
      continue;
    }
    handle_buffered_lines(state, plan, lines, upper_line);
    platform::consume(log, lines.size());
  }
}

void credit_whole_log(WorkingState& state, const CreditPlan& plan, const std::string& log_name) {
  platform::TextFile log = platform::open_text(log_name);
  credit_rest_of_log(state, plan, log);
  platform::close_text(log);
}

using LineSearcher = std::boyer_moore_horspool_searcher<std::string_view::const_iterator>;

// When the log sample holds the resume line's rarest byte less than once in
// this many bytes, the search looks for that byte with the library's byte
// search: each stop there costs about what the general search spends on
// this many bytes.
constexpr std::size_t kRareByteSpacing = 256;
constexpr std::size_t kSampleSize = std::size_t{64} * 1024;

struct LineSearch {
  std::string_view line;
  LineSearcher searcher;
  std::size_t anchor = 0;     // index of the line's byte rarest in the sample
  bool by_rare_byte = false;  // look for the part from the anchor on first
};

struct RareByte {
  std::size_t index = 0;
  std::size_t occurrences = 0;  // in the sample
};

RareByte rarest_byte(std::string_view line, std::string_view sample) {
  std::array<std::size_t, 256> counts{};
  for (char c : sample) ++counts[static_cast<unsigned char>(c)];
  RareByte rarest{0, counts[static_cast<unsigned char>(line[0])]};
  for (std::size_t i = 1; i < line.size(); ++i) {
    const std::size_t occurrences = counts[static_cast<unsigned char>(line[i])];
    if (occurrences < rarest.occurrences) rarest = RareByte{i, occurrences};
  }
  return rarest;
}

// `sample` is the start of the log, where the bytes are much as further on.
LineSearch line_search(std::string_view line, std::string_view sample) {
  LineSearch search{line, LineSearcher(line.begin(), line.end())};
  sample = sample.substr(0, kSampleSize);
  const RareByte rarest = rarest_byte(line, sample);
  search.anchor = rarest.index;
  search.by_rare_byte = rarest.occurrences * kRareByteSpacing < sample.size();
  return search;
}

// The first place at or after `from` where the line's bytes stand in `text`.
std::size_t find_line_bytes(std::string_view text, std::size_t from, const LineSearch& search) {
  if (!search.by_rare_byte) {
    const auto found = std::search(text.begin() + from, text.end(), search.searcher);
    return found == text.end() ? std::string_view::npos
                               : static_cast<std::size_t>(found - text.begin());
  }
  const std::string_view head = search.line.substr(0, search.anchor);
  const std::string_view tail = search.line.substr(search.anchor);
  for (std::size_t at = from + head.size(); (at = text.find(tail, at)) != std::string_view::npos;
       ++at) {
    if (text.substr(at - head.size(), head.size()) == head) return at - head.size();
  }
  return std::string_view::npos;
}

// Whether the text from `end` on closes a line whose text is the resume
// line. A CR right before the LF is not part of the line, so a resume line
// that itself ends in a CR needs a second one in the log.
bool closes_line(std::string_view lines, std::size_t end, std::string_view resume_line) {
  if (lines[end] == '\n') return resume_line.back() != '\r';
  return lines[end] == '\r' && end + 1 < lines.size() && lines[end + 1] == '\n';
}

// The offset of the first line of `lines` (whole lines, each with its LF)
// that equals the resume line, or npos.
std::size_t find_whole_line(std::string_view lines, const LineSearch& search) {
  for (std::size_t at = 0; (at = find_line_bytes(lines, at, search)) != std::string_view::npos;
       ++at) {
    if ((at == 0 || lines[at - 1] == '\n') &&
        closes_line(lines, at + search.line.size(), search.line)) {
      return at;
    }
  }
  return std::string_view::npos;
}

// Moves the log to the first line that equals the resume line. False when
// there is none before the end of the log; a resume line that is the log's
// last line counts as not found.
bool skip_to_resume_line(platform::TextFile& log, std::string_view resume_line) {
  if (contains(resume_line, "\n")) return false;  // no line of a text holds an LF
  const LineSearch search =
      line_search(resume_line, whole_lines(platform::buffered_text(log, kWantedText)));
  for (;;) {
    const std::string_view lines = whole_lines(platform::buffered_text(log, kWantedText));
    if (lines.empty()) return false;  // at most a last line without line end is left
    const std::size_t found = find_whole_line(lines, search);
    if (found != std::string_view::npos) {
      platform::consume(log, found);
      platform::read_line(log);
      return !platform::end_of_text(log);
    }
    platform::consume(log, lines.size());
  }
}

// The resume line and every line after it are credited; the lines before it
// were credited in earlier runs.
bool credit_from_resume_line(WorkingState& state, const CreditPlan& plan,
                             const std::string& log_name, const std::string& resume_line) {
  platform::TextFile log = platform::open_text(log_name);
  const bool found = skip_to_resume_line(log, resume_line);
  if (found) {
    std::string upper_line;
    handle_line(state, plan, resume_line, upper_line);
    credit_rest_of_log(state, plan, log);
  }
  platform::close_text(log);
  return found;
}

void scan_log(WorkingState& state, const CreditPlan& plan, int node) {
  const std::string log_name = transfer_log_name(state.home_directory, node);
  if (!platform::file_exists(log_name)) return;
  std::string& resume_line = state.resume_lines[node];
  if (resume_line.empty() || !credit_from_resume_line(state, plan, log_name, resume_line)) {
    resume_line.clear();
    credit_whole_log(state, plan, log_name);
  }
  resume_line = state.callers[1].last_transfer_line;
}

}  // namespace

std::string transfer_log_name(const std::string& home_directory, int node) {
  return home_directory + "UDLOG" + std::to_string(node) + ".TXT";
}

// The figure starts after the first blank at or after "conf:" (at the
// line's start when there is none) and ends at the fifth-last character.
std::string cps_column(std::string_view line) {
  const std::size_t conference = line.find(kConferenceMarker);
  if (conference == std::string_view::npos) return std::string(kNoFigure);
  const std::size_t blank = line.find(' ', conference);
  const std::size_t start = blank == std::string_view::npos ? 0 : blank + 1;
  const std::size_t end = line.size() > kLineTail ? line.size() - kLineTail : 0;
  const std::string_view figure =
      start < end ? line.substr(start, end - start) : std::string_view();
  return std::string(right(std::string(kCpsWidth, ' ') + blank_control_bytes(figure), kCpsWidth));
}

void scan_transfer_logs(WorkingState& state) {
  const CreditPlan plan = credit_plan(state);
  for (int node = 0; node <= kHighestNode; ++node) scan_log(state, plan, node);
}

}  // namespace last10ca
