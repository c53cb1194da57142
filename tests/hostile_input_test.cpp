// Hostile input in the board's files, run through the real binary: callers
// who put escape sequences, control bytes and code page 437 bytes into their
// handles and locations, length bytes of 255, random bytes in every file, a
// transfer log line of 10 MB, a history file of random bytes. A run must end
// normally or with one named error, and no escape byte from the files may
// reach the bulletin: every escape byte in it starts one of the program's own
// colour and cursor sequences.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <sys/stat.h>

#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "../fuzz/bulletin_checks.h"
#include "core/error.h"
#include "core/text.h"
#include "support/caller_record.h"
#include "support/expected_bulletin.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

constexpr const char* kOnDecember22 = "faketime '2026-12-22 10:00:00'";

struct Board {
  TempDir home;
  TempDir current;

  RunResult run() const { return run_last10ca(current.str(), home.str().c_str(), kOnDecember22); }
  std::string bulletin() const { return read_bytes(current / "LAST10CA.ANS"); }
  std::string history() const { return read_bytes(home / "last10ca.dat"); }
};

std::string lines(const std::vector<std::string>& texts) {
  std::string text;
  for (const std::string& line : texts) text += line + "\r\n";
  return text;
}

// The checks every bulletin must pass, with the offending bytes shown.
void expect_own_bytes_only(const std::string& bulletin, const std::string& what) {
  const std::size_t foreign = bulletin_checks::foreign_escape(bulletin);
  EXPECT_EQ(foreign, std::string::npos)
      << what << ": " << testing::PrintToString(bulletin.substr(foreign, 30));
  const std::size_t stray = bulletin_checks::stray_control_byte(bulletin);
  EXPECT_EQ(stray, std::string::npos)
      << what << ": "
      << testing::PrintToString(bulletin.substr(stray == std::string::npos ? 0 : stray, 30));
  EXPECT_EQ(bulletin_checks::line_count(bulletin), bulletin_checks::kLines) << what;
}

bool is_named_error(const std::string& output) {
  for (const char* name :
       {"File not found", "Path not found", "Path/File access error", "Input past end of file",
        "Disk full", "Overflow", "Illegal function call", "Out of memory"}) {
    if (output.rfind(std::string("last10ca: ") + name + ": ", 0) == 0) {
      return output.find('\n') == output.size() - 1;
    }
  }
  return false;
}

// --- callers' texts -------------------------------------------------------------

TEST(HostileCallerTexts, ControlBytesBecomeBlanksAndCodePage437BytesStay) {
  Board board;
  CallerFields screen_clearer;  // claims 255 bytes; 13 bytes of text, then zeros
  screen_clearer.handle = "\x1b[2J\x1b[5mEVIL\a";
  screen_clearer.handle_length = 255;
  screen_clearer.location = std::string("\x8e\x99\x9a Z\x81rich\x1b]0;x\x9b", 16);
  screen_clearer.location_length = 255;
  screen_clearer.time_on = "\x1b[0m1";
  screen_clearer.line_speed = "\x1b[6n\r";
  CallerFields long_texts;  // 255 claimed, the fields full of box characters
  long_texts.handle = std::string(30, '\xcd');
  long_texts.handle_length = 255;
  long_texts.location = std::string(39, '\xba');
  long_texts.location_length = 255;
  CallerFields new_user;  // a new user's colour prefix stays the only one
  new_user.handle = "\x1b[31mRED\x1b[0m";
  new_user.new_user = 0;
  new_user.uploaded = 1;
  new_user.location = "\t\x7f\x1b";
  write_caller_log(
      board.home / "LASTCALL.DAT",
      {caller_record(screen_clearer), caller_record(long_texts), caller_record(new_user)});

  RunResult result = board.run();
  ASSERT_EQ(result.exit_code, 0) << result.output;
  std::vector<ExpectedRow> rows = placeholder_rows(7);
  ExpectedRow third;
  third.node = "1";
  third.time_on = "10:00";
  third.handle = "\x1b[0;5;31m [31mRED [0m   ";
  third.location = "                    ";
  third.actions = "\x1b[0;5;31mU\x1b[0;0;33m......\x1b[0;31m$";
  third.minutes = "045";
  rows.push_back(third);
  ExpectedRow second = third;
  second.handle = std::string(15, '\xcd');
  second.location = std::string(20, '\xba');
  second.actions = "........";
  rows.push_back(second);
  ExpectedRow first = second;
  first.handle = " [2J [5mEVIL   ";
  first.location = std::string("\x8e\x99\x9a Z\x81rich ]0;x\x9b    ", 20);
  first.time_on = " [0m1";
  first.baud = " [6n ";
  first.minutes = "645";  // off hour 10, on hour " [" (0), minutes 45 - "m1" (0)
  rows.push_back(first);
  const std::string bulletin = board.bulletin();
  EXPECT_EQ(bulletin, expected_bulletin(rows));
  expect_own_bytes_only(bulletin, "caller texts");
}

// --- the history file -------------------------------------------------------------

