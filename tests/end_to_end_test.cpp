// The real binary, run as a board's event batch runs it: in a current
// directory of its own with pcexpress naming the board's directory.
#include <gtest/gtest.h>

#include "support/caller_record.h"
#include "support/expected_bulletin.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;

#ifdef _WIN32
// Wine's clock cannot be set for one run: runs take today's date, and the
// cases that need a second day or a file-size limit run on Linux only.
constexpr const char* kOnDecember22 = "";
// Taken once, when the test program starts, so the runs are expected to fall on that same day.
const std::string kDecember22 = todays_date_text();
#else
// The prefix goes before the binary's command line. The day in it and kDecember22 must stay the
// same day, since the history file is compared with that text.
constexpr const char* kOnDecember22 = "faketime '2026-12-22 10:00:00'";
constexpr const char* kOnDecember23 = "faketime '2026-12-23 09:00:00'";
const std::string kDecember22 = "12-22-2026";
#endif

// Separate directories let a test count what a run leaves in each. Both are new for every Board,
// so a run finds only what the test wrote or an earlier run of that test left.
struct Board {
  TempDir home;
  TempDir current;

  RunResult run(const std::string& prefix = kOnDecember22) const {
    return run_last10ca(current.str(), home.str().c_str(), prefix);
  }
  std::string bulletin() const { return read_bytes(current / "LAST10CA.ANS"); }
  std::string history() const { return read_bytes(home / "last10ca.dat"); }
};

// Every line gets a CR LF, the last one too, and an empty string still gives a line of its own.
// The position of a line is its meaning, so none may be left out.
std::string history_file(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Counts the directory's own entries of any kind, without descending, so a leftover scratch file
// shows as one too many.
int entries_in(const std::filesystem::path& directory) {
  int count = 0;
  for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(directory)) ++count;
  return count;
}

TEST(EndToEnd, EmptyBoardGivesThePlaceholderBulletinAndFirstRunHistory) {
  Board board;
  RunResult result = board.run();
  ASSERT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(result.output, "");
  std::string bulletin = board.bulletin();
  // The size is pinned apart from the text, so an error shared by the binary and expected_bulletin
  // that changes the length still fails.
  EXPECT_EQ(bulletin.size(), 2771u);
  EXPECT_EQ(bulletin, expected_bulletin(placeholder_rows()));
  EXPECT_EQ(board.history(),
            history_file({"", "", "", "", "", "", "", "", "", kDecember22, " 0 ", "0", "0", " 0 ",
                          " 0 ", "01-01-1994", " 0 ", "0000000", "0000000", " 0 ", " 0 "}));
  // The board's two binary files are started empty; nothing else is left.
  EXPECT_EQ(read_bytes(board.home / "LASTCALL.DAT"), "");
  EXPECT_EQ(read_bytes(board.home / "BBS.DAT"), "");
  EXPECT_EQ(entries_in(board.home.path), 3);
  EXPECT_EQ(entries_in(board.current.path), 1);
}

#ifndef _WIN32
// Builds a BBS.DAT with its counters at offsets 17 to 34 and zero bytes elsewhere. Transfer
// volumes are given in bytes, while the bulletin shows KB: 1536 * 1024 appears as 1536.
std::string daily_statistics(std::uint16_t calls, std::uint16_t downloads, std::uint16_t uploads,
                             std::uint32_t bytes_down, std::uint32_t bytes_up) {
  std::string bytes(40, '\0');
  auto put = [&bytes](std::size_t offset, std::uint32_t value, int width) {
    // Low byte first: 1536 * 1024 is 0x180000, stored as 00 00 18 00.
    for (int i = 0; i < width; ++i) bytes[offset + i] = static_cast<char>(value >> (8 * i));
  };
  put(17, calls, 2);
  put(23, downloads, 2);
  put(25, uploads, 2);
  put(27, bytes_down, 4);
  put(31, bytes_up, 4);
  return bytes;
}

TEST(EndToEnd, NextDayShowsTheFirstDaysTotalsAsYesterday) {
  Board board;
  write_bytes(board.home / "BBS.DAT", daily_statistics(12, 3, 1, 1536 * 1024, 512 * 1024));
  ASSERT_EQ(board.run(kOnDecember22).exit_code, 0);
  EXPECT_EQ(board.bulletin(),
            expected_bulletin(placeholder_rows(), {"12 ", "1536   ", "512    ", "3   ", "1   "}));
  // A second run the same day keeps the first-run yesterday.
  write_bytes(board.home / "BBS.DAT", daily_statistics(15, 4, 1, 2048 * 1024, 512 * 1024));
  ASSERT_EQ(board.run(kOnDecember22).exit_code, 0);
  EXPECT_EQ(board.bulletin(),
            expected_bulletin(placeholder_rows(), {"15 ", "2048   ", "512    ", "4   ", "1   "}));

  // The new day's counters replace the old ones, so the first day's totals can now come only from
  // the history file. Its last run counts: yesterday shows 15 calls, not 12.
  write_bytes(board.home / "BBS.DAT", daily_statistics(2, 0, 0, 0, 0));
  RunResult next_day = board.run(kOnDecember23);
  ASSERT_EQ(next_day.exit_code, 0) << next_day.output;
  EXPECT_EQ(board.bulletin(),
            expected_bulletin(placeholder_rows(), {"2  ", "0      ", "0      ", "0   ", "0   "},
                              {"15 ", "2048   ", "512    ", "4   ", "1   "}));
  EXPECT_EQ(board.history(),
            history_file({"", "", "", "", "", "", "", "", "", "12-23-2026", " 2 ", "0", "0", " 0 ",
                          " 0 ", "12-22-2026", " 15 ", "2048", "512", " 4 ", " 1 "}));
}
#endif

