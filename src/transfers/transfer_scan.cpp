// The speeds of the callers' transfers, from the board's per-node logs
// UDLOG0.TXT to UDLOG9.TXT. A credited line holds the transfer's time at
// columns 12 to 16, " up " or " down ", the caller's handle in any case and,
// after "conf:" and a blank, the speed figure that runs up to the fifth-last
// character of the line. A line is its first 32,767 bytes; the rest up to
// its line end is passed over.
//
// The logs grow for years and every run reads each of them from its first
// line, so the scan costs what reading them costs, whatever they hold:
//
// - Each log is read once, from its end backwards, a block at a time. Only
//   the last line credited to a row counts, so a row is done with the first
//   crediting line met, and once every row is done the blocks before cost
//   only the search for the resume line and for a byte 26 (which ends the
//   text wherever it stands, and so voids what was found after it).
// - The first copy of the resume line counts. Once a copy that counts is
//   found, the lines before it are not credited; should an earlier copy
//   turn up, the log is scanned again without that shortcut.
// - Within a block the handles are searched all at once, from the end
//   backwards (name_search.h); a line is looked at only where a handle
//   stands, and once a row has its line its handle leaves the search.
// - Where nearly every line names a caller (a board of regulars, whose
//   lines name them at every time of day), the block goes line by line
//   instead: each line's time picks the rows whose call holds it, and the
//   line is looked at closely only where one of their handles may stand in
//   it. The resume line is looked for among those lines too.
//
// What a line credits is decided by the rules of credit_rules.h alone; this
// file only walks the buffers and asks them.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin/bulletin.h"
#include "core/state.h"
#include "core/text.h"
#include "platform/platform.h"
#include "transfers/credit_rules.h"
#include "transfers/name_search.h"
#include "transfers/transfers.h"

// Builds that check the handling of lines across reads (the fuzz targets)
// take a small read size.
#ifndef LAST10CA_SCAN_READ_SIZE
#define LAST10CA_SCAN_READ_SIZE (std::size_t{1024} * 1024)
#endif

