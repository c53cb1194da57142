// What the bulletin of the two test boards shows, in the words of the
// layout: the texts of each caller row and totals line. The screen tests of
// both terminals (screen_test with libvterm, dos_console_test in DOSBox)
// place these texts at the bulletin's columns.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "support/caller_record.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace testing_support {

// One caller row as it stands on the screen: the texts, the action marks as
// eight letters, and whether the caller is a new user.
struct ShownRow {
  std::string node;
  std::string time_on;
  std::string handle;    // 15 characters
  std::string location;  // 20 characters
  std::string baud;
  std::string actions;  // "U......$"
  std::string cps;
  std::string minutes;
  std::string upload_mb;
  std::string download_mb;
  bool new_user = false;
};

inline const ShownRow kPlaceholderRow{
    "0",    "23:59", " -=> ZoPpA <=- ", "-=>WesternGermany<=-", "57600", "........", "----", "999",
    "----", "----"};

// A short upload MB text pulls the download MB column left by what it lacks.
inline int download_column(const ShownRow& row) {
  return 70 + static_cast<int>(row.upload_mb.size()) + 1;
}

// The ten latest calls of the sample board, newest on top (figures from the
// header of tools/make_sample_host.cpp).
inline const std::array<ShownRow, 10> kSampleRows{{
    {"2", "23:48", "Moon Unit      ", "Lakewood, WA        ", "33600", ".D..R.L.", "3012", "029",
     "----", "2.75"},
    {"1", "23:05", "Iron Mike      ", "Local Console       ", "LOCAL", "U...RP..", "1520", "026",
     "9", "----"},
    {"4", "22:38", "dEADbEEF       ", "Kent, WA            ", "16800", "UD..R...", "1597", "048",
     "2.5", "1.25"},
    {"1", "22:15", "Silver Surfer  ", "Silverdale, WA      ", " 2400", "..W.RP..", "----", "042",
     "----", "----"},
    {"3", "22:02", "Newbie Nick    ", "Gig Harbor, WA      ", "14400", ".D...P.$", "1544", "023",
     "----", "346K", true},
    {"2", "21:50", "Jenny Byte     ", "University Place, WA", "57600", ".DWCR...", "5376", "041",
     "----", "6.5"},
    {"4", "21:35", "Lord Vader     ", "Bremerton, WA       ", "09600", "....R.L.", "----", "006",
     "----", "----"},
    {"1", "21:20", "Dark Star      ", "Everett, WA         ", "14400", "UD..RP..", "1422", "032",
     "  1K", "1.51"},
    {"3", "21:12", "TheMidnightRamb", "Port Angeles, Washin", " 2400", "U...R...", " 228", "027",
     " 85K", "----"},
    {"2", "21:07", "Professor Frink", "Springfield, OR     ", "28800", ".D..RP..", "3287", "037",
     "----", "2.34"},
}};

// The legend under the rows: each mark's letter in brackets at its column,
// followed by the rest of its word.
struct LegendMark {
  int row;
  int column;
  char letter;
  std::string rest;
};

inline const std::array<LegendMark, 8> kLegendMarks{{
    {17, 3, 'U', "PLOADED FiLE"},
    {17, 24, 'W', "ANTED TO CHAT"},
    {17, 44, 'R', "EAD MAiL"},
    {17, 61, 'L', "OST CARRIER"},
    {18, 3, 'D', "OWNLOADED FiLE"},
    {18, 24, 'C', "HATTED"},
    {18, 44, 'P', "OSTED MAiL"},
    {18, 61, '$', "NEW USER"},
}};

// A totals line: its label and the five figures as shown.
struct ShownTotals {
  std::string label;  // "  TODAY  :" or "YESTERDAY:"
  std::string calls;
  std::string download_kb;
  std::string upload_kb;
  std::string downloads;
  std::string uploads;
};

inline const ShownTotals kEmptyBoardToday{"  TODAY  :", "0", "0", "0", "0", "0"};
inline const ShownTotals kSampleBoardToday{"  TODAY  :", "25", "23466", "14159", "17", "8"};
inline const ShownTotals kFirstRunYesterday{"YESTERDAY:", "0", "0000000", "0000000", "0", "0"};

// The bulletin of a board: an empty home directory (every row a
// placeholder, every total 0) or the sample four-node board.
enum class Board { kEmpty, kSample };

inline void PrintTo(Board board, std::ostream* out) {
  *out << (board == Board::kEmpty ? "the empty board" : "the sample board");
}

// LAST10CA.ANS as the real binary writes it for the board on a first run.
inline std::string bulletin_of(Board board) {
  TempDir home;
  TempDir current;
  if (board == Board::kSample) {
    EXPECT_EQ(make_sample_board(home.str()), 0);
  }
  RunResult result = run_last10ca(current.str(), home.str().c_str());
  EXPECT_EQ(result.exit_code, 0) << result.output;
  return read_bytes(current / "LAST10CA.ANS");
}

// A board of ten calls, "CALLER 1" to "CALLER 10" on nodes 1 to 9, the
// newest on node 123: its row is two characters wider than the others and
// fills column 80. Rows of the standard widths, no transfers.
inline std::string bulletin_with_a_three_digit_node() {
  TempDir home;
  TempDir current;
  std::vector<last10ca::CallerRecord> records;
  for (int i = 1; i <= 10; ++i) {
    CallerFields fields;
    fields.node = static_cast<std::uint8_t>(i == 10 ? 123 : i);
    fields.handle = "CALLER " + std::to_string(i);
    records.push_back(caller_record(fields));
  }
  write_caller_log(home / "LASTCALL.DAT", records);
  RunResult result = run_last10ca(current.str(), home.str().c_str());
  EXPECT_EQ(result.exit_code, 0) << result.output;
  return read_bytes(current / "LAST10CA.ANS");
}

// The row of caller i of that board.
inline ShownRow row_of_caller(int i) {
  std::string handle = "CALLER " + std::to_string(i);
  return ShownRow{i == 10 ? "123" : std::to_string(i),
                  "10:00",
                  handle + std::string(15 - handle.size(), ' '),
                  "BERLIN              ",
                  "57600",
                  "........",
                  "----",
                  "045",
                  "----",
                  "----"};
}

}  // namespace testing_support
