// The board's transfer figures: today's totals from BBS.DAT and the speeds
// of the callers' transfers from the per-node logs UDLOG0.TXT to UDLOG9.TXT.
#pragma once

#include <cstdint>
#include <string>

#include "run/state.h"
#include "transfers/credit_rules.h"
#include "transfers/name_search.h"

namespace last10ca {

inline constexpr const char* kDailyStatisticsName = "BBS.DAT";

// Sets all five of today's totals.
void read_daily_totals(WorkingState& state);
// Whole kilobytes, exact halves to the even number, as decimal digits.
std::string kilobytes_text(std::uint32_t bytes);

// Credits transfer lines to the rows and updates each scanned node's resume
// line.
void scan_transfer_logs(WorkingState& state);
// The same on a given search path (one that this CPU runs); every path
// gives the same result.
void scan_transfer_logs(WorkingState& state, SearchPath path);
std::string transfer_log_name(const std::string& home_directory, int node);

}  // namespace last10ca
