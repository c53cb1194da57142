// The sparse credit pass of sparse_pass.h: the places of the open slots'
// handles, found a batch at a time from the end backwards by the vector
// code; a line is looked at only where a handle stands.
#include "transfers/sparse_pass.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "transfers/credit_rules.h"
#include "transfers/dense_pass.h"
#include "transfers/name_search.h"

namespace last10ca {

namespace {

// Whether the time of the line that starts at `start`, which holds a name at
// `name_at`, falls into none of the open slots' calls, where the bytes show
// it at once: most lines that name a caller fall outside the call.
bool outside_open_calls(const CreditPlan& plan, std::string_view lines, std::size_t start,
                        std::size_t name_at, SlotSet open_slots) {
  // The name follows the time's place, so no line end comes before it.
  if (name_at < start + 16) return false;
  const int time = clock_digits_of(lines.substr(start));
  return time >= 0 && (slots_at_time(plan, time) & open_slots) == 0;
}

// How many places of handles the search finds at a time: on a board where
// few lines credit, a search that stopped at each would cost more to start
// again than to carry on.
constexpr std::size_t kNamePlaceBatch = 32;

// When the plan's dense_lines lines in a row, found by a name, credit
// nothing (most fall outside the calls, or name one caller within another's
// call) within this many bytes each on average, names are everywhere: the
// rest of the region goes line by line.
constexpr std::size_t kDenseLineSpacing = 256;

}  // namespace

std::size_t credit_lines(LogScan& scan, std::string_view lines, std::uint64_t offset,
                         bool walk_compares) {
  const CreditPlan& plan = scan.plan;
  NameSearch search = plan.search;
  SlotSet& open_slots = scan.open_slots;
  look_for(search, names_of(plan, open_slots));
  std::size_t end = lines.size();
  int passed_in_a_row = 0;
  std::size_t passed_from = end;  // where those lines end
  std::array<std::uint32_t, kNamePlaceBatch> places{};
  while (end > 0) {
    const std::size_t found = find_last_names(search, lines.substr(0, end), places);
    for (std::size_t k = 0; k < found; ++k) {
      const std::size_t name_at = places[k];
      // In a line looked at already. A place may also be one of a name that
      // has left the search since: its line credits what it credits.
      if (name_at >= end) continue;
      const std::size_t line_end = lines.rfind('\n', name_at);
      const std::size_t start = line_end == std::string_view::npos ? 0 : line_end + 1;
      const SlotSet credited = outside_open_calls(plan, lines, start, name_at, open_slots)
                                   ? 0
                                   : credit_line_at(scan, lines, start, open_slots, offset);
      if (credited == 0) {
        if (passed_in_a_row++ == 0) passed_from = end;
        if (passed_in_a_row == plan.dense_lines &&
            passed_from - start < static_cast<std::size_t>(plan.dense_lines) * kDenseLineSpacing) {
          open_slots &=
              ~credit_every_line(scan, lines.substr(0, start), offset, open_slots, walk_compares);
          return start;
        }
        end = start;
        continue;
      }
      passed_in_a_row = 0;
      open_slots &= ~credited;
      if (open_slots == 0) return 0;
      look_for(search, names_of(plan, open_slots));
      end = start;
    }
    if (found < places.size()) return 0;
  }
  return 0;
}

}  // namespace last10ca
