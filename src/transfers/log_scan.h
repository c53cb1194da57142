// One log's scan as its stages share it: the plan, the last line credited
// to each slot so far, the slots still without one, and the resume line's
// tracker. The credit passes (sparse_pass.h, dense_pass.h) record credits
// here; transfer_scan.cpp wires the stages.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/lines.h"
#include "transfers/credit_plan.h"
#include "transfers/resume_tracker.h"

namespace last10ca {

// The last line of the log credited to a slot so far.
struct Credit {
  std::uint64_t at = kNowhere;  // where the line starts in the log
  std::string line;
};

struct LogScan {
  const CreditPlan& plan;
  std::array<Credit, kBulletinRows + 1> credits{};
  SlotSet open_slots = 0;  // named slots without their last line yet
  ResumeTracker resume;
};

inline void record_credits(LogScan& scan, SlotSet slots, std::string_view line, std::uint64_t at) {
  for (int slot = 1; slot <= kBulletinRows; ++slot) {
    if ((slots & slot_bit(slot)) == 0) continue;
    scan.credits[slot].at = at;
    scan.credits[slot].line.assign(line);
  }
}

// Credits the line that starts at `start` of `lines` (which start at
// `offset` in the log) to those of `open_slots` it credits; those slots.
inline SlotSet credit_line_at(LogScan& scan, std::string_view lines, std::size_t start,
                              SlotSet open_slots, std::uint64_t offset) {
  const CreditPlan& plan = scan.plan;
  const std::string_view line = line_at(lines, start);
  const SlotSet fitting = slots_fitting_line(plan, line) & open_slots;
  if (fitting == 0) return 0;
  const SlotSet credited = slots_named_by(plan.names, line, fitting);
  record_credits(scan, credited, line, offset + start);
  return credited;
}

}  // namespace last10ca