namespace last10ca {

namespace {

// Reads of 1 MiB: reads of 128 KiB and 512 KiB were no faster here, and
// 2 MiB gain nothing.
constexpr std::size_t kReadSize = LAST10CA_SCAN_READ_SIZE;
constexpr std::size_t kPage = 4096;
// After the read area: the first bytes of the block read before, up to the
// end of the line that the block's start cuts off. One byte more than the
// longest line tells whether that line is cut.
constexpr std::size_t kHeadRoom = kLongestLine + 1;
constexpr std::uint64_t kNowhere = ~std::uint64_t{0};

// What the scan needs of the caller table, worked out once per run.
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
  int dense_lines = kDenseLines;
  std::array<NameSet, kBulletinRows + 1> names_of_slot{};
  std::vector<std::uint16_t> digit_pairs;  // see clock_value()
};

// The last line of the log credited to a slot so far.
struct Credit {
  std::uint64_t at = kNowhere;  // where the line starts in the log
  std::string line;
};

// Where a line equal to the resume line stands.
struct ResumePoint {
  std::uint64_t at = kNowhere;
  std::uint64_t end = kNowhere;  // after its line end; kNowhere for a last line without one
};

// One log's scan. The log is read from its end backwards, a block at a
// time: the last line credited to a slot is the first one met, and then the
// slot is done. The blocks' text is cut into regions of whole lines, each
// scanned as a unit.
struct LogScan {
  const CreditPlan& plan;
  std::array<Credit, kBulletinRows + 1> credits{};
  SlotSet open_slots = 0;  // named slots without their last line yet
  std::optional<LineStartSearch> resume_search{};
  bool seeking = false;  // the log may hold the resume line
  ResumePoint resume{};  // the first one found so far
  // The current region's first resume line, once found.
  bool found_in_region = false;
  ResumePoint region_resume{};
  // Set while the lines before `resume` go uncredited, since the resume
  // line drops them; an earlier resume line then asks for a rescan.
  bool skipping = false;
  bool rescan = false;
  bool never_skip = false;  // the rescan's mode
  // The last credit pass went line by line: the next region's search for
  // the resume line then goes along with it.
  bool walked_line_by_line = false;
  bool compare_in_walk = false;  // the walk line by line looks for the resume line
  std::uint64_t text_end = 0;    // the file's end or its first byte 26
};

// The read buffer: the page-aligned read area, then kHeadRoom bytes.
struct ReadBuffer {
  std::unique_ptr<char[]> storage;
  char* read_area = nullptr;
};

// Left uninitialised: only bytes read are looked at, so small logs touch
// only the pages they fill.
ReadBuffer read_buffer() {
  ReadBuffer buffer;
  buffer.storage = std::make_unique_for_overwrite<char[]>(kPage + kReadSize + kHeadRoom);
  const auto start = reinterpret_cast<std::uintptr_t>(buffer.storage.get());
  buffer.read_area = buffer.storage.get() + (kPage - start % kPage) % kPage;
  return buffer;
}

// A pair of bytes where a line's time has its hours or its minutes, as
// digit_pairs() looks it up.
std::uint16_t byte_pair(const char* bytes) {
  std::uint16_t pair = 0;
  std::memcpy(&pair, bytes, sizeof pair);
  return pair;
}

constexpr std::uint16_t kNotTwoDigits = 0x8000;

// For every pair of bytes, their value where both are digits, else
// kNotTwoDigits.
std::vector<std::uint16_t> digit_pairs() {
  std::vector<std::uint16_t> pairs(std::size_t{1} << 16, kNotTwoDigits);
  for (int tens = 0; tens < 10; ++tens) {
    for (int ones = 0; ones < 10; ++ones) {
      const std::array<char, 2> digits{static_cast<char>('0' + tens),
                                       static_cast<char>('0' + ones)};
      pairs[byte_pair(digits.data())] = static_cast<std::uint16_t>(tens * 10 + ones);
    }
  }
  return pairs;
}

// What has_clock_digits() and clock_digits() tell, -1 for a line without
// four digits at the time's place: two look-ups instead of a test of each
// byte, for the walk line by line.
int clock_value(const std::uint16_t* digit_pairs, std::string_view line) {
  if (line.size() < 16) return -1;
  const unsigned hours = digit_pairs[byte_pair(line.data() + 11)];
  const unsigned minutes = digit_pairs[byte_pair(line.data() + 14)];
  return ((hours | minutes) & kNotTwoDigits) != 0 ? -1 : static_cast<int>(hours * 100 + minutes);
}

// Nearly every line has four digits at the time's place, which the table
// answers; anything else takes the general number reading, which gives the
// same value for digits.
SlotSet slots_fitting_line(const CreditPlan& plan, std::string_view line) {
  if (has_clock_digits(line)) return plan.slots_at_time[clock_digits(line)];
  return slots_fitting(plan.names, line_time(line));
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

NameSet names_of(const CreditPlan& plan, SlotSet slots) {
  NameSet names = 0;
  for (int slot = 1; slot <= kBulletinRows; ++slot) {
    if ((slots & slot_bit(slot)) != 0) names |= plan.names_of_slot[slot];
  }
  return names;
}

// For each distinct set of slots that a time's calls make, the search for
// their names alone.
void plan_searches_at_time(CreditPlan& plan) {
  std::vector<SlotSet> sets;
  plan.search_at_time.resize(kClockTimes);
  for (int time = 0; time < kClockTimes; ++time) {
    const SlotSet slots = plan.slots_at_time[time];
    auto found = std::find(sets.begin(), sets.end(), slots);
    if (found == sets.end()) {
      sets.push_back(slots);
      found = sets.end() - 1;
    }
    plan.search_at_time[time] = static_cast<std::uint8_t>(found - sets.begin());
  }
  plan.slots_of_search = sets;
  for (const SlotSet slots : sets) {
    NameSearch search = plan.search;
    look_for(search, names_of(plan, slots));
    plan.searches_at_time.push_back(std::move(search));
  }
}

CreditPlan credit_plan(const WorkingState& state, SimdPath path, int dense_lines) {
  CreditPlan plan;
  plan.path = path;
  plan.dense_lines = dense_lines;
  plan.names = credit_names(state);
  plan.digit_pairs = digit_pairs();
  plan.slots_at_time.resize(kClockTimes);
  for (int time = 0; time < kClockTimes; ++time) {
    plan.slots_at_time[time] = slots_fitting(plan.names, static_cast<float>(time));
  }
  plan_search(plan);
  plan_searches_at_time(plan);
  return plan;
}

void record_credits(LogScan& scan, SlotSet slots, std::string_view line, std::uint64_t at) {
  for (int slot = 1; slot <= kBulletinRows; ++slot) {
    if ((slots & slot_bit(slot)) == 0) continue;
    scan.credits[slot].at = at;
    scan.credits[slot].line.assign(line);
  }
}

// Whether the time of the line that starts at `start`, which holds a name at
// `name_at`, falls into none of the open slots' calls, where the bytes show
// it at once: most lines that name a caller fall outside the call.
bool outside_open_calls(const CreditPlan& plan, std::string_view lines, std::size_t start,
                        std::size_t name_at, SlotSet open_slots) {
  // The name follows the time's place, so no line end comes before it.
  return name_at >= start + 16 && has_clock_digits(lines.substr(start)) &&
         (plan.slots_at_time[clock_digits(lines.substr(start))] & open_slots) == 0;
}

SlotSet credit_line_at(LogScan& scan, std::string_view lines, std::size_t start, SlotSet open_slots,
                       std::uint64_t offset) {
  const CreditPlan& plan = scan.plan;
  const std::string_view line = line_at(lines, start);
  const SlotSet fitting = slots_fitting_line(plan, line) & open_slots;
  if (fitting == 0) return 0;
  const SlotSet credited = slots_named_by(plan.names, line, fitting);
  record_credits(scan, credited, line, offset + start);
  return credited;
}

// A resume line found at `start` of `lines`, which begin at `offset`.
ResumePoint resume_point(std::string_view lines, std::size_t start, std::uint64_t offset) {
  const std::size_t line_end = lines.find('\n', start);
  return ResumePoint{offset + start,
                     line_end == std::string_view::npos ? kNowhere : offset + line_end + 1};
}

// The region's first resume line; regions are scanned last first, so it is
// the log's first one found so far.
void note_region_resume(LogScan& scan, ResumePoint point) {
  if (scan.found_in_region) return;
  scan.found_in_region = true;
  scan.region_resume = point;
}

// Whether a resume line found there counts, as far as the log is read: the
// log goes on after it. Only an earlier byte 26 could end the text before
// it, and that starts the scan over.
bool counts_so_far(const LogScan& scan, ResumePoint point) {
  return point.end != kNowhere && point.end < scan.text_end;
}

// Looks at the line [start, end) of `lines` in the walk line by line, when
// its time's names are too many to tell it by them alone. The slots credited.
SlotSet walk_line(LogScan& scan, std::string_view lines, std::size_t start, std::size_t end,
                  SlotSet open_slots, std::uint64_t offset) {
  const CreditPlan& plan = scan.plan;
  const std::string_view line = lines.substr(start, end - start);
  if (!has_clock_digits(line) ||
      find_last_name(plan.searches_at_time[plan.search_at_time[clock_digits(line)]], line) !=
          std::string_view::npos) {
    return credit_line_at(scan, lines, start, open_slots, offset);
  }
  return 0;
}

// The line ends that the vector code finds at a time.
constexpr std::size_t kLineEndBatch = 512;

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
  const std::uint16_t* digit_pairs;  // see clock_value()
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
    const int time = clock_value(t.digit_pairs, line);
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
  const LineStartSearch& search = *scan.resume_search;
  const std::string_view resume_line = search.bytes;
  for (std::size_t i = 0, from = start; i < count; from = batch.ends[i] + std::size_t{1}, ++i) {
    if (line_length_fits(batch.ends[i] - from, resume_line.size()) &&
        picked_bytes_stand(search, lines.data() + from) && line_at(lines, from) == resume_line) {
      note_region_resume(scan, resume_point(lines, from, offset));
      return;
    }
  }
}

// Every line of `lines`, first to last, its time first: for text where
// nearly every line names a caller, so that the search for names would stop
// at every line. A line whose time fits no open slot's call is passed over
// at once; one whose time fits is searched only for the names of the slots
// whose call holds it (by their first and last bytes, when they are few),
// and only a line where one may stand is looked at closely. A later credit
// overwrites an earlier one. While the resume line is still to be found,
// each line that may be it is compared with it: this walk then spares the
// search for it. The slots credited.
SlotSet credit_every_line(LogScan& scan, std::string_view lines, std::uint64_t offset,
                          SlotSet open_slots) {
  const CreditPlan& plan = scan.plan;
  std::vector<FewNames> few(plan.searches_at_time.size());
  for (std::size_t i = 0; i < few.size(); ++i) few[i] = few_names(plan.searches_at_time[i]);
  const TimeTables tables{plan.digit_pairs.data(), plan.search_at_time.data(),
                          plan.slots_of_search.data(), few.data()};
  LineBatch batch;
  SlotSet credited = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t count =
        find_line_ends(plan.path, lines, start, batch.ends.data(), kLineEndBatch);
    if (scan.compare_in_walk && !scan.found_in_region) {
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

// How many places of handles the search finds at a time: on a board where
// few lines credit, a search that stopped at each would cost more to start
// again than to carry on.
constexpr std::size_t kNamePlaceBatch = 32;

// When the plan's dense_lines lines in a row, found by a name, credit
// nothing (most fall outside the calls, or name one caller within another's
// call) within this many bytes each on average, names are everywhere: the
// rest of the region goes line by line.
constexpr std::size_t kDenseLineSpacing = 256;

// From the end of `lines` (whole lines, starting at `offset` in the log)
// backwards, until every open slot has its last line or the lines end; the
// slots credited leave the open ones. Where the part of `lines` walked line
// by line ends (0 when none was).
std::size_t credit_lines(LogScan& scan, std::string_view lines, std::uint64_t offset) {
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
          open_slots &= ~credit_every_line(scan, lines.substr(0, start), offset, open_slots);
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

// The resume line's rarest bytes are those of this much of the log.
constexpr std::size_t kSampleSize = std::min(std::size_t{64} * 1024, kReadSize);

// The offset of the first line of `lines` (whole lines) whose text is the
// resume line, or npos. `lines` ends with a LF unless it ends the text.
std::size_t find_whole_line(std::string_view lines, const LineStartSearch& search) {
  for (std::size_t at = 0; (at = find_line_start(search, lines, at)) != std::string_view::npos;
       ++at) {
    if (line_at(lines, at) == search.bytes) return at;
  }
  return std::string_view::npos;
}

// Whole lines that start at `offset`; the last of them may end the text
// without a line end.
void look_for_resume_line(LogScan& scan, std::string_view lines, std::uint64_t offset) {
  const std::size_t found = find_whole_line(lines, *scan.resume_search);
  if (found != std::string_view::npos) note_region_resume(scan, resume_point(lines, found, offset));
}

// Once a resume line that counts is found, the lines before it go
// uncredited, as it drops them, until an earlier one turns up.
void end_region(LogScan& scan) {
  if (!scan.found_in_region) return;
  scan.found_in_region = false;
  if (scan.skipping && scan.open_slots != 0) {
    // The lines between this resume line and the later one were passed
    // over, and they count now.
    scan.rescan = true;
    return;
  }
  scan.resume = scan.region_resume;
  scan.skipping = !scan.never_skip && counts_so_far(scan, scan.resume);
}

// Where the credit pass over a region whose lines start at `offset` begins:
// at the region's resume line when that drops the lines before it.
std::size_t credit_start(const LogScan& scan, std::uint64_t offset) {
  const bool drops_lines_before = scan.found_in_region && !scan.never_skip && !scan.skipping &&
                                  counts_so_far(scan, scan.region_resume);
  return drops_lines_before ? static_cast<std::size_t>(scan.region_resume.at - offset) : 0;
}

// A region of whole lines that start at `offset`; the last may end the text
// without a line end. The search for the resume line goes first, unless the
// last credit pass went line by line: then the walk looks for it too.
void scan_region(LogScan& scan, std::string_view lines, std::uint64_t offset) {
  const bool searched_first = scan.seeking && !scan.walked_line_by_line;
  if (searched_first) look_for_resume_line(scan, lines, offset);
  std::size_t walked_to = 0;  // the lines up to here were compared with the resume line
  if (!scan.skipping && scan.open_slots != 0) {
    const std::size_t from = credit_start(scan, offset);
    scan.compare_in_walk = scan.seeking && !searched_first;
    const std::size_t walked = credit_lines(scan, lines.substr(from), offset + from);
    scan.walked_line_by_line = walked > 0;
    walked_to = from + walked;
  }
  if (scan.seeking && !searched_first && !scan.found_in_region) {
    look_for_resume_line(scan, lines.substr(walked_to), offset + walked_to);
  }
  end_region(scan);
}

// A line that runs on past the bytes kept of it, cut to `line`, as a region
// of its own; `end` is after its line end, or kNowhere when it ends the text
// without one.
void scan_long_line(LogScan& scan, std::string_view line, std::uint64_t at, std::uint64_t end) {
  if (scan.seeking && line == scan.resume_search->bytes) {
    note_region_resume(scan, ResumePoint{at, end});
  }
  if (!scan.skipping && scan.open_slots != 0) {
    const SlotSet credited = slots_named_by(scan.plan.names, line,
                                            slots_fitting_line(scan.plan, line) & scan.open_slots);
    record_credits(scan, credited, line, at);
    scan.open_slots &= ~credited;
  }
  end_region(scan);
}

// The text ends at `end`: at the file's end, or at the first byte 26. What
// was found after it is void.
void end_text_at(LogScan& scan, std::uint64_t end) {
  scan.credits = {};
  scan.open_slots = scan.plan.names.named;
  scan.resume = {};
  scan.found_in_region = false;
  scan.skipping = false;
  scan.text_end = end;
}

// The first bytes of the block after the one being read (read before it),
// kept right after the read area: those of the line that the block's start
// cuts off, at most kHeadRoom of them.
struct Head {
  std::size_t size = 0;
  bool whole = true;                  // they reach the line's end
  std::uint64_t line_end = kNowhere;  // after its LF; kNowhere where it ends the text without one
};

// Keeps the first bytes of `block`, which starts at `at` > 0, as the head
// of the line that its start cuts off; with a head kept already, the two
// make one text.
Head head_of(std::string_view block, std::uint64_t at, const Head& after, char* area) {
  const std::size_t first_line_end = block.find('\n');
  Head head;
  if (first_line_end == std::string_view::npos) {
    const std::size_t joined = block.size() + after.size;
    head = Head{std::min(joined, kHeadRoom), after.whole && joined <= kHeadRoom, after.line_end};
  } else {
    const std::size_t line = first_line_end + 1;
    head = Head{std::min(line, kHeadRoom), line <= kHeadRoom, at + line};
  }
  std::memmove(area + kReadSize, area, head.size);
  return head;
}

// The block [at, at + size) read into the read area, with the head of the
// block after it kept right after it (a block followed by a head is whole).
// Scans the lines that start in it, last first; then keeps its own head.
void scan_block(LogScan& scan, char* area, std::size_t size, std::uint64_t at, Head& head) {
  const std::string_view block(area, size);
  const std::string_view text(area, size + head.size);
  const std::size_t first_line_end = block.find('\n');
  if (at == 0 || first_line_end != std::string_view::npos) {
    const std::size_t first = at == 0 ? 0 : first_line_end + 1;
    std::size_t regions_end = text.size();
    if (!head.whole) {
      const std::size_t last_line_end = block.rfind('\n');
      const std::size_t start = last_line_end == std::string_view::npos ? 0 : last_line_end + 1;
      scan_long_line(scan, text.substr(start, kLongestLine), at + start, head.line_end);
      regions_end = start;
    }
    if (regions_end > first && !scan.rescan) {
      scan_region(scan, text.substr(first, regions_end - first), at + first);
    }
  }
  if (at > 0) head = head_of(block, at, head, area);
}

// Reads the log from its end backwards, a block of kReadSize bytes at a
// time from an aligned offset, to its first byte, or until a rescan is
// asked for. Every block is read, as a byte 26 in any of them ends the text.
void read_log(LogScan& scan, const platform::BinaryFile& log, const ReadBuffer& buffer) {
  char* const area = buffer.read_area;
  const std::uint64_t length = platform::file_length(log);
  end_text_at(scan, length);
  if (length == 0) return;
  Head head;
  for (std::uint64_t at = (length - 1) / kReadSize * kReadSize;; at -= kReadSize) {
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(kReadSize, scan.text_end - at));
    std::size_t got = platform::read_bytes(log, at, area, wanted);
    if (const void* mark = std::memchr(area, kEndOfText, got)) {
      got = static_cast<std::size_t>(static_cast<const char*>(mark) - area);
    }
    if (got < wanted) {
      // A byte 26, or a log cut short while it is read.
      end_text_at(scan, at + got);
      head = Head{};
    }
    scan_block(scan, area, got, at, head);
    if (scan.rescan || at == 0) return;
  }
}

// The resume line's rarest bytes are those of the log's last kSampleSize
// bytes.
LineStartSearch resume_search(const platform::BinaryFile& log, const ReadBuffer& buffer,
                              std::string_view resume_line, SimdPath path) {
  const std::uint64_t length = platform::file_length(log);
  const std::uint64_t from = length > kSampleSize ? length - kSampleSize : 0;
  const std::size_t got = platform::read_bytes(log, from, buffer.read_area, kSampleSize);
  return line_start_search(resume_line, std::string_view(buffer.read_area, got), path);
}

// The resume line counts as found when the log goes on after it.
bool resume_line_found(const LogScan& scan) {
  return resume_line_counts(scan.resume.at != kNowhere, counts_so_far(scan, scan.resume));
}

void apply_credits(WorkingState& state, const LogScan& scan) {
  const std::uint64_t from = resume_line_found(scan) ? scan.resume.at : 0;
  for (int slot = 1; slot <= kBulletinRows; ++slot) {
    const Credit& credit = scan.credits[slot];
    if (credit.at == kNowhere || credit.at < from) continue;
    credit_row(state.callers[slot], credit.line);
  }
}

// Scans the log and credits the rows; `never_skip` for the rescan.
void credit_from_log(WorkingState& state, const CreditPlan& plan, const platform::BinaryFile& log,
                     const ReadBuffer& buffer, const std::string& resume_line, bool never_skip) {
  LogScan scan{.plan = plan};
  scan.never_skip = never_skip;
  if (may_be_in_log(resume_line)) {
    scan.seeking = true;
    scan.resume_search.emplace(resume_search(log, buffer, resume_line, plan.path));
  }
  read_log(scan, log, buffer);
  if (!scan.rescan) {
    apply_credits(state, scan);
  } else {
    credit_from_log(state, plan, log, buffer, resume_line, true);
  }
}

void scan_log(WorkingState& state, const CreditPlan& plan, const ReadBuffer& buffer, int node) {
  const std::string log_name = transfer_log_name(state.home_directory, node);
  if (!platform::file_exists(state.names, log_name)) return;
  std::string& resume_line = state.resume_lines[node];
  platform::BinaryFile log = platform::open_for_offset_reads(state.names, log_name);
  credit_from_log(state, plan, log, buffer, resume_line, false);
  platform::close_binary(log);
  resume_line = resume_line_after_log(state);
}

}  // namespace

std::string transfer_log_name(const std::string& home_directory, int node) {
  return home_directory + "UDLOG" + std::to_string(node) + ".TXT";
}

void scan_transfer_logs(WorkingState& state) {
  scan_transfer_logs(state, search_path_of_run());
}

void scan_transfer_logs(WorkingState& state, SimdPath path, int dense_lines) {
  const CreditPlan plan = credit_plan(state, path, dense_lines);
  const ReadBuffer buffer = read_buffer();
  for (int node = 0; node <= kHighestNode; ++node) scan_log(state, plan, buffer, node);
}

}  // namespace last10ca
