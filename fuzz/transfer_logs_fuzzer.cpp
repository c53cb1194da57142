// The transfer logs with their resume lines, against a plain model of the
// scan. Sections of the input: a caller log (its window fills the rows, as
// in a run), the resume lines of nodes 0 to 9 (one per line), then
// UDLOG0.TXT to UDLOG9.TXT, each after a selector byte (see log_file).
//
// The scan reads the logs a buffer at a time from their ends backwards,
// searches each buffer from its end for all handles at once and drops a
// row's handle from the search once the row has its line (a settled row).
// This build reads 128 bytes at a time (fuzz/CMakeLists.txt), so that lines,
// handles and resume lines lie across reads and a resume line is often in
// the last one read; handles of blanks give empty names. It must leave every
// cps column, last transfer line and resume line as the model that reads one
// line after the other, on the search path and with the dense threshold that
// the input's last byte picks (every path that the CPU runs, and both
// thresholds, across the corpus). One input in four, picked by the same
// byte, also has the plain walk of `last10ca --explain` credit as the scan
// did.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bulletin/bulletin.h"
#include "callerlog/callerlog.h"
#include "core/text.h"
#include "fuzz_support.h"
#include "run/run.h"
#include "transfers/credit_walk.h"
#include "transfers/name_search.h"
#include "transfers/transfers.h"

namespace {

using namespace last10ca;
using fuzzing::visible;

constexpr int kNodes = kHighestNode + 1;

// --- the model --------------------------------------------------------------

// The lines of a log: the text cut at a byte 26, split at LF with a CR
// right before it dropped, a last line without LF kept, and each line cut
// to its first 32,767 bytes.
std::vector<std::string> lines_of(std::string_view file) {
  file = file.substr(0, file.find('\x1a'));
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < file.size()) {
    const std::size_t end = file.find('\n', start);
    if (end == std::string_view::npos) {
      lines.emplace_back(file.substr(start, kLongestLine));
      break;
    }
    std::string_view line = file.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line.substr(0, kLongestLine));
    start = end + 1;
  }
  return lines;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string name_of(const CallerRow& row) {
  std::string_view handle = row.handle;
  const std::string_view prefix = kNewUserPrefix;
  if (row.new_user == 1 && handle.substr(0, prefix.size()) == prefix) {
    handle.remove_prefix(prefix.size());
  }
  return upper_case(trim_trailing_blanks(handle));
}

float clock_of(std::string_view hour, std::string_view minute) {
  return number_value(hour) * 100 + number_value(minute);
}

bool time_fits(const CallerRow& row, std::string_view line) {
  const float on = clock_of(left(row.time_on, 2), right(row.time_on, 2));
  float off = clock_of(left(row.time_off, 2), right(row.time_off, 2));
  if (off < on) off += 2400;
  const float at = clock_of(mid(line, 12, 2), mid(line, 15, 2));
  return on <= at && at <= off;
}

// From after the first blank at or after "conf:" (the line's start when
// there is none) up to the fifth-last character; control bytes blanked.
std::string cps_of(std::string_view line) {
  const std::size_t conference = line.find("conf:");
  if (conference == std::string_view::npos) return "----";
  const std::size_t blank = line.find(' ', conference);
  const std::size_t start = blank == std::string_view::npos ? 0 : blank + 1;
  std::string figure;
  if (start + 5 <= line.size()) figure = line.substr(start, line.size() - 4 - start);
  for (char& c : figure) {
    if (bulletin_checks::is_control_byte(c)) c = ' ';
  }
  const std::string padded = "    " + figure;
  return padded.substr(padded.size() - 4);
}

