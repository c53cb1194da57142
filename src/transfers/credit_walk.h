// A second, plain reading of the transfer logs: each log walked line by line
// with the credit rules (credit_rules.h), the way a person would read it.
// It credits the same lines and leaves the same resume lines as the fast
// scan (transfer_scan.cpp), and it keeps what a sysop asks when a row shows
// no speed: which line was credited, where the resume line stood, and for a
// row without a credit, the lines that came closest. It reads each log up to
// twice and is slow on huge logs; only `last10ca --explain` and the tests
// use it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/state.h"
#include "transfers/credit_rules.h"

namespace last10ca {

// A line of a log, by node and line number (from 1).
struct LogLine {
  int node = -1;  // -1: none
  long number = 0;
  std::string text;
};

// Where a line's time lies from a call, as a sysop reads the clock.
struct CallDistance {
  long minutes = 0;  // 0 inside the call, negative before it, positive after it
  // After midnight within a call that passed midnight, which the time rule
  // leaves out (credit_rules.h, time_fits); `minutes` counts from the call's
  // start then.
  bool past_midnight = false;
};

// What the walk saw of one row's handle, over every credited part of every
// log. A row's name is its handle as credit_rules.h matches it.
struct RowEvidence {
  LogLine credited;                     // the last line credited to the row
  std::string cps;                      // the figure that line gave
  long naming_lines = 0;                // lines that hold the row's name
  long naming_lines_before_resume = 0;  // such lines before a log's resume line
  LogLine first_before_resume;          // the first of those
  long inside_lines = 0;                // of them, those whose time fits the call
  LogLine last_inside;                  // the last of those, which then lacks the row's marker
  LogLine nearest_outside;              // of the naming lines outside the call, the closest
  CallDistance away;                    // how far it lies from the call
};

// One node's log.
struct LogWalk {
  int node = 0;
  bool exists = false;
  std::uint64_t length = 0;
  std::string host_name;  // the host's name of the file, where it tells it
  std::string resume_line_before;
  bool resume_line_looked_for = false;  // not empty and might be a line
  long resume_line_at = 0;              // the first line equal to it; 0: none
  bool resume_line_counts = false;      // found, and the log goes on after it
  long lines = 0;
  long credited_from = 1;  // the first line that is credited
  std::string resume_line_after;
};

struct TransferWalk {
  std::vector<LogWalk> logs;  // the logs read through so far, node 0's first
  std::array<RowEvidence, kBulletinRows + 1> rows;
};

// Walks the logs of nodes 0 to 9 in order, credits the rows and sets each
// walked node's resume line, as scan_transfer_logs() does. When a log cannot
// be read, `walk` holds the logs before it.
void walk_transfer_logs(WorkingState& state, TransferWalk& walk);

// Where a clock value (hour * 100 + minute) lies from a call. For a call
// that passed midnight the time may also be one of the next day: the
// nearer reading counts.
CallDistance distance_from_call(const CallWindow& call, float time);

}  // namespace last10ca
