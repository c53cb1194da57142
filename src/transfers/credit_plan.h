// What the transfer log scan needs of the caller table, worked out once per
// run: the search for every slot's names, and for each time of day the
// slots whose call holds it and the search for their names alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/state.h"
#include "transfers/credit_rules.h"
#include "transfers/name_search.h"

namespace last10ca {

struct CreditPlan {
  NameSearch search;  // every slot's names
  // For each well-formed line time, the named slots whose call it falls in,
  // and the search for their names (an index into searches_at_time).
  std::vector<SlotSet> slots_at_time;
  std::vector<std::uint8_t> search_at_time;
  std::vector<NameSearch> searches_at_time;
  std::vector<SlotSet> slots_of_search;  // by index into searches_at_time
  CreditNames names;
  SimdPath path = SimdPath::portable;
  int dense_lines = 0;  // see credit_lines() (sparse_pass.h)
  std::array<NameSet, kBulletinRows + 1> names_of_slot{};
  const std::uint16_t* digit_pairs = nullptr;  // see clock_value()
};

CreditPlan credit_plan(const WorkingState& state, SimdPath path, int dense_lines);

// The names that the slots look for.
NameSet names_of(const CreditPlan& plan, SlotSet slots);

// Nearly every line has four digits at the time's place, which the table
// answers; anything else takes the general number reading, which gives the
// same value for digits.
inline SlotSet slots_fitting_line(const CreditPlan& plan, std::string_view line) {
  if (has_clock_digits(line)) return plan.slots_at_time[clock_digits(line)];
  return slots_fitting(plan.names, line_time(line));
}

// A pair of bytes where a line's time has its hours or its minutes, as
// the plan's digit_pairs looks it up.
inline std::uint16_t byte_pair(const char* bytes) {
  std::uint16_t pair = 0;
  std::memcpy(&pair, bytes, sizeof pair);
  return pair;
}

inline constexpr std::uint16_t kNotTwoDigits = 0x8000;

// What has_clock_digits() and clock_digits() tell, -1 for a line without
// four digits at the time's place: two look-ups in the plan's digit_pairs
// (for every pair of bytes, their value where both are digits, else
// kNotTwoDigits) instead of a test of each byte, for the walk line by line.
inline int clock_value(const std::uint16_t* digit_pairs, std::string_view line) {
  if (line.size() < 16) return -1;
  const unsigned hours = digit_pairs[byte_pair(line.data() + 11)];
  const unsigned minutes = digit_pairs[byte_pair(line.data() + 14)];
  return ((hours | minutes) & kNotTwoDigits) != 0 ? -1 : static_cast<int>(hours * 100 + minutes);
}

}  // namespace last10ca