void model_line(WorkingState& state, const std::string& line) {
  const std::string upper_line = upper_case(line);
  for (int pass = 0; pass < 2; ++pass) {
    const bool upload = pass == 0;
    if (!contains(line, upload ? " up " : " down ")) continue;
    for (int slot = 1; slot <= kBulletinRows; ++slot) {
      CallerRow& row = state.callers[slot];
      if (!contains(row.actions, upload ? "U" : "D")) continue;
      const std::string name = name_of(row);
      if (name.empty() || !contains(upper_line, name) || !time_fits(row, line)) continue;
      row.cps = cps_of(line);
      row.last_transfer_line = line;
    }
  }
}

// The resume line counts as found only when the log goes on after it;
// otherwise every line is credited.
std::size_t first_line_to_credit(const std::vector<std::string>& lines, const std::string& resume) {
  if (resume.empty()) return 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == resume) return i + 1 < lines.size() ? i : 0;
  }
  return 0;
}

void model_scan(WorkingState& state, const std::array<std::optional<std::string>, kNodes>& logs) {
  for (int node = 0; node < kNodes; ++node) {
    if (!logs[node]) continue;
    const std::vector<std::string> lines = lines_of(*logs[node]);
    std::string& resume_line = state.resume_lines[node];
    for (std::size_t i = first_line_to_credit(lines, resume_line); i < lines.size(); ++i) {
      model_line(state, lines[i]);
    }
    resume_line = state.callers[1].last_transfer_line;
  }
}

// --- the input ----------------------------------------------------------------

std::array<std::string, kNodes> resume_lines_of(std::string_view section) {
  std::array<std::string, kNodes> lines;
  for (int node = 0; node < kNodes && !section.empty(); ++node) {
    const std::size_t end = section.find('\n');
    lines[node] = std::string(section.substr(0, end));
    section = end == std::string_view::npos ? std::string_view() : section.substr(end + 1);
  }
  return lines;
}

// A log section whose first byte is 0x80 or more (the first such section of
// the input) makes one line of the log longer than a line may be: 32,727 + (byte - 0x80) bytes of
// filler go in at the first byte 2 of the log, or after its 20th byte when it has none, so that the
// long line may be any line and its cut falls from 40 bytes after that place to the filler itself.
std::string log_file(char selector, std::string_view content) {
  const auto byte = static_cast<unsigned char>(selector);
  if (byte < 0x80) return std::string(content);
  const std::size_t marked = content.find('\x02');
  const std::size_t at = marked != std::string_view::npos
                             ? marked
                             : std::min<std::size_t>(20, content.find_first_of("\r\n"));
  std::string log(content.substr(0, std::min(at, content.size())));
  log.append(kLongestLine - 40 + (byte - 0x80u), '~');
  log.append(content.substr(std::min(at, content.size())));
  return log;
}

// A resume line of a byte 1 and one more stands for that line of the log (its
// number modulo the log's lines), so that resume lines are found often; a
// long line's stands for its cut of 32,767 bytes.
std::string resume_line_for(const std::string& line, const std::optional<std::string>& log) {
  if (line.size() != 2 || line[0] != '\x01' || !log) return line;
  const std::vector<std::string> lines = lines_of(*log);
  return lines.empty() ? line : lines[static_cast<unsigned char>(line[1]) % lines.size()];
}

// The plain walk of `last10ca --explain` must credit as the scan did.
void check_walk(WorkingState walked, const WorkingState& scanned) {
  TransferWalk walk;
  walk_transfer_logs(walked, walk);
  for (int slot = 1; slot <= kBulletinRows; ++slot) {
    FUZZ_EXPECT(walked.callers[slot].last_transfer_line == scanned.callers[slot].last_transfer_line,
                "slot " + std::to_string(slot) + ": walk's last transfer line " +
                    visible(walked.callers[slot].last_transfer_line));
    FUZZ_EXPECT(
        walked.callers[slot].cps == scanned.callers[slot].cps,
        "slot " + std::to_string(slot) + ": walk's cps " + visible(walked.callers[slot].cps));
  }
  for (int node = 0; node < kNodes; ++node) {
    FUZZ_EXPECT(walked.resume_lines[node] == scanned.resume_lines[node],
                "walk's resume line of node " + std::to_string(node) + " " +
                    visible(walked.resume_lines[node]));
  }
}

