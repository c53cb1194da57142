// The history file last10ca.dat in the home directory: 21 text lines that
// carry the transfer logs' resume lines of nodes 1 to 9 and the totals of
// today and yesterday from one run to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/state.h"

namespace last10ca {

inline constexpr const char* kHistoryFileName = "last10ca.dat";
inline constexpr const char* kFirstRunDate = "01-01-1994";
inline constexpr const char* kFirstRunKilobytes = "0000000";

// The file's lines, numbered from 1: the resume lines of nodes 1 to 9, the
// date of the run that wrote it, that day's totals (calls, download KB,
// upload KB, downloads, uploads), yesterday's date and yesterday's totals.
struct LineRange {
  int first;
  int last;
};
inline constexpr LineRange kResumeLines{1, 9};
inline constexpr int kStoredDateLine = 10;
inline constexpr LineRange kStoredDaysTotalsLines{11, 15};
inline constexpr int kYesterdaysDateLine = 16;
inline constexpr LineRange kYesterdaysTotalsLines{17, 21};

// What the load found.
struct HistoryLoad {
  bool present = false;      // false: a first run, yesterday's totals the defaults
  bool hidden = false;       // not present, as a hidden or system file stands there
  std::uint64_t length = 0;  // the file's bytes
  std::string stored_date;   // of the run that wrote the file
  bool rolled_over = false;  // the stored date was not today's
  // Where yesterday's totals came from: the stored day's totals when the
  // day rolled over, else the file's own yesterday's totals.
  LineRange yesterdays_totals_from{0, 0};
};

// Sets the resume lines, yesterday's date and yesterday's totals; rolls the
// day over when the stored date is not today's.
HistoryLoad load_history(WorkingState& state);
// A save that a reset cut part way (DOS) is finished, before the file is
// read, so that its new bytes are not lost.
void finish_interrupted_save(WorkingState& state);

// Replaces the file with the state's resume lines and totals.
void save_history(const WorkingState& state);
// For the run that writes nothing: throws what save_history would throw
// before writing a byte; the length of the file it would write.
std::size_t check_history_save(const WorkingState& state);

// The file's bytes as the save writes them.
std::string history_text(const WorkingState& state);

}  // namespace last10ca
