#include "transfers/credit_plan.h"

#include <algorithm>
#include <string>

namespace last10ca {

namespace {

// Built once for the process: every plan looks it up alike.
const std::vector<std::uint16_t>& digit_pairs() {
  static const std::vector<std::uint16_t> table = [] {
    std::vector<std::uint16_t> pairs(std::size_t{1} << 16, kNotTwoDigits);
    for (int tens = 0; tens < 10; ++tens) {
      for (int ones = 0; ones < 10; ++ones) {
        const std::array<char, 2> digits{static_cast<char>('0' + tens),
                                         static_cast<char>('0' + ones)};
        pairs[byte_pair(digits.data())] = static_cast<std::uint16_t>(tens * 10 + ones);
      }
    }
    return pairs;
  }();
  return table;
}

// Each distinct name once, with the names that each slot looks for.
void plan_search(CreditPlan& plan) {
  std::vector<std::string> names;
  const auto index_of = [&names](const std::string& name) {
    const auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end()) names.push_back(name);
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
  };
  for (int slot = 1; slot <= kBulletinRows; ++slot) {
    for (const std::string* name : {&plan.names.uploader[slot], &plan.names.downloader[slot]}) {
      if (!name->empty()) plan.names_of_slot[slot] |= NameSet{1} << index_of(*name);
    }
  }
  plan.search = name_search(names, plan.path);
}

// For each distinct set of slots that a time's calls make, the search for
// their names alone.
void plan_searches_at_time(CreditPlan& plan) {
  std::vector<SlotSet> sets;
  plan.search_at_time.resize(kClockTimes);
  // The set changes only where a call begins or ends.
  std::size_t index = 0;
  for (int time = 0; time < kClockTimes; ++time) {
    const SlotSet slots = plan.slots_at_time[time];
    if (sets.empty() || sets[index] != slots) {
      const auto found = std::find(sets.begin(), sets.end(), slots);
      index = static_cast<std::size_t>(found - sets.begin());
      if (found == sets.end()) sets.push_back(slots);
    }
    plan.search_at_time[time] = static_cast<std::uint8_t>(index);
  }
  plan.slots_of_search = sets;
  for (const SlotSet slots : sets) {
    NameSearch search = plan.search;
    look_for(search, names_of(plan, slots));
    plan.searches_at_time.push_back(std::move(search));
  }
}

}  // namespace

NameSet names_of(const CreditPlan& plan, SlotSet slots) {
  NameSet names = 0;
  for (int slot = 1; slot <= kBulletinRows; ++slot) {
    if ((slots & slot_bit(slot)) != 0) names |= plan.names_of_slot[slot];
  }
  return names;
}

CreditPlan credit_plan(const WorkingState& state, SimdPath path, int dense_lines) {
  CreditPlan plan;
  plan.path = path;
  plan.dense_lines = dense_lines;
  plan.names = credit_names(state);
  plan.digit_pairs = digit_pairs().data();
  plan.slots_at_time.assign(kClockTimes, 0);
  for (int slot = 1; slot <= kBulletinRows; ++slot) {
    if ((plan.names.named & slot_bit(slot)) == 0) continue;
    const ClockRange times = clock_times_fitting(plan.names.call[slot]);
    for (int time = times.first; time <= times.last; ++time)
      plan.slots_at_time[time] |= slot_bit(slot);
  }
  plan_search(plan);
  plan_searches_at_time(plan);
  return plan;
}

}  // namespace last10ca