TEST(HostileHistoryFile, ItsTextsReachTheBulletinWithoutControlBytes) {
  Board board;
  // A day before the run's: lines 11 to 15 become yesterday's totals. The
  // downloads line holds a value far below the single range, which is 0.
  write_bytes(board.home / "last10ca.dat", lines({"",          "",
                                                  "",          "",
                                                  "",          "",
                                                  "",          "",
                                                  "",          "12-21-2026",
                                                  " 7 ",       "\x1b[2J12\a",
                                                  "\x1b[?25l", "0." + std::string(400, '0') + "1",
                                                  " 2 ",       "12-20-2026",
                                                  " 1 ",       "1",
                                                  "1",         " 1 ",
                                                  " 1 "}));
  RunResult result = board.run();
  ASSERT_EQ(result.exit_code, 0) << result.output;
  const std::string bulletin = board.bulletin();
  EXPECT_EQ(bulletin, expected_bulletin(placeholder_rows(), kFirstRunToday,
                                        {"7  ", " [2J12 ", " [?25l ", "0   ", "2   "}));
  expect_own_bytes_only(bulletin, "history texts");
  EXPECT_EQ(board.history(),
            lines({"",    "",           "",           "",        "",       "",    "",
                   "",    "",           "12-22-2026", " 0 ",     "0",      "0",   " 0 ",
                   " 0 ", "12-21-2026", " 7 ",        " [2J12 ", " [?25l", " 0 ", " 2 "}));
}

// A history file line holds any number text. Beyond the double range a
// tiny value is 0 and a huge one "Overflow", however the text writes it.
TEST(HostileHistoryFile, NumberLinesFarOutsideTheSingleRange) {
  const std::string zeros(400, '0');
  const std::vector<std::string> tiny_texts = {"0." + zeros + "1", "0." + zeros + "1e+5", "1e-400",
                                               "-0." + zeros + "7"};
  for (const std::string& tiny : tiny_texts) {
    EXPECT_EQ(last10ca::number_value(tiny), 0) << tiny;
  }
  const std::vector<std::string> huge_texts = {"1" + zeros, "1" + zeros + "e-10", "1e400", "-1e39"};
  for (const std::string& huge : huge_texts) {
    try {
      last10ca::number_value(huge);
      ADD_FAILURE() << huge << " gave no error";
    } catch (const last10ca::RunError& error) {
      EXPECT_EQ(error.name, last10ca::kOverflow) << huge;
    }
  }
}

// Bytes of every kind, control bytes, line ends and escapes among them.
std::string random_bytes(std::mt19937& random, std::size_t most) {
  std::uniform_int_distribution<std::size_t> length(0, most);
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string bytes(length(random), '\0');
  for (char& c : bytes) {
    const int k = kind(random);
    c = k == 0 ? '\x1b' : k == 1 ? '\n' : k == 2 ? '\r' : static_cast<char>(byte(random));
  }
  return bytes;
}

TEST(HostileHistoryFile, OfRandomBytesEndsNormallyAndIsWrittenWhole) {
  int tried = 0;
  for (unsigned seed = 1; seed <= 20; ++seed, ++tried) {
    std::mt19937 random(seed);
    Board board;
    ASSERT_EQ(make_sample_board(board.home.str()), 0);
    write_bytes(board.home / "last10ca.dat", random_bytes(random, 2000));
    RunResult result = board.run();
    ASSERT_EQ(result.exit_code, 0) << "seed " << seed << ": " << result.output;
    expect_own_bytes_only(board.bulletin(), "seed " + std::to_string(seed));
    const std::string history = board.history();
    EXPECT_EQ(std::count(history.begin(), history.end(), '\n'), 21) << "seed " << seed;
    EXPECT_EQ(board.run().exit_code, 0) << "seed " << seed;
  }
  std::cout << "history files of random bytes: " << tried << " tried\n";
}

// --- random bytes everywhere --------------------------------------------------------

TEST(HostileFiles, RandomBytesInEveryFileEndNormallyOrWithANamedError) {
  int tried = 0;
  int normal = 0;
  for (unsigned seed = 1; seed <= 40; ++seed, ++tried) {
    std::mt19937 random(seed);
    Board board;
    write_bytes(board.home / "LASTCALL.DAT", random_bytes(random, 3000));
    write_bytes(board.home / "BBS.DAT", random_bytes(random, 64));
    write_bytes(board.home / "last10ca.dat", random_bytes(random, 1500));
    for (int node = 0; node <= 9; ++node) {
      if (random() % 2) {
        write_bytes(board.home / ("UDLOG" + std::to_string(node) + ".TXT"),
                    random_bytes(random, 3000));
      }
    }
    const std::string previous = "the previous bulletin\r\n";
    write_bytes(board.current / "LAST10CA.ANS", previous);
    const std::string previous_history = board.history();

    const RunResult result = board.run();
    const std::string what = "seed " + std::to_string(seed);
    if (result.exit_code == 0) {
      ++normal;
      EXPECT_EQ(result.output, "") << what;
      expect_own_bytes_only(board.bulletin(), what);
      const std::string history = board.history();
      EXPECT_EQ(std::count(history.begin(), history.end(), '\n'), 21) << what;
      const RunResult again = board.run();
      EXPECT_EQ(again.exit_code, 0) << what << ": " << again.output;
      expect_own_bytes_only(board.bulletin(), what + ", second run");
    } else {
      EXPECT_EQ(result.exit_code, 1) << what;
      EXPECT_TRUE(is_named_error(result.output)) << what << ": " << result.output;
      EXPECT_EQ(board.bulletin(), previous) << what;
      EXPECT_EQ(board.history(), previous_history) << what;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(board.current.path), fs::directory_iterator()),
              1)
        << what;
  }
  std::cout << "boards of random bytes: " << tried << " tried, " << normal << " ended normally, "
            << tried - normal << " with a named error\n";
}

