// Loading and saving last10ca.dat in a real home directory.
#include "history/history.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/state.h"
#include "support/temp_dir.h"

namespace {

using last10ca::DailyTotals;
using last10ca::WorkingState;
using testing_support::read_bytes;
using testing_support::TempDir;
using testing_support::write_bytes;

// Lines joined as the file holds them: each ended by CR LF.
std::string file_of(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::vector<std::string> first_lines(std::vector<std::string> lines, std::size_t count) {
  lines.resize(count);
  return lines;
}

// A file written on 05-16-1995 with every line told apart.
// clang-format off
const std::vector<std::string> kFileOf16May = {
    "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9",       // resume lines
    "05-16-1995", " 12 ", "345", "67", " 8 ", " 9 ",            // that day
    "05-15-1995", " 21 ", "1234567", "7654321", " 31 ", " 41 ", // the day before
};
// clang-format on

void expect_totals(const DailyTotals& actual, float calls, const std::string& download_kb,
                   const std::string& upload_kb, float downloads, float uploads) {
  EXPECT_EQ(actual.calls, calls);
  EXPECT_EQ(actual.download_kb, download_kb);
  EXPECT_EQ(actual.upload_kb, upload_kb);
  EXPECT_EQ(actual.downloads, downloads);
  EXPECT_EQ(actual.uploads, uploads);
}

struct HistoryTest : testing::Test {
  TempDir home;
  WorkingState state;

  HistoryTest() { state.home_directory = home.home(); }

  std::filesystem::path file() const { return home / "last10ca.dat"; }
  void write_history(const std::vector<std::string>& lines) { write_bytes(file(), file_of(lines)); }
  void load_on(const std::string& date) {
    state.todays_date = date;
    last10ca::load_history(state);
  }
  // What read_daily_totals leaves for the save.
  void set_todays_totals() { state.todays_totals = DailyTotals{15, "2048", "3", 4, 5}; }
};

TEST_F(HistoryTest, FirstRunTakesDefaultsAndSavesThemAfterTodaysTotals) {
  load_on("05-17-1995");

  EXPECT_EQ(state.yesterdays_date, "01-01-1994");
  expect_totals(state.yesterdays_totals, 0, "0000000", "0000000", 0, 0);
  for (const std::string& line : state.resume_lines) EXPECT_EQ(line, "");
  EXPECT_FALSE(std::filesystem::exists(file())) << "the load never creates the file";

  state.resume_lines[1] = "17";
  state.resume_lines[9] = "3";
  state.resume_lines[0] = "not saved";
  set_todays_totals();
  last10ca::save_history(state);

  EXPECT_EQ(read_bytes(file()),
            "17\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n3\r\n"
            "05-17-1995\r\n 15 \r\n2048\r\n3\r\n 4 \r\n 5 \r\n"
            "01-01-1994\r\n 0 \r\n0000000\r\n0000000\r\n 0 \r\n 0 \r\n");
}

TEST_F(HistoryTest, SecondRunOfTheDayKeepsYesterdayAndRewritesToday) {
  write_history(kFileOf16May);
  load_on("05-16-1995");

  EXPECT_EQ(state.yesterdays_date, "05-15-1995");
  expect_totals(state.yesterdays_totals, 21, "1234567", "7654321", 31, 41);
  for (int node = 1; node <= 9; ++node) {
    EXPECT_EQ(state.resume_lines[node], "r" + std::to_string(node));
  }
  EXPECT_EQ(state.resume_lines[0], "r9");

  set_todays_totals();
  last10ca::save_history(state);

  EXPECT_EQ(read_bytes(file()),
            "r1\r\nr2\r\nr3\r\nr4\r\nr5\r\nr6\r\nr7\r\nr8\r\nr9\r\n"
            "05-16-1995\r\n 15 \r\n2048\r\n3\r\n 4 \r\n 5 \r\n"
            "05-15-1995\r\n 21 \r\n1234567\r\n7654321\r\n 31 \r\n 41 \r\n");
}

struct RolloverCase {
  const char* name;
  const char* today;
};

void PrintTo(const RolloverCase& c, std::ostream* out) {
  *out << c.name;
}

class HistoryRollover : public HistoryTest, public testing::WithParamInterface<RolloverCase> {};

TEST_P(HistoryRollover, TheFilesDayBecomesYesterday) {
  write_history(kFileOf16May);
  load_on(GetParam().today);

  EXPECT_EQ(state.yesterdays_date, "05-16-1995");
  expect_totals(state.yesterdays_totals, 12, "345", "67", 8, 9);
  EXPECT_EQ(state.resume_lines[4], "r4");
  EXPECT_EQ(state.resume_lines[0], "r9");

  set_todays_totals();
  last10ca::save_history(state);

  EXPECT_EQ(read_bytes(file()), "r1\r\nr2\r\nr3\r\nr4\r\nr5\r\nr6\r\nr7\r\nr8\r\nr9\r\n" +
                                    std::string(GetParam().today) +
                                    "\r\n 15 \r\n2048\r\n3\r\n 4 \r\n 5 \r\n"
                                    "05-16-1995\r\n 12 \r\n345\r\n67\r\n 8 \r\n 9 \r\n");
}

INSTANTIATE_TEST_SUITE_P(Days, HistoryRollover,
                         testing::Values(RolloverCase{"next_day", "05-17-1995"},
                                         RolloverCase{"after_a_pause", "05-23-1995"},
                                         RolloverCase{"next_year", "05-16-1996"},
                                         RolloverCase{"clock_set_back", "05-15-1995"}),
                         [](const testing::TestParamInfo<RolloverCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(HistoryTest, YesterdayStaysTheLastDayTheProgramRanThroughAPause) {
  write_history(kFileOf16May);
  load_on("05-20-1995");
  set_todays_totals();
  last10ca::save_history(state);

  WorkingState later;
  later.home_directory = home.home();
  later.todays_date = "05-20-1995";
  last10ca::load_history(later);
  EXPECT_EQ(later.yesterdays_date, "05-16-1995");
  expect_totals(later.yesterdays_totals, 12, "345", "67", 8, 9);
}

TEST_F(HistoryTest, ResumeLinesKeepTheirBlanks) {
  std::vector<std::string> lines = kFileOf16May;
  lines[0] = "  leading";
  lines[1] = "trailing  ";
  lines[2] = " both ";
  lines[3] = "";
  lines[8] = "   ";
  write_history(lines);
  load_on("05-16-1995");

  EXPECT_EQ(state.resume_lines[1], "  leading");
  EXPECT_EQ(state.resume_lines[2], "trailing  ");
  EXPECT_EQ(state.resume_lines[3], " both ");
  EXPECT_EQ(state.resume_lines[4], "");
  EXPECT_EQ(state.resume_lines[9], "   ");
  EXPECT_EQ(state.resume_lines[0], "   ");

  last10ca::save_history(state);
  const std::string saved_resume_lines =
      "  leading\r\ntrailing  \r\n both \r\n\r\nr5\r\nr6\r\nr7\r\nr8\r\n   \r\n05-16-1995\r\n";
  EXPECT_EQ(read_bytes(file()).substr(0, saved_resume_lines.size()), saved_resume_lines);
}

TEST_F(HistoryTest, NumberLinesReadByTheirLeadingNumber) {
  std::vector<std::string> lines = kFileOf16May;
  lines[16] = " 7 ";   // yesterday's calls
  lines[19] = "";      // yesterday's downloads
  lines[20] = "abc";   // yesterday's uploads
  lines[17] = "";      // download KB: an empty text stays empty
  lines[18] = " 12 ";  // upload KB: a text, taken with its blanks
  write_history(lines);
  load_on("05-16-1995");

  expect_totals(state.yesterdays_totals, 7, "", " 12 ", 0, 0);
}

// Today's totals come from the board; on the file's own day its lines 11 to
// 15 are passed over, whatever they hold. On a later day they are numbers.
TEST_F(HistoryTest, SameDayTotalsArePassedOverUnconverted) {
  std::vector<std::string> lines = kFileOf16May;
  lines[10] = " 1e39 ";  // today's calls
  lines[13] = " 1e39 ";  // today's downloads
  write_history(lines);
  load_on("05-16-1995");
  EXPECT_EQ(state.yesterdays_date, "05-15-1995");
  expect_totals(state.yesterdays_totals, 21, "1234567", "7654321", 31, 41);

  try {
    load_on("05-17-1995");
    ADD_FAILURE() << "a day later the line is a number too large";
  } catch (const last10ca::RunError& error) {
    EXPECT_EQ(error.name, last10ca::kOverflow);
  }
}

// A line beyond 32,767 bytes is damage: it is cut, and the lines after it
// stay where they are.
TEST_F(HistoryTest, OverlongResumeLineIsCutAndTheRestLoads) {
  std::vector<std::string> lines = kFileOf16May;
  const std::string kept(32767, 'k');
  lines[1] = kept + std::string(40000, 'x');
  lines[2] = kept;
  write_history(lines);
  load_on("05-16-1995");
  EXPECT_EQ(state.resume_lines[2], kept);
  EXPECT_EQ(state.resume_lines[3], kept);
  EXPECT_EQ(state.resume_lines[4], "r4");
  expect_totals(state.yesterdays_totals, 21, "1234567", "7654321", 31, 41);
}

TEST_F(HistoryTest, FifteenLineFileLoadsOnANewDay) {
  write_history(first_lines(kFileOf16May, 15));
  load_on("05-17-1995");

  EXPECT_EQ(state.yesterdays_date, "05-16-1995");
  expect_totals(state.yesterdays_totals, 12, "345", "67", 8, 9);
}

// A save cut short leaves 15 lines; on its own day the file reads as far as
// it goes and the save makes it whole again.
TEST_F(HistoryTest, FifteenLineFileOnItsOwnDayReadsAsFarAsItGoes) {
  write_history(first_lines(kFileOf16May, 15));
  load_on("05-16-1995");

  EXPECT_EQ(state.yesterdays_date, "");
  expect_totals(state.yesterdays_totals, 0, "", "", 0, 0);
  EXPECT_EQ(state.resume_lines[9], "r9");

  set_todays_totals();
  last10ca::save_history(state);
  EXPECT_EQ(read_bytes(file()),
            "r1\r\nr2\r\nr3\r\nr4\r\nr5\r\nr6\r\nr7\r\nr8\r\nr9\r\n"
            "05-16-1995\r\n 15 \r\n2048\r\n3\r\n 4 \r\n 5 \r\n"
            "\r\n 0 \r\n\r\n\r\n 0 \r\n 0 \r\n");
}

TEST_F(HistoryTest, ShortFilesCountTheirMissingLinesAsEmpty) {
  // Cut inside the resume lines: the rest is empty, and with no stored date
  // the file is taken as one of an earlier day.
  write_history(first_lines(kFileOf16May, 3));
  load_on("05-16-1995");
  EXPECT_EQ(state.resume_lines[3], "r3");
  EXPECT_EQ(state.resume_lines[4], "");
  EXPECT_EQ(state.resume_lines[0], "");
  EXPECT_EQ(state.yesterdays_date, "");
  expect_totals(state.yesterdays_totals, 0, "", "", 0, 0);

  // Cut inside yesterday's block, the last line without its line end.
  write_bytes(file(), file_of(first_lines(kFileOf16May, 17)) + "1234");
  load_on("05-16-1995");
  EXPECT_EQ(state.yesterdays_date, "05-15-1995");
  expect_totals(state.yesterdays_totals, 21, "1234", "", 0, 0);

  write_bytes(file(), "");
  load_on("05-16-1995");
  EXPECT_EQ(state.resume_lines[1], "");
  EXPECT_EQ(state.yesterdays_date, "");
  expect_totals(state.yesterdays_totals, 0, "", "", 0, 0);
}

TEST_F(HistoryTest, LinesAfterTheTwentyFirstAreIgnored) {
  std::vector<std::string> lines = kFileOf16May;
  lines.push_back("extra");
  lines.push_back(" 99 ");
  write_history(lines);
  load_on("05-16-1995");
  expect_totals(state.yesterdays_totals, 21, "1234567", "7654321", 31, 41);
}

#ifndef _WIN32
// The save runs in a child process whose file-size limit stops the write
// part way; the previous file must come through untouched.
TEST_F(HistoryTest, SaveThatFailsPartWayLeavesThePreviousFile) {
  const std::string previous = file_of(kFileOf16May);
  write_bytes(file(), previous);
  state.todays_date = "05-17-1995";
  state.resume_lines[1] = std::string(200, 'x');  // well past the limit below
  set_todays_totals();

  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64, 64};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(10);
    try {
      last10ca::save_history(state);
    } catch (const last10ca::RunError&) {
      _exit(0);
    } catch (...) {
      _exit(11);
    }
    _exit(12);  // the save must not succeed
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no limit, 11: other exception, 12: no failure";

  EXPECT_EQ(read_bytes(file()), previous);
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(home.path)) {
    entries.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(entries, std::vector<std::string>{"last10ca.dat"}) << "no temporary file left";
}
#endif

}  // namespace