void check_against_model(const WorkingState& state, const WorkingState& model,
                         const std::string& on) {
  for (int slot = 1; slot <= kBulletinRows; ++slot) {
    const CallerRow& row = state.callers[slot];
    const CallerRow& wanted = model.callers[slot];
    const std::string where = on + "slot " + std::to_string(slot) + ": ";
    FUZZ_EXPECT(row.cps == wanted.cps,
                where + "cps " + visible(row.cps) + ", model " + visible(wanted.cps));
    FUZZ_EXPECT(row.last_transfer_line == wanted.last_transfer_line,
                where + "last transfer line " + visible(row.last_transfer_line) + ", model " +
                    visible(wanted.last_transfer_line));
  }
  for (int node = 0; node < kNodes; ++node) {
    FUZZ_EXPECT(state.resume_lines[node] == model.resume_lines[node],
                on + "resume line of node " + std::to_string(node) + " " +
                    visible(state.resume_lines[node]) + ", model " +
                    visible(model.resume_lines[node]));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> parts = fuzzing::sections(fuzzing::as_text(data, size));
  const std::string& home = fuzzing::scratch_directory("home");
  fuzzing::empty_directory(home);
  fuzzing::write_file(home + "/LASTCALL.DAT", parts[0]);
  std::array<std::optional<std::string>, kNodes> logs;
  bool long_line_made = false;
  for (int node = 0; node < kNodes; ++node) {
    const std::size_t index = 2 + static_cast<std::size_t>(node);
    const auto file = fuzzing::file_section(parts, index);
    if (!file) continue;
    // One long line to an input: each log is scanned alone, so a second
    // would show nothing new, at the cost of hundreds of reads.
    char selector = parts[index].front();
    if (long_line_made) selector = static_cast<char>(selector & 0x7F);
    long_line_made = long_line_made || static_cast<unsigned char>(selector) >= 0x80;
    logs[node] = log_file(selector, *file);
    // Odd nodes in lower case: the names resolve without regard to case.
    const std::string name = node % 2 ? "udlog" + std::to_string(node) + ".txt"
                                      : "UDLOG" + std::to_string(node) + ".TXT";
    fuzzing::write_file(home + "/" + name, *logs[node]);
  }

  WorkingState state;
  state.home_directory = home + "\\";
  start_run(state);
  scan_caller_log(state);
  const std::array<std::string, kNodes> resume_lines =
      resume_lines_of(parts.size() > 1 ? parts[1] : std::string_view());
  for (int node = 0; node < kNodes; ++node) {
    state.resume_lines[node] = resume_line_for(resume_lines[node], logs[node]);
  }
  WorkingState model = state;
  model_scan(model, logs);
  // The input's last byte picks the search path and where the scan goes line
  // by line (at its threshold, or after two lines): each input runs one scan,
  // and the corpus reaches every pair.
  static const std::vector<SimdPath> paths = search_paths_of_this_cpu();
  const std::uint8_t pick = size > 0 ? data[size - 1] : 0;
  const SimdPath path = paths[pick % paths.size()];
  const int dense_lines = (pick / paths.size()) % 2 == 0 ? kDenseLines : 2;
  // The plain walk reads every line for every row: one input in four
  // compares it with the scan.
  const bool walk_too = (pick / paths.size() / 2) % 4 == 0;
  const WorkingState before = state;
  scan_transfer_logs(state, {.path = path, .dense_lines = dense_lines});
  check_against_model(state, model,
                      "search path " + std::to_string(static_cast<int>(path)) + ", dense after " +
                          std::to_string(dense_lines) + ", ");
  if (walk_too) check_walk(before, state);
  fuzzing::check_bulletin(bulletin_text(state), state);
  return 0;
}