// The row of numbered_caller(i): node i, 10:00 to 10:45, "CALLER i".
ExpectedRow numbered_row(int i) {
  ExpectedRow row;
  row.node = std::to_string(i);
  row.time_on = "10:00";
  row.handle = "CALLER " + std::to_string(i);
  // Pads to the column's width: "CALLER 25" has 9 characters and gets 6 blanks.
  row.handle.resize(15, ' ');
  row.location = "BERLIN              ";
  row.minutes = "045";
  return row;
}

TEST(EndToEnd, ThreeCallsShowBelowSevenPlaceholderRows) {
  Board board;
  write_caller_log(board.home / "LASTCALL.DAT", numbered_callers(3));
  ASSERT_EQ(board.run().exit_code, 0);
  std::vector<ExpectedRow> rows = placeholder_rows(7);
  // Counts down because the newest call stands highest; with the seven placeholders this makes ten
  // rows.
  for (int i = 3; i >= 1; --i) rows.push_back(numbered_row(i));
  EXPECT_EQ(board.bulletin(), expected_bulletin(rows));
}

TEST(EndToEnd, TwentyFiveCallsListTheLastTenNewestFirst) {
  Board board;
  write_caller_log(board.home / "LASTCALL.DAT", numbered_callers(25));
  ASSERT_EQ(board.run().exit_code, 0);
  std::vector<ExpectedRow> rows;
  // 25 down to 16 is ten rows, so calls 1 to 15 must not appear.
  for (int i = 25; i >= 16; --i) rows.push_back(numbered_row(i));
  EXPECT_EQ(board.bulletin(), expected_bulletin(rows));
}

#ifndef _WIN32
// The second run has five more calls and a later date, so either file would differ if it were
// replaced. The history file would fit within the limit; finding it unchanged shows that a failed
// bulletin also holds back the history.
TEST(EndToEnd, FullDiskLeavesThePreviousFilesWhole) {
  Board board;
  write_caller_log(board.home / "LASTCALL.DAT", numbered_callers(25));
  ASSERT_EQ(board.run().exit_code, 0);
  std::string bulletin = board.bulletin();
  std::string history = board.history();
  write_caller_log(board.home / "LASTCALL.DAT", numbered_callers(30));
  // 2 blocks of 512 bytes: the new bulletin cannot be written whole.
  RunResult result = board.run(std::string(kOnDecember23) + " sh -c 'ulimit -f 2; exec \"$0\"'");
  EXPECT_NE(result.exit_code, 0);
  EXPECT_NE(result.output.find("Disk full"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("LAST10CA.ANS"), std::string::npos) << result.output;
  EXPECT_EQ(board.bulletin(), bulletin);
  EXPECT_EQ(board.history(), history);
  // The counts are those of a successful run, so no partly written file remains under another
  // name.
  EXPECT_EQ(entries_in(board.current.path), 1);
  EXPECT_EQ(entries_in(board.home.path), 3);
}
#endif

TEST(EndToEnd, UnsetVariableEndsTheRunWithANamedError) {
  TempDir current;
  RunResult result = run_last10ca(current.str(), nullptr);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.output.find("Path not found"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("pcexpress"), std::string::npos) << result.output;
  // The first line feed is also the last character, so the error is a single line. Empty output
  // would satisfy this too, as both sides wrap to the same value; the two searches above rule that
  // out.
  EXPECT_EQ(result.output.find('\n'), result.output.size() - 1);
  EXPECT_EQ(entries_in(current.path), 0);
}

// The variable is set here, so the run gets as far as the caller log, and the error names that
// file instead of pcexpress.
TEST(EndToEnd, MissingBoardDirectoryIsPathNotFound) {
  TempDir current;
  RunResult result = run_last10ca(current.str(), (current.str() + "/no/such/board").c_str());
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.output.find("Path not found"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("LASTCALL.DAT"), std::string::npos) << result.output;
  EXPECT_EQ(entries_in(current.path), 0);
}

}  // namespace
