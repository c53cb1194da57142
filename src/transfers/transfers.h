// The board's transfer figures: today's totals from BBS.DAT and the speeds
// of the callers' transfers from the per-node logs UDLOG0.TXT to UDLOG9.TXT.
#pragma once

#include <cstdint>
#include <string>

#include "core/state.h"
#include "platform/platform.h"
#include "transfers/credit_rules.h"
#include "transfers/name_search.h"

namespace last10ca {

inline constexpr const char* kDailyStatisticsName = "BBS.DAT";

// The offsets of BBS.DAT that the totals come from.
struct ByteRange {
  std::uint64_t first;
  std::uint64_t last;
};
inline constexpr ByteRange kDailyTotalsFields{17, 34};

// What the read found.
struct DailyTotalsRead {
  bool present = false;  // false: missing and left so; the totals of an empty file
  std::uint64_t length = 0;
};

// Sets all five of today's totals. A missing file is created empty, or left
// missing where `missing` says so; either way its totals are those of an
// empty file.
DailyTotalsRead read_daily_totals(
    WorkingState& state, platform::MissingFile missing = platform::MissingFile::create_empty);
// Whole kilobytes, exact halves to the even number, as decimal digits.
std::string kilobytes_text(std::uint32_t bytes);

inline constexpr int kDenseLines = 32;

// How the scan goes about its work; every tuning gives the same result.
struct ScanTuning {
  SimdPath path = SimdPath::portable;  // one that this CPU runs
  // When this many lines in a row that a name was found in fall outside
  // the calls, names are everywhere: the rest of the buffer goes line by
  // line.
  int dense_lines = kDenseLines;
};

// Credits transfer lines to the rows and updates each scanned node's resume
// line, with the run's tuning: its search path (search_path_of_run()).
void scan_transfer_logs(WorkingState& state);
void scan_transfer_logs(WorkingState& state, const ScanTuning& tuning);
std::string transfer_log_name(const std::string& home_directory, int node);

}  // namespace last10ca
