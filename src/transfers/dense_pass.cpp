// The walk line by line of dense_pass.h: a batch of lines at a time, their
// line ends found by the vector code, the lines picked by their time, and
// only the few where one of their time's handles may stand looked at
// closely.
#include "transfers/dense_pass.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "transfers/credit_rules.h"
#include "transfers/name_search.h"

namespace last10ca {

namespace {

// Looks at the line [start, end) of `lines` in the walk line by line, when
// its time's names are too many to tell it by them alone. The slots credited.
SlotSet walk_line(LogScan& scan, std::string_view lines, std::size_t start, std::size_t end,
                  SlotSet open_slots, std::uint64_t offset) {
  const CreditPlan& plan = scan.plan;
  const std::string_view line = lines.substr(start, end - start);
  const int time = clock_digits_of(line);
  if (time < 0 || find_last_name(plan.searches_at_time[plan.search_at_time[time]], line) !=
                      std::string_view::npos) {
    return credit_line_at(scan, lines, start, open_slots, offset);
  }
  return 0;
}

// The line ends that the vector code finds at a time. The batch lives on
// the stack, which the DOS build keeps small.
#ifndef LAST10CA_DENSE_BATCH
#define LAST10CA_DENSE_BATCH 512
#endif
constexpr std::size_t kLineEndBatch = LAST10CA_DENSE_BATCH;

// The lines of a batch of the walk line by line.
struct LineBatch {
  std::array<std::uint32_t, kLineEndBatch> ends{};  // each line's LF
  // The lines picked: where each starts and ends, and the names of its time
  // (null for a line without a time at its place).
  std::array<std::uint32_t, kLineEndBatch> starts{};
  std::array<std::uint32_t, kLineEndBatch> line_ends{};
  std::array<const FewNames*, kLineEndBatch> names{};
  std::array<std::uint32_t, kLineEndBatch> kept{};  // of those, the lines to look at closely
};

// What the walk looks up for each line's time.
struct TimeTables {
  const std::uint8_t* search_at_time;
  const SlotSet* slots_of_search;
  const FewNames* few_at;  // by search
};

// Of the `count` lines from `start` on, those whose time fits an open slot's
// call (or that have no time at its place), gathered without a branch on
// each: on a board of regulars whether a line's time fits is a toss-up. A
// function of its own, so that the loop keeps its state in registers. How
// many there are.
[[gnu::noinline]] std::size_t pick_lines_in_calls(const char* text, std::size_t start,
                                                  std::size_t count, const TimeTables& tables,
                                                  SlotSet open_slots, LineBatch& batch) {
  const TimeTables t = tables;
  std::size_t picked = 0;
  for (std::size_t i = 0, from = start; i < count; from = batch.ends[i] + std::size_t{1}, ++i) {
    const std::string_view line(text + from, batch.ends[i] - from);
    const int time = clock_digits_of(line);
    const bool timed = time >= 0;
    const std::uint8_t search = t.search_at_time[timed ? time : 0];
    batch.starts[picked] = static_cast<std::uint32_t>(from);
    batch.line_ends[picked] = batch.ends[i];
    batch.names[picked] = timed ? &t.few_at[search] : nullptr;
    picked += static_cast<std::size_t>(!timed || (t.slots_of_search[search] & open_slots) != 0);
  }
  return picked;
}

// Of the `count` lines from `start` on, the first that is the resume line,
// if any, becomes the region's. A line of its length is compared only where
// the search's three rarest bytes stand in it.
void look_for_resume_line_among(LogScan& scan, std::string_view lines, std::size_t start,
                                std::size_t count, const LineBatch& batch, std::uint64_t offset) {
  const LineStartSearch& search = *scan.resume.search;
  const std::string_view resume_line = search.bytes;
  for (std::size_t i = 0, from = start; i < count; from = batch.ends[i] + std::size_t{1}, ++i) {
    if (line_length_fits(batch.ends[i] - from, resume_line.size()) &&
        picked_bytes_stand(search, lines.data() + from) && line_at(lines, from) == resume_line) {
      note_copy(scan.resume, copy_at(lines, from, offset));
      return;
    }
  }
}

}  // namespace

SlotSet credit_every_line(LogScan& scan, std::string_view lines, std::uint64_t offset,
                          SlotSet open_slots, bool compares) {
  const CreditPlan& plan = scan.plan;
  std::vector<FewNames> few(plan.searches_at_time.size());
  for (std::size_t i = 0; i < few.size(); ++i) few[i] = few_names(plan.searches_at_time[i]);
  const TimeTables tables{plan.search_at_time.data(), plan.slots_of_search.data(), few.data()};
  LineBatch batch;
  SlotSet credited = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t count =
        find_line_ends(plan.path, lines, start, batch.ends.data(), kLineEndBatch);
    if (compares && !scan.resume.in_region) {
      look_for_resume_line_among(scan, lines, start, count, batch, offset);
    }
    const std::size_t picked =
        pick_lines_in_calls(lines.data(), start, count, tables, open_slots, batch);
    // Of those, the lines that hold one of their time's names.
    const std::size_t looked_at =
        lines_to_look_at(plan.path, lines, batch.starts.data(), batch.line_ends.data(),
                         batch.names.data(), picked, batch.kept.data());
    for (std::size_t k = 0; k < looked_at; ++k) {
      const std::uint32_t i = batch.kept[k];
      credited |=
          batch.names[i] != nullptr && batch.names[i]->count > 0
              ? credit_line_at(scan, lines, batch.starts[i], open_slots, offset)
              : walk_line(scan, lines, batch.starts[i], batch.line_ends[i], open_slots, offset);
    }
    if (count > 0) start = batch.ends[count - 1] + std::size_t{1};
    if (count == kLineEndBatch) continue;
    if (start < lines.size())
      credited |= walk_line(scan, lines, start, lines.size(), open_slots, offset);
    return credited;
  }
}

}  // namespace last10ca