// --- what is no file ------------------------------------------------------------

// A FIFO would hold the run until some program wrote to it, a device never
// ends: both are refused with the error of a file that cannot be used.
TEST(HostileFiles, FifoOrDeviceInPlaceOfAFileIsRefusedNotWaitedFor) {
  struct Case {
    const char* name;
    bool in_home;
    bool device;
  };
  const Case cases[] = {
      {"LASTCALL.DAT", true, false}, {"BBS.DAT", true, false},   {"last10ca.dat", true, false},
      {"UDLOG3.TXT", true, false},   {"UDLOG4.TXT", true, true}, {"PCEPATH.BAT", false, false},
  };
  for (const Case& c : cases) {
    Board board;
    const fs::path file = (c.in_home ? board.home : board.current) / c.name;
    if (c.device) {
      fs::create_symlink("/dev/zero", file);
    } else {
      ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
    }
    write_bytes(board.current / "LAST10CA.ANS", "previous");
    RunResult result = run_last10ca(board.current.str(), board.home.str().c_str(),
                                    std::string("timeout 20 ") + kOnDecember22);
    std::string home = board.home.str();
    for (char& ch : home) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
    const std::string subject = c.in_home ? home + "\\" + c.name : c.name;
    EXPECT_EQ(result.exit_code, 1) << c.name;
    // The scratch file's name is the program's own: what stands there is said.
    const std::string cause = c.in_home ? "" : " (not a file)";
    EXPECT_EQ(result.output, "last10ca: Path/File access error: " + subject + cause + "\n")
        << c.name;
    EXPECT_EQ(board.bulletin(), "previous") << c.name;
  }
}

// --- a transfer log line of 10 MB ---------------------------------------------------

// A line is its first 32,767 bytes: the figure of the cut line is the last
// four of its x, and the history file holds the cut line.
TEST(HostileTransferLog, LineOfTenMegabytesIsCutCreditedAndResumedFrom) {
  Board board;
  CallerFields uploader;
  uploader.handle = "CALLER 1";
  uploader.uploaded = 1;
  write_caller_log(board.home / "LASTCALL.DAT", {caller_record(uploader)});
  const std::string huge = "12-22-2026 10:30 caller 1 up BIG.ZIP conf:0 " +
                           std::string(10 * 1024 * 1024, 'x') + "1234 cps";
  const std::string cut = huge.substr(0, 32767);
  write_bytes(board.home / "UDLOG1.TXT",
              "12-22-2026 10:05 caller 1 up A.ZIP conf:0 99 cps\r\n" + huge + "\r\n");
  // No line end at all, no " up " or " down ": passed over.
  write_bytes(board.home / "UDLOG2.TXT", std::string(10 * 1024 * 1024, 'y'));

  RunResult first = board.run();
  ASSERT_EQ(first.exit_code, 0) << first.output;
  ExpectedRow row;
  row.node = "1";
  row.time_on = "10:00";
  row.handle = "CALLER 1       ";
  row.location = "BERLIN              ";
  row.actions = "\x1b[0;5;31mU\x1b[0;0;33m.......";
  row.cps = "xxxx";
  row.minutes = "045";
  std::vector<ExpectedRow> rows = placeholder_rows(9);
  rows.push_back(row);
  EXPECT_EQ(board.bulletin(), expected_bulletin(rows));
  // The line is slot 1's last credit, so it is the resume line of nodes 1
  // and 2.
  EXPECT_EQ(board.history().substr(0, 2 * (cut.size() + 2)), lines({cut, cut}));

  // The resume line is the log's last line: the log is credited again from
  // its first line. With one more line appended it is found in the middle.
  RunResult second = board.run();
  ASSERT_EQ(second.exit_code, 0) << second.output;
  EXPECT_EQ(board.bulletin(), expected_bulletin(rows));
  write_bytes(board.home / "UDLOG1.TXT",
              "12-22-2026 10:05 caller 1 up A.ZIP conf:0 99 cps\r\n" + huge + "\r\n" +
                  "12-22-2026 09:00 caller 1 up EARLY.ZIP conf:0 1 cps\r\n");
  RunResult third = board.run();
  ASSERT_EQ(third.exit_code, 0) << third.output;
  EXPECT_EQ(board.bulletin(), expected_bulletin(rows));
}

}  // namespace

#endif  // _WIN32
