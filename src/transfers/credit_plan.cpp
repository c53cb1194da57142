#include "transfers/credit_plan.h"

#include <algorithm>
#include <string>

namespace last10ca {

namespace {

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
  plan.table = name_table(names);
  plan.search = name_search(*plan.table, plan.path);
}

// The times where the set of calls that a line time falls in changes: the
// day's first, each named call's first and the one after its last.
std::vector<int> times_of_change(const std::array<ClockRange, kBulletinRows + 1>& calls) {
  std::vector<int> changes{0, kClockTimes};
  for (int slot = 1; slot <= kBulletinRows; ++slot) {
    if (calls[slot].first > calls[slot].last) continue;
    changes.push_back(calls[slot].first);
    changes.push_back(calls[slot].last + 1);
  }
  std::sort(changes.begin(), changes.end());
  changes.erase(std::unique(changes.begin(), changes.end()), changes.end());
  return changes;
}

// For each time, the named slots whose call holds it; for each distinct set
// of them, the search for their names alone. Filled a stretch of times
// between two changes at a time.
void plan_times(CreditPlan& plan) {
  std::array<ClockRange, kBulletinRows + 1> calls{};
  for (int slot = 1; slot <= kBulletinRows; ++slot) {
    if ((plan.names.named & slot_bit(slot)) != 0) {
      calls[slot] = clock_times_fitting(plan.names.call[slot]);
    }
  }
  const std::vector<int> changes = times_of_change(calls);
  plan.search_at_time.resize(kClockTimes);
  for (std::size_t change = 0; change + 1 < changes.size(); ++change) {
    const int from = changes[change];
    const int to = changes[change + 1];
    SlotSet slots = 0;
    for (int slot = 1; slot <= kBulletinRows; ++slot) {
      if (calls[slot].first <= from && from <= calls[slot].last) slots |= slot_bit(slot);
    }
    const auto found = std::find(plan.slots_of_search.begin(), plan.slots_of_search.end(), slots);
    const auto index = static_cast<std::uint8_t>(found - plan.slots_of_search.begin());
    if (found == plan.slots_of_search.end()) plan.slots_of_search.push_back(slots);
    std::fill(plan.search_at_time.begin() + from, plan.search_at_time.begin() + to, index);
  }
  // As many as there are, at once: a vector that grows holds up to three
  // times that while it moves, more than the DOS build's heap has room for.
  plan.searches_at_time.reserve(plan.slots_of_search.size());
  for (const SlotSet slots : plan.slots_of_search) {
    NameSearch search = plan.search;
    look_for(search, names_of(plan, slots));
    plan.searches_at_time.push_back(search);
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
  plan_search(plan);
  plan_times(plan);
  return plan;
}

}  // namespace last10ca
