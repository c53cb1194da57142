// What the transfer log scan needs of the caller table, worked out once per
// run: the search for every slot's names, and for each time of day the
// slots whose call holds it and the search for their names alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/state.h"
#include "transfers/credit_rules.h"
#include "transfers/name_search.h"

namespace last10ca {

struct CreditPlan {
  // Every slot's names, which each search below looks among; its own
  // memory, so that a plan that moves leaves the searches' table in place.
  std::unique_ptr<const NameTable> table;
  NameSearch search;  // every slot's names
  // For each well-formed line time, the search for the names of the named
  // slots whose call it falls in (an index into searches_at_time), and
  // those slots (slots_of_search, by the same index).
  std::vector<std::uint8_t> search_at_time;
  std::vector<NameSearch> searches_at_time;
  std::vector<SlotSet> slots_of_search;
  CreditNames names;
  SimdPath path = SimdPath::portable;
  int dense_lines = 0;  // see credit_lines() (sparse_pass.h)
  std::array<NameSet, kBulletinRows + 1> names_of_slot{};
};

CreditPlan credit_plan(const WorkingState& state, SimdPath path, int dense_lines);

// The names that the slots look for.
NameSet names_of(const CreditPlan& plan, SlotSet slots);

// The named slots whose call a well-formed line time falls in.
inline SlotSet slots_at_time(const CreditPlan& plan, int time) {
  return plan.slots_of_search[plan.search_at_time[static_cast<std::size_t>(time)]];
}

// Nearly every line has four digits at the time's place, which the table
// answers; anything else takes the general number reading, which gives the
// same value for digits.
inline SlotSet slots_fitting_line(const CreditPlan& plan, std::string_view line) {
  const int time = clock_digits_of(line);
  if (time >= 0) return slots_at_time(plan, time);
  return slots_fitting(plan.names, line_time(line));
}

}  // namespace last10ca
