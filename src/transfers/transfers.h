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

// Sets all five of today's totals.
void read_daily_totals(WorkingState& state);
// The same from a BBS.DAT that is open already.
void take_daily_totals(WorkingState& state, const platform::BinaryFile& file);
// Whole kilobytes, exact halves to the even number, as decimal digits.
std::string kilobytes_text(std::uint32_t bytes);

// Credits transfer lines to the rows and updates each scanned node's resume
// line.
void scan_transfer_logs(WorkingState& state);
// When this many lines in a row that a name was found in fall outside the
// calls, names are everywhere: the rest of the buffer goes line by line.
inline constexpr int kDenseLines = 32;
// The same on a given search path (one that this CPU runs) and with a given
// count of such lines; every path and count gives the same result.
void scan_transfer_logs(WorkingState& state, SimdPath path, int dense_lines = kDenseLines);
std::string transfer_log_name(const std::string& home_directory, int node);

}  // namespace last10ca
