// The history file last10ca.dat in the home directory: 21 text lines that
// carry the transfer logs' resume lines of nodes 1 to 9 and the totals of
// today and yesterday from one run to the next.
#pragma once

#include <string>

#include "core/state.h"

namespace last10ca {

inline constexpr const char* kHistoryFileName = "last10ca.dat";
inline constexpr const char* kFirstRunDate = "01-01-1994";
inline constexpr const char* kFirstRunKilobytes = "0000000";

// Sets the resume lines, yesterday's date and yesterday's totals; rolls the
// day over when the stored date is not today's.
void load_history(WorkingState& state);

// Replaces the file with the state's resume lines and totals.
void save_history(const WorkingState& state);

// The file's bytes as the save writes them.
std::string history_text(const WorkingState& state);

}  // namespace last10ca
