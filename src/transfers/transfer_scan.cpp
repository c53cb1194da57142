// The speeds of the callers' transfers, from the board's per-node logs
// UDLOG0.TXT to UDLOG9.TXT. What a line credits is decided by the rules of
// credit_rules.h alone; this file wires the stages that walk the logs:
//
// - log_blocks.h reads each log once, from its end backwards, a block at a
//   time. Only the last line credited to a row counts, so a row is done
//   with the first crediting line met, and once every row is done the
//   blocks before cost only the search for the resume line and for a byte
//   26 (which ends the text wherever it stands, and so voids what was found
//   after it).
// - resume_tracker.h follows the resume line: its first copy counts. Once a
//   copy that counts is found, the lines before it are not credited; should
//   an earlier copy turn up, the log is read again in a rescan pass that
//   credits every line.
// - credit_plan.h holds what the caller table gives the scan, once per run.
// - sparse_pass.h credits a block's lines from the end backwards where a
//   handle stands; where nearly every line names a caller (a board of
//   regulars), dense_pass.h goes line by line instead, and then looks for
//   the resume line among those lines too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/state.h"
#include "platform/platform.h"
#include "transfers/credit_plan.h"
#include "transfers/credit_rules.h"
#include "transfers/log_blocks.h"
#include "transfers/log_scan.h"
#include "transfers/resume_tracker.h"
#include "transfers/sparse_pass.h"
#include "transfers/transfers.h"

namespace last10ca {

namespace {

// The resume line's rarest bytes are those of this much of the log's end.
constexpr std::size_t kSampleSize = std::min(std::size_t{64} * 1024, kReadSize);

// Where a region's search for the resume line goes: before its credit, or,
// once the last credit pass went line by line (as the next likely goes
// too), along with that walk.
enum class CopySearch { before_credit, in_walk };

// The text ends at `end`: what was found after it is void.
void end_text_at(LogScan& scan, std::uint64_t end) {
  scan.credits = {};
  scan.open_slots = scan.plan.names.named;
  end_text(scan.resume, end);
}

// A region of whole lines that start at `offset`; the last may end the text
// without a line end.
void scan_region(LogScan& scan, std::string_view lines, std::uint64_t offset,
                 CopySearch& copy_search) {
  ResumeTracker& resume = scan.resume;
  const bool searched_first = looks_for_copies(resume) && copy_search == CopySearch::before_credit;
  if (searched_first) look_for_copy(resume, lines, offset);
  std::size_t compared_to = 0;  // the lines up to here were compared with the resume line
  if (credits_regions(resume) && scan.open_slots != 0) {
    const std::size_t from = credit_start(resume, offset);
    const std::size_t walked = credit_lines(scan, lines.substr(from), offset + from,
                                            looks_for_copies(resume) && !searched_first);
    copy_search = walked > 0 ? CopySearch::in_walk : CopySearch::before_credit;
    compared_to = from + walked;
  }
  if (looks_for_copies(resume) && !searched_first && !resume.in_region) {
    look_for_copy(resume, lines.substr(compared_to), offset + compared_to);
  }
  end_region(resume, scan.open_slots != 0);
}

// A line that runs on past the bytes kept of it, as a region of its own.
void scan_cut_line(LogScan& scan, const CutLine& line) {
  if (looks_for_copies(scan.resume) && line.text == scan.resume.search->bytes) {
    note_copy(scan.resume, ResumePoint{line.at, line.end});
  }
  if (credits_regions(scan.resume) && scan.open_slots != 0) {
    const CreditPlan& plan = scan.plan;
    const SlotSet credited = slots_named_by(plan.names, line.text,
                                            slots_fitting_line(plan, line.text) & scan.open_slots);
    record_credits(scan, credited, line.text, line.at);
    scan.open_slots &= ~credited;
  }
  end_region(scan.resume, scan.open_slots != 0);
}

// Every block, the log's last first, until its first or a rescan is asked.
void read_log(LogScan& scan, const platform::BinaryFile& log, ReadBuffer& buffer) {
  BlockReader reader = read_backwards(log, buffer);
  end_text_at(scan, reader.length);
  CopySearch copy_search = CopySearch::before_credit;
  Block block;
  while (next_block(reader, block)) {
    if (block.text_ends_at) end_text_at(scan, *block.text_ends_at);
    if (block.cut_line) scan_cut_line(scan, *block.cut_line);
    if (!block.lines.empty() && !rescan_asked(scan.resume)) {
      scan_region(scan, block.lines, block.lines_at, copy_search);
    }
    if (rescan_asked(scan.resume)) return;
  }
}

void apply_credits(WorkingState& state, const LogScan& scan) {
  const std::uint64_t from = credited_from(scan.resume);
  for (int slot = 1; slot <= kBulletinRows; ++slot) {
    const Credit& credit = scan.credits[slot];
    if (credit.at == kNowhere || credit.at < from) continue;
    credit_row(state.callers[slot], credit.line);
  }
}

// The first pass, and the rescan when the first asks for it.
void credit_from_log(WorkingState& state, const CreditPlan& plan, const platform::BinaryFile& log,
                     ReadBuffer& buffer, const std::string& resume_line) {
  const std::string_view sample =
      may_be_in_log(resume_line) ? log_tail(log, buffer, kSampleSize) : std::string_view{};
  const ResumeTracker first_pass = start_tracking(resume_line, sample, plan.path);
  for (const ResumePass pass : {ResumePass::first, ResumePass::rescan}) {
    LogScan scan{.plan = plan, .resume = first_pass};
    scan.resume.pass = pass;
    read_log(scan, log, buffer);
    if (!rescan_asked(scan.resume)) {
      apply_credits(state, scan);
      return;
    }
  }
}

void scan_log(WorkingState& state, const CreditPlan& plan, ReadBuffer& buffer, int node) {
  const std::string log_name = transfer_log_name(state.home_directory, node);
  if (!platform::file_exists(state.names, log_name)) return;
  std::string& resume_line = state.resume_lines[node];
  platform::BinaryFile log = platform::open_for_offset_reads(state.names, log_name);
  credit_from_log(state, plan, log, buffer, resume_line);
  platform::close_binary(log);
  resume_line = resume_line_after_log(state);
}

}  // namespace

std::string transfer_log_name(const std::string& home_directory, int node) {
  return home_directory + "UDLOG" + std::to_string(node) + ".TXT";
}

void scan_transfer_logs(WorkingState& state) {
  scan_transfer_logs(state, ScanTuning{.path = search_path_of_run()});
}

void scan_transfer_logs(WorkingState& state, const ScanTuning& tuning) {
  const CreditPlan plan = credit_plan(state, tuning.path, tuning.dense_lines);
  ReadBuffer buffer = read_buffer();
  for (int node = 0; node <= kHighestNode; ++node) scan_log(state, plan, buffer, node);
}

}  // namespace last10ca
