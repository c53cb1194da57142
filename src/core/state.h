// The working state of one run: every step reads and writes it, and nothing
// of it outlives the run except what the history file receives.
#pragma once

#include <array>
#include <string>

#include "core/names.h"

namespace last10ca {

inline constexpr int kBulletinRows = 10;  // slots 1 to 10
inline constexpr int kHighestNode = 9;

// One slot of the caller table. Slot 0 assembles a record; 1 to 10 are rows.
struct CallerRow {
  std::string node;
  std::string time_on;
  std::string time_off;
  std::string handle;    // 15 characters; a new user's has a colour prefix
  std::string location;  // 20 characters
  std::string baud;      // 5 characters
  std::string actions;   // eight marks with their colour sequences
  std::string cps;       // 4 characters
  std::string minutes;   // 3 characters
  std::string upload_mb;
  std::string download_mb;
  std::string last_transfer_line;

  // Raw record bytes; only exactly 1 means yes.
  float downloaded = 0;
  float uploaded = 0;
  float posted_mail = 0;
  float read_mail = 0;
  float wanted_to_chat = 0;
  float chatted = 0;
  float lost_carrier = 0;
  float new_user = 0;  // 1 for a new user, else 0
};

struct DailyTotals {
  float calls = 0;
  std::string download_kb;
  std::string upload_kb;
  float downloads = 0;
  float uploads = 0;
};

struct WorkingState {
  std::string home_directory;  // always ends with a backslash
  std::string todays_date;     // mm-dd-yyyy
  int current_slot = 1;
  std::array<CallerRow, kBulletinRows + 1> callers;
  std::array<std::string, kHighestNode + 1> resume_lines;  // by node
  DailyTotals todays_totals;
  std::string yesterdays_date;
  DailyTotals yesterdays_totals;
  // What the run has learnt of its directories' names. Every step that
  // resolves a name adds to it, those that only read the state included.
  mutable Names names;
};

}  // namespace last10ca
