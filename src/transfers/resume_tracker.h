// Where the resume line stands in one log, as the scan reads the log from
// its end backwards, region by region (a region: whole lines, scanned last
// first). Of the copies of the resume line, the first in the log counts,
// and only when the log goes on after it: the lines before it are then not
// credited (credit_rules.h, the resume rule).
//
// The states (ResumeTracker::state) and their transitions:
//
//   absent        The resume line can be in no log: nothing is looked for,
//                 every region is credited. It stays so.
//   seeking       Every region is credited. `point` is the first copy found
//                 so far, if any: one that does not count (the log's last
//                 line), or, in the rescan, any.
//                 A region's first copy, at its end: it becomes `point`;
//                 in the first pass, if it counts -> skipping.
//   skipping      A copy that counts is at `point`: the regions before it
//                 are not credited.
//                 A region's first copy (an earlier one), at its end:
//                 with slots still open -> rescan_asked, as the lines
//                 between the two copies were passed over but count now;
//                 with every slot credited -> skipping, from the earlier copy.
//   rescan_asked  The log is read again in the rescan pass (ResumePass),
//                 which starts at seeking and never skips. No state follows.
//
//   In any state but absent, a byte 26 ends the text (end_text) -> seeking
//   with no `point`: what was found after it is void.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "transfers/name_search.h"

namespace last10ca {

inline constexpr std::uint64_t kNowhere = ~std::uint64_t{0};

// Where a line equal to the resume line stands in the log.
struct ResumePoint {
  std::uint64_t at = kNowhere;
  std::uint64_t end = kNowhere;  // after its line end; kNowhere for a last line without one
};

enum class ResumeState { absent, seeking, skipping, rescan_asked };
enum class ResumePass { first, rescan };

struct ResumeTracker {
  ResumeState state = ResumeState::absent;
  ResumePass pass = ResumePass::first;
  std::optional<LineStartSearch> search;  // not absent: the resume line's search
  ResumePoint point;
  std::optional<ResumePoint> in_region;  // the current region's first copy
  std::uint64_t text_end = 0;            // the log's end or its first byte 26
};

// The first pass's tracker. `sample` is the text whose rarest bytes the
// search picks (the log's last bytes), looked at only when the resume line
// may be in the log; the resume line must outlive the tracker.
ResumeTracker start_tracking(std::string_view resume_line, std::string_view sample, SimdPath path);

// --- transitions ---------------------------------------------------------------

// A copy found in the current region; only the region's first one is kept
// (each region's lines are searched first to last).
inline void note_copy(ResumeTracker& tracker, ResumePoint point) {
  if (!tracker.in_region) tracker.in_region = point;
}
// The copy whose line starts at `start` of `lines`, which start at `offset`.
ResumePoint copy_at(std::string_view lines, std::size_t start, std::uint64_t offset);
// Searches whole lines that start at `offset` for the region's first copy;
// the last of them may end the text without a line end.
void look_for_copy(ResumeTracker& tracker, std::string_view lines, std::uint64_t offset);
// The region is done; `slots_open` when some named slot has no line yet.
void end_region(ResumeTracker& tracker, bool slots_open);
// The text ends at `end`.
void end_text(ResumeTracker& tracker, std::uint64_t end);

// --- what the scan asks --------------------------------------------------------

inline bool looks_for_copies(const ResumeTracker& tracker) {
  return tracker.state == ResumeState::seeking || tracker.state == ResumeState::skipping;
}
inline bool credits_regions(const ResumeTracker& tracker) {
  return tracker.state != ResumeState::skipping;
}
inline bool rescan_asked(const ResumeTracker& tracker) {
  return tracker.state == ResumeState::rescan_asked;
}
// Whether a copy there counts, as far as the log is read: the log goes on
// after it. Only an earlier byte 26 could end the text before it, and that
// voids it.
inline bool counts_so_far(const ResumeTracker& tracker, ResumePoint point) {
  return point.end != kNowhere && point.end < tracker.text_end;
}
// Where the credit of the current region, whose lines start at `offset`,
// begins: at the region's first copy when that drops the lines before it.
std::size_t credit_start(const ResumeTracker& tracker, std::uint64_t offset);
// Once the log is read: where its credited lines start (0 for all of them).
std::uint64_t credited_from(const ResumeTracker& tracker);

}  // namespace last10ca
