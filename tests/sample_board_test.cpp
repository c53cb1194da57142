// The sample four-node board of tools/make_sample_host, run through the real
// binary: the ten latest of its 25 calls, their transfer speeds from the
// node logs, the day's totals, and the resume lines carried to the next run.
#include <gtest/gtest.h>

#include <fstream>

#include "support/expected_bulletin.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;

#ifdef _WIN32
// Wine's clock cannot be set for one run: the runs take today's date.
constexpr const char* kOnTheDay = "";
const std::string kTheDay = todays_date_text();
#else
constexpr const char* kOnTheDay = "faketime '1996-03-14 23:59:00'";
const std::string kTheDay = "03-14-1996";
#endif
const std::string kU = "\x1b[0;5;31mU\x1b[0;0;33m";
const std::string kNew = "\x1b[0;31m$";

struct SampleBoard {
  TempDir home;
  TempDir current;
  SampleBoard() {
    EXPECT_EQ(run_tool({SAMPLE_HOST_TOOL, home.str()}), 0);
  }
  RunResult run() const { return run_last10ca(current.str(), home.str().c_str(), kOnTheDay); }
};

ExpectedRow row(std::string node, std::string time_on, std::string handle, std::string location,
                std::string baud, std::string actions, std::string cps, std::string minutes,
                std::string upload_mb, std::string download_mb) {
  handle.resize(15, ' ');
  location.resize(20, ' ');
  return ExpectedRow{node, time_on, handle, location, baud, actions, cps, minutes, upload_mb,
                     download_mb};
}

// A new user's handle blinks red.
ExpectedRow new_user(ExpectedRow row) {
  row.handle = "\x1b[0;5;31m" + row.handle;
  return row;
}

// Newest call first. Flags: U D W C R P L $; megabytes from the byte counts
// (2457600 bytes = 2.34375 MB, 87040 = 85 KB, 354816 = 346.5 KB, even 346).
std::vector<ExpectedRow> sample_rows(const std::string& beef_cps) {
  return {
      row("2", "23:48", "Moon Unit", "Lakewood, WA", "33600", ".D..R.L.", "3012", "029", "----",
          "2.75"),
      row("1", "23:05", "Iron Mike", "Local Console", "LOCAL", kU + "...RP..", "1520", "026", "9",
          "----"),
      row("4", "22:38", "dEADbEEF", "Kent, WA", "16800", kU + "D..R...", beef_cps, "048", "2.5",
          "1.25"),
      row("1", "22:15", "Silver Surfer", "Silverdale, WA", " 2400", "..W.RP..", "----", "042",
          "----", "----"),
      new_user(row("3", "22:02", "Newbie Nick", "Gig Harbor, WA", "14400",
          ".D...P." + kNew, "1544", "023", "----", "346K")),
      row("2", "21:50", "Jenny Byte", "University Place, WA", "57600", ".DWCR...", "5376", "041",
          "----", "6.5"),
      row("4", "21:35", "Lord Vader", "Bremerton, WA", "09600", "....R.L.", "----", "006", "----",
          "----"),
      row("1", "21:20", "Dark Star", "Everett, WA", "14400", kU + "D..RP..", "1422", "032", "  1K",
          "1.51"),
      row("3", "21:12", "TheMidnightRamb", "Port Angeles, Washin", " 2400", kU + "...R...", " 228",
          "027", " 85K", "----"),
      row("2", "21:07", "Professor Frink", "Springfield, OR", "28800", ".D..RP..", "3287", "037",
          "----", "2.34"),
  };
}

const ExpectedTotals kSampleToday{"25 ", "23466  ", "14159  ", "17  ", "8   "};

std::string line_of(const std::filesystem::path& log, const std::string& part) {
  std::ifstream in(log, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find(part) != std::string::npos) return line;
  }
  ADD_FAILURE() << part << " not in " << log;
  return "";
}

TEST(SampleBoard, ShowsTheLastTenCallsWithTheirTransferSpeeds) {
  SampleBoard board;
  RunResult result = board.run();
  ASSERT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(read_bytes(board.current / "LAST10CA.ANS"),
            expected_bulletin(sample_rows("1597"), kSampleToday));
}

TEST(SampleBoard, ResumeLinesCarryOverAndANewLineIsCredited) {
  SampleBoard board;
  ASSERT_EQ(board.run().exit_code, 0);
  // Logs are scanned node by node; each scanned log's resume line becomes
  // the last line credited to the oldest row, Professor Frink, whose lines
  // are in node 2's log.
  std::string frink = line_of(board.home / "UDLOG2.TXT", "21:38");
  std::string history = read_bytes(board.home / "last10ca.dat");
  std::string expected_start = "\r\n" + frink + "\r\n" + frink + "\r\n" + frink +
                               "\r\n\r\n\r\n\r\n\r\n\r\n" + kTheDay + "\r\n";
  EXPECT_EQ(history.substr(0, expected_start.size()), expected_start);

  std::ofstream(board.home / "UDLOG4.TXT", std::ios::binary | std::ios::app)
      << "03-14-1996 23:20 DEADBEEF up BEEFMON2.ZIP conf:1 1700 cps\r\n";
  RunResult second = board.run();
  ASSERT_EQ(second.exit_code, 0) << second.output;
  EXPECT_EQ(read_bytes(board.current / "LAST10CA.ANS"),
            expected_bulletin(sample_rows("1700"), kSampleToday));
  EXPECT_EQ(read_bytes(board.home / "last10ca.dat"), history);
}

}  // namespace
