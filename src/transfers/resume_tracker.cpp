/*
 * Carries the resume line's tracker through the regions of a log read backwards. A region's first
 * copy waits in `in_region`, where credit_start reads it, until end_region moves it to `point` or
 * asks for a rescan; credit_start must therefore be asked before end_region.
 */
#include "transfers/resume_tracker.h"

#include "core/lines.h"
#include "transfers/credit_rules.h"

namespace last10ca {

namespace {

// The offset of the first line of `lines` (whole lines) whose text is the
// resume line, or npos. `lines` ends with a LF unless it ends the text.
std::size_t find_whole_line(std::string_view lines, const LineStartSearch& search) {
  // A hit may be a longer line that only begins with the bytes: for "abc" in "abcd\nabc\n" the hit
  // at 0 fails and the one at 5 is returned.
  for (std::size_t at = 0; (at = find_line_start(search, lines, at)) != std::string_view::npos;
       ++at) {
    if (line_at(lines, at) == search.bytes) return at;
  }
  return std::string_view::npos;
}

}  // namespace

ResumeTracker start_tracking(std::string_view resume_line, std::string_view sample, SimdPath path) {
  ResumeTracker tracker;
  if (may_be_in_log(resume_line)) {
    tracker.state = ResumeState::seeking;
    tracker.search = line_start_search(resume_line, sample, path);
  }
  return tracker;
}

ResumePoint copy_at(std::string_view lines, std::size_t start, std::uint64_t offset) {
  const std::size_t line_end = lines.find('\n', start);
  // Start 2 in "x\nab\n" at offset 100 gives `at` 102 and `end` 105.
  return ResumePoint{offset + start,
                     line_end == std::string_view::npos ? kNowhere : offset + line_end + 1};
}

void look_for_copy(ResumeTracker& tracker, std::string_view lines, std::uint64_t offset) {
  const std::size_t found = find_whole_line(lines, *tracker.search);
  if (found != std::string_view::npos) note_copy(tracker, copy_at(lines, found, offset));
}

void end_region(ResumeTracker& tracker, bool slots_open) {
  if (!tracker.in_region) return;
  const ResumePoint copy = *tracker.in_region;
  tracker.in_region.reset();
  if (tracker.state == ResumeState::skipping && slots_open) {
    tracker.state = ResumeState::rescan_asked;
    return;
  }
  // Regions come last first, so this copy stands before the one in `point` and replaces it.
  tracker.point = copy;
  const bool skips = tracker.pass == ResumePass::first && counts_so_far(tracker, copy);
  tracker.state = skips ? ResumeState::skipping : ResumeState::seeking;
}

void end_text(ResumeTracker& tracker, std::uint64_t end) {
  tracker.text_end = end;
  if (tracker.state == ResumeState::absent) return;
  tracker.state = ResumeState::seeking;
  tracker.point = {};
  tracker.in_region.reset();
}

std::size_t credit_start(const ResumeTracker& tracker, std::uint64_t offset) {
  // A copy at 1240 in a region from 1000 gives 240, so the copy's own line is still credited.
  const bool drops_lines_before = tracker.in_region && tracker.pass == ResumePass::first &&
                                  tracker.state != ResumeState::skipping &&
                                  counts_so_far(tracker, *tracker.in_region);
  return drops_lines_before ? static_cast<std::size_t>(tracker.in_region->at - offset) : 0;
}

std::uint64_t credited_from(const ResumeTracker& tracker) {
  // Judged by `point` and not by the state, which stays seeking in a rescan even when the copy
  // counts.
  const bool found =
      resume_line_counts(tracker.point.at != kNowhere, counts_so_far(tracker, tracker.point));
  return found ? tracker.point.at : 0;
}

}  // namespace last10ca
