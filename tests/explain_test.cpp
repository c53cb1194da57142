// `last10ca --explain` on the real binary: on every board it leaves both
// directories exactly as they were, ends as a normal run of the same board
// ends, and its report holds the credited line of every credited row and the
// reason of every row without a credit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "support/caller_record.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"
#ifndef _WIN32
#include "support/run_limited.h"
#endif

namespace {

using namespace testing_support;

#ifdef _WIN32
constexpr const char* kOnTheDay = "";
constexpr const char* kOnDecember22 = "";
#else
constexpr const char* kOnTheDay = "faketime '1996-03-14 23:59:00'";
constexpr const char* kOnDecember22 = "faketime '2026-12-22 10:00:00'";
#endif

// A file as a run could change it: its bytes and its times of last change
// (of the content and, on POSIX, of the inode).
struct FileState {
  std::string bytes;
  fs::file_time_type written;
  long long changed_seconds = 0;
  long long changed_nanoseconds = 0;
  bool operator==(const FileState&) const = default;
};

std::map<std::string, FileState> snapshot(const fs::path& directory) {
  std::map<std::string, FileState> files;
  for (const auto& entry : fs::directory_iterator(directory)) {
    FileState state{entry.is_regular_file() ? read_bytes(entry.path()) : "",
                    fs::last_write_time(entry.path())};
#ifndef _WIN32
    struct stat info {};
    if (lstat(entry.path().c_str(), &info) == 0) {
      state.changed_seconds = info.st_ctim.tv_sec;
      state.changed_nanoseconds = info.st_ctim.tv_nsec;
    }
#endif
    files[entry.path().filename().string()] = state;
  }
  return files;
}

struct Board {
  TempDir home;
  TempDir current;
  std::string pcexpress = home.str();

  RunResult run(const std::string& prefix, const std::vector<std::string>& arguments = {}) const {
    return run_last10ca(current.str(), pcexpress.c_str(), prefix, arguments);
  }

  // The explaining run, checked to change nothing, and then a normal run of
  // the same board, which must end the same way.
  RunResult explain_then_run(const std::string& prefix) const {
    const auto home_before = snapshot(home.path);
    const auto current_before = snapshot(current.path);
    RunResult explained = run(prefix, {"--explain"});
    EXPECT_EQ(snapshot(home.path), home_before) << explained.output;
    EXPECT_EQ(snapshot(current.path), current_before) << explained.output;
    const RunResult normal = run(prefix);
    EXPECT_EQ(explained.exit_code, normal.exit_code) << explained.output << normal.output;
    return explained;
  }
};

// The number (from 1) of the first line of a log that holds `part`.
long line_number_of(const fs::path& log, const std::string& part) {
  std::ifstream in(log, std::ios::binary);
  std::string line;
  for (long number = 1; std::getline(in, line); ++number) {
    if (line.find(part) != std::string::npos) return number;
  }
  ADD_FAILURE() << part << " not in " << log;
  return 0;
}

std::string whole_line(const fs::path& log, long number) {
  std::ifstream in(log, std::ios::binary);
  std::string line;
  for (long at = 1; at <= number && std::getline(in, line); ++at) {
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// The report's lines about one row, from its "row N" line to the next row.
std::string row_report(const std::string& report, int row) {
  const std::string start = "  row " + std::to_string(row) + " (";
  const std::size_t from = report.find(start);
  if (from == std::string::npos) return "";
  const std::size_t to = report.find("  row ", from + start.size());
  const std::size_t end = to == std::string::npos ? report.find("\nTotals", from) : to;
  return report.substr(from, end - from);
}

void expect_credited(const Board& board, const std::string& report, int row, int node,
                     const std::string& part, const std::string& cps) {
  const fs::path log = board.home / ("UDLOG" + std::to_string(node) + ".TXT");
  const long number = line_number_of(log, part);
  const std::string text = row_report(report, row);
  EXPECT_NE(text.find("credited: UDLOG" + std::to_string(node) + ".TXT line " +
                      std::to_string(number) + ", cps \"" + cps + "\""),
            std::string::npos)
      << "row " << row << ":\n"
      << text;
  EXPECT_NE(text.find("\"" + whole_line(log, number) + "\""), std::string::npos) << text;
}

void expect_reason(const std::string& report, int row, const std::string& reason) {
  const std::string text = row_report(report, row);
  EXPECT_NE(text.find("no credit: " + reason), std::string::npos) << "row " << row << ":\n" << text;
}

TEST(Explain, SampleBoardShowsEachRowsCreditedLineOrWhyItHasNone) {
  Board board;
  ASSERT_EQ(make_sample_board(board.home.str()), 0);
  const RunResult result = board.explain_then_run(kOnTheDay);
  ASSERT_EQ(result.exit_code, 0) << result.output;
  const std::string& report = result.output;
  // Newest call first, as the bulletin lists them.
  expect_credited(board, report, 1, 2, "23:59 Moon Unit down", "3012");
  expect_credited(board, report, 2, 1, "23:12 IRON MIKE up", "1520");
  expect_credited(board, report, 3, 4, "23:14 deadbeef up BEEFMON", "1597");
  expect_reason(report, 4, "no U or D mark");
  expect_credited(board, report, 5, 3, "22:14 Newbie Nick down", "1544");
  expect_credited(board, report, 6, 2, "22:24 jenny byte down", "5376");
  expect_reason(report, 7, "no U or D mark");
  expect_credited(board, report, 8, 1, "21:47 dark star up", "1422");
  expect_credited(board, report, 9, 3, "21:31 THEMIDNIGHTRAMBLER up", " 228");
  expect_credited(board, report, 10, 2, "21:38 professor frink down", "3287");
  // The bulletin and history file it computed are those the run then wrote.
  EXPECT_NE(
      report.find("LAST10CA.ANS in the current directory: " +
                  std::to_string(read_bytes(board.current / "LAST10CA.ANS").size()) + " bytes"),
      std::string::npos);
  EXPECT_NE(report.find("last10ca.dat\": " +
                        std::to_string(read_bytes(board.home / "last10ca.dat").size()) + " bytes"),
            std::string::npos);
  EXPECT_NE(report.find("PCEPATH.BAT was skipped"), std::string::npos);
  EXPECT_NE(report.find("    from BBS.DAT offsets 17 to 34"), std::string::npos);
  EXPECT_NE(report.find("UDLOG0.TXT\": missing, skipped"), std::string::npos);
  EXPECT_NE(report.find("missing: a first run"), std::string::npos);
  // A report for people: no escape sequence, though a new user's handle
  // carries one on the bulletin.
  EXPECT_EQ(report.find('\x1b'), std::string::npos);
}

CallerFields caller(const std::string& handle, const std::string& on, const std::string& off,
                    bool uploaded, bool downloaded) {
  CallerFields fields;
  fields.handle = handle;
  fields.time_on = on;
  fields.time_off = off;
  fields.uploaded = uploaded ? 1 : 0;
  fields.downloaded = downloaded ? 1 : 0;
  return fields;
}

// Five calls and each reason why a row gets no credit, beside one credit.
// Node 2's log and BBS.DAT are missing; the history file's resume lines for
// nodes 1 and 3 stand at their logs' second lines.
struct ReasonsBoard : Board {
  ReasonsBoard() {
    write_caller_log(home / "LASTCALL.DAT",
                     {caller_record(caller("Late Larry", "10:00", "10:30", true, false)),
                      caller_record(caller("Caps Carl", "11:00", "11:30", true, false)),
                      caller_record(caller("Nobody Logged", "12:00", "12:30", false, true)),
                      caller_record(caller("Good Gail", "13:00", "13:30", false, true)),
                      caller_record(caller("J\x81rgen", "14:00", "14:30", false, true))});
    write_bytes(home / "UDLOG1.TXT",
                "12-22-2026 13:05 good gail down OLD.ZIP conf:0 999 cps\r\n"
                "12-22-2026 10:31 late larry up LATE.ZIP conf:0 1800 cps\r\n"
                "12-22-2026 11:10 CAPS CARL UP BIG.ZIP conf:0 2100 cps\r\n"
                "12-22-2026 13:10 Good Gail down NEW.ZIP conf:1 2400 cps\r\n");
    // Node 3's resume line is its second line: the first names J\x81rgen.
    write_bytes(home / "UDLOG3.TXT",
                "12-22-2026 14:05 j\x81rgen down X.ZIP conf:0 1 cps\r\n"
                "12-22-2026 14:10 someone down Y.ZIP conf:0 1 cps\r\n"
                "12-22-2026 14:15 someone down Z.ZIP conf:0 1 cps\r\n");
    std::string history;
    const std::vector<std::string> lines = {
        "12-22-2026 10:31 late larry up LATE.ZIP conf:0 1800 cps",
        "",
        "12-22-2026 14:10 someone down Y.ZIP conf:0 1 cps",
        "",
        "",
        "",
        "",
        "",
        "",
        "12-21-2026",
        " 3 ",
        "10",
        "20",
        " 1 ",
        " 1 ",
        "12-20-2026",
        " 2 ",
        "5",
        "6",
        " 0 ",
        " 0 "};
    for (const std::string& line : lines) history += line + "\r\n";
    write_bytes(home / "last10ca.dat", history);
  }
};

TEST(Explain, RowsWithoutCreditSayWhyAndMissingFilesStayMissing) {
  ReasonsBoard board;
  const RunResult result = board.explain_then_run(kOnDecember22);
  ASSERT_EQ(result.exit_code, 0) << result.output;
  const std::string& report = result.output;
  expect_credited(board, report, 7, 1, "13:10 Good Gail", "2400");
  expect_reason(report, 8, "no line of any log names \"NOBODY LOGGED\"");
  expect_reason(report, 9, "1 line names \"CAPS CARL\" within the call,");
  for (const char* part :
       {"but with no \" up \" (the row is marked U); the last:", "    UDLOG1.TXT line 3:"}) {
    EXPECT_NE(row_report(report, 9).find(part), std::string::npos) << row_report(report, 9);
  }
  // One minute past the call: outside it, and the nearest.
  expect_reason(report, 10, "1 line names \"LATE LARRY\", none within the call");
  EXPECT_NE(row_report(report, 10).find("nearest: UDLOG1.TXT line 2, 1 minute after the call"),
            std::string::npos)
      << row_report(report, 10);
  expect_reason(report, 6, "no line of any log names \"J<81>RGEN\"");
  for (const char* part :
       {"(1 line names it before a resume line", "(the handle has bytes above 127"}) {
    EXPECT_NE(row_report(report, 6).find(part), std::string::npos) << row_report(report, 6);
  }
  for (int row = 1; row <= 5; ++row) {
    EXPECT_NE(row_report(report, row).find("placeholder row"), std::string::npos) << row;
  }
  EXPECT_NE(report.find("UDLOG2.TXT\": missing, skipped"), std::string::npos);
  EXPECT_NE(report.find("BBS.DAT\": missing: a run creates it empty"), std::string::npos);
  // (Each line apart: the console's line end is CR LF on Windows.)
  EXPECT_NE(report.find("today: 0 calls, DL KB \"0\", UL KB \"0\", 0 downloads, 0 uploads"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("    from BBS.DAT, missing: all zero"), std::string::npos) << report;
  EXPECT_NE(report.find("resume line found at line 2: lines 2 on are credited"), std::string::npos);
#ifndef _WIN32
  EXPECT_NE(report.find("rolls the day over"), std::string::npos);
  EXPECT_NE(report.find("yesterday: 3 calls, DL KB \"10\", UL KB \"20\""), std::string::npos);
#endif
  // The normal run after it has created the missing BBS.DAT.
  EXPECT_TRUE(fs::exists(board.home / "BBS.DAT"));
}

// Each reason says what to check or do: a node without a log, a credited
// line without "conf:" or with a figure longer than the column, a line that
// stands before its log's resume line, and a caller log with bytes past its
// last whole record.
TEST(Explain, ReasonsSayWhatToCheckOrDo) {
  Board board;
  CallerFields node_four = caller("Node Four", "10:00", "10:30", false, true);
  node_four.node = 4;
  CallerFields early_ed = caller("Early Ed", "13:00", "13:30", false, true);
  early_ed.node = 3;
  write_caller_log(
      board.home / "LASTCALL.DAT",
      {caller_record(node_four), caller_record(caller("Plain Pat", "11:00", "11:30", true, false)),
       caller_record(caller("Fast Fred", "12:00", "12:30", true, false)), caller_record(early_ed),
       caller_record(caller("Blank Bob", "14:00", "14:30", true, false)),
       caller_record(caller("Wide Wendy", "15:00", "15:30", true, false))});
  write_bytes(board.home / "UDLOG1.TXT",
              "12-22-2026 11:10 plain pat up P.ZIP 2100 cps\r\n"
              "12-22-2026 12:10 fast fred up F.ZIP conf:0 11800 cps\r\n"
              // A blank after the figure pushes its first digit out; blanks
              // before it leave it whole.
              "12-22-2026 14:10 blank bob up B.ZIP conf:0 1800  cps\r\n"
              "12-22-2026 15:10 wide wendy up W.ZIP conf:0   900 cps\r\n");
  write_bytes(board.home / "UDLOG3.TXT",
              "12-22-2026 13:05 early ed down E.ZIP conf:0 5 cps\r\n"
              "12-22-2026 13:06 someone down Y.ZIP conf:0 1 cps\r\n"
              "12-22-2026 13:07 someone down Z.ZIP conf:0 1 cps\r\n");
  std::string history = "\r\n\r\n12-22-2026 13:06 someone down Y.ZIP conf:0 1 cps\r\n";
  for (int line = 4; line <= 21; ++line) history += line == 10 ? "12-22-2026\r\n" : " 0 \r\n";
  write_bytes(board.home / "last10ca.dat", history);

  RunResult result = board.explain_then_run(kOnDecember22);
  ASSERT_EQ(result.exit_code, 0) << result.output;
  const std::string& report = result.output;
  // Slots 1 to 4 are rows 10 to 7.
  EXPECT_NE(row_report(report, 10).find("(node 4 has no log: UDLOG4.TXT is missing)"),
            std::string::npos)
      << row_report(report, 10);
  EXPECT_NE(row_report(report, 9).find("(the line has no \"conf:\", which the figure follows"),
            std::string::npos)
      << row_report(report, 9);
  EXPECT_NE(row_report(report, 8).find("(the figure \"11800\" is cut to its last four characters)"),
            std::string::npos)
      << row_report(report, 8);
  for (const char* part : {"where no line is credited; the first: UDLOG3.TXT line 1)",
                           "to credit UDLOG3.TXT from its first line again, empty line 3 of "
                           "last10ca.dat"}) {
    EXPECT_NE(row_report(report, 7).find(part), std::string::npos) << row_report(report, 7);
  }
  // Slots 5 and 6 are rows 6 and 5.
  EXPECT_NE(row_report(report, 6).find("(the figure \"1800 \" is cut to its last four characters)"),
            std::string::npos)
      << row_report(report, 6);
  EXPECT_EQ(row_report(report, 5).find("is cut"), std::string::npos) << row_report(report, 5);
  EXPECT_NE(row_report(report, 5).find("cps \" 900\""), std::string::npos) << row_report(report, 5);
  EXPECT_EQ(report.find("past the last whole record"), std::string::npos) << report;

  // Fifty bytes after the records: the window is read out of step.
  std::ofstream(board.home / "LASTCALL.DAT", std::ios::binary | std::ios::app)
      << std::string(50, 'x');
  result = board.explain_then_run(kOnDecember22);
  EXPECT_NE(result.output.find("  50 bytes past the last whole record of 124: the rows are read "
                               "out of step"),
            std::string::npos)
      << result.output;
}

// Joe's call on node 1, from 10:00 to 10:30, with an upload: one record.
std::string joe_record() {
  return record_bytes(caller_record(caller("Joe", "10:00", "10:30", true, false)));
}

// The explaining run writes nothing and reads each file as the run reads
// it: the scratch file is never made (so the sysop's own file of that name
// stays), a missing host file is not created, a caller log is counted in
// whole records, a byte 26 ends pcexpress's value, and a last line that
// ends in a CR without a LF keeps that CR as the run keeps it (the figure
// then ends a byte later: 1800 and a blank give "800 ").
TEST(Explain, ReadsTheBoardAsARunReadsItAndWritesNothing) {
  const std::string joe_line = "12-22-2026 10:05 joe up X.ZIP conf:1 1800 cps";
  struct Case {
    const char* what;
    void (*prepare)(Board&, const std::string& joe_line);
    const char* reported;  // a part of the report
    const char* shown;     // a part of the bulletin that the run then writes
  };
  const Case cases[] = {
      {"the sysop's own PCEPATH.BAT",
       [](Board& board, const std::string& line) {
         write_bytes(board.current / "PCEPATH.BAT", "@echo the sysop's own\r\n");
         write_bytes(board.home / "LASTCALL.DAT", joe_record());
         write_bytes(board.home / "UDLOG1.TXT", line + "\r\n");
       },
       "credited: UDLOG1.TXT line 1, cps \"1800\"", "1800"},
      {"no LASTCALL.DAT and no BBS.DAT", [](Board&, const std::string&) {},
       "(slot 1): placeholder row", "ZoPpA"},
      {"a caller log of one record and a byte",
       [](Board& board, const std::string& line) {
         write_bytes(board.home / "LASTCALL.DAT", joe_record() + "x");
         write_bytes(board.home / "UDLOG1.TXT", line + "\r\n");
       },
       "(slot 2): placeholder row", "1800"},
      {"a byte 26 in pcexpress",
       [](Board& board, const std::string& line) {
         board.pcexpress = board.home.str() + "\x1a" + "/no/such/board";
         write_bytes(board.home / "LASTCALL.DAT", joe_record());
         write_bytes(board.home / "UDLOG1.TXT", line + "\r\n");
       },
       "credited: UDLOG1.TXT line 1, cps \"1800\"", "1800"},
      {"a last line ending in a CR without a LF",
       [](Board& board, const std::string& line) {
         write_bytes(board.home / "LASTCALL.DAT", joe_record());
         write_bytes(board.home / "UDLOG1.TXT", line + "\r");
       },
       "credited: UDLOG1.TXT line 1, cps \"800 \"", "800 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    c.prepare(board, joe_line);
    const RunResult result = board.explain_then_run(kOnDecember22);
    ASSERT_EQ(result.exit_code, 0) << result.output;
    EXPECT_NE(result.output.find(c.reported), std::string::npos) << result.output;
    EXPECT_NE(read_bytes(board.current / "LAST10CA.ANS").find(c.shown), std::string::npos);
  }
}

#ifndef _WIN32
// The report names the history file's lines as the load reads them: on the
// file's own day yesterday's date is line 16 and its totals lines 17 to 21;
// on a later day the stored day's totals, lines 11 to 15, become yesterday's.
TEST(Explain, HistoryFileLinesAreTheOnesTheLoadReads) {
  struct Case {
    const char* stored_date;
    std::vector<const char*> told;
  };
  const Case cases[] = {
      {"12-22-2026",
       {"stored date (line 10): \"12-22-2026\"",
        "same day: no roll-over; yesterday's date is line 16, its totals lines 17 to 21",
        "from last10ca.dat lines 17 to 21 (same day)", "yesterday: 2 calls"}},
      {"12-21-2026",
       {"the file's totals of \"12-21-2026\" (lines 11 to 15) become yesterday's",
        "from last10ca.dat lines 11 to 15, the totals of \"12-21-2026\" (rolled over)",
        "yesterday: 3 calls"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored_date);
    Board board;
    std::string history;
    for (int node = 1; node <= 9; ++node) history += "\r\n";
    history += std::string(c.stored_date) + "\r\n 3 \r\n10\r\n20\r\n 1 \r\n 1 \r\n";
    history += "12-20-2026\r\n 2 \r\n5\r\n6\r\n 0 \r\n 0 \r\n";
    write_bytes(board.home / "last10ca.dat", history);
    const RunResult result = board.explain_then_run(kOnDecember22);
    ASSERT_EQ(result.exit_code, 0) << result.output;
    for (const char* part : c.told) {
      EXPECT_NE(result.output.find(part), std::string::npos) << part << "\n" << result.output;
    }
  }
}
#endif

// A call from 23:50 to 00:20 and its download at 00:05: the time rule
// leaves out a transfer after midnight of a call that passed midnight, and
// the report says so, instead of counting 00:05 as a time before 23:50.
TEST(Explain, LineAfterMidnightWithinTheCallIsToldAsSuch) {
  Board board;
  write_caller_log(board.home / "LASTCALL.DAT",
                   {caller_record(caller("Night Owl", "23:50", "00:20", false, true))});
  write_bytes(board.home / "UDLOG1.TXT",
              "12-22-2026 00:05 night owl down X.ZIP conf:0 1800 cps\r\n"
              "12-22-2026 01:00 night owl down Y.ZIP conf:0 1900 cps\r\n");
  const RunResult result = board.explain_then_run(kOnDecember22);
  ASSERT_EQ(result.exit_code, 0) << result.output;
  const std::string row = row_report(result.output, 10);  // slot 1, the only call
  EXPECT_NE(row.find("no credit: 2 lines name \"NIGHT OWL\", none within the call"),
            std::string::npos)
      << row;
  EXPECT_NE(row.find("nearest: UDLOG1.TXT line 1, 15 minutes into the call, after midnight: "
                     "a call that passed midnight is credited only up to midnight"),
            std::string::npos)
      << row;
  EXPECT_EQ(row.find("before the call"), std::string::npos) << row;
}

// The last line of a report's output, the error line of a failing run.
std::string last_line(const std::string& output) {
  std::string text = output;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const std::size_t start = text.rfind('\n');
  return start == std::string::npos ? text : text.substr(start + 1);
}

#ifndef _WIN32
// The explaining run as an unprivileged user, checked to change nothing,
// then a normal run as that user, which must end the same way.
RunResult explain_then_run_unprivileged(const Board& board) {
  const auto home_before = snapshot(board.home.path);
  const auto current_before = snapshot(board.current.path);
  Limits explain;
  explain.unprivileged = true;
  explain.arguments = {"--explain"};
  const RunResult explained = run_limited(board.current.str(), board.home.str(), explain);
  EXPECT_EQ(snapshot(board.home.path), home_before) << explained.output;
  EXPECT_EQ(snapshot(board.current.path), current_before) << explained.output;
  Limits normal;
  normal.unprivileged = true;
  const RunResult ran = run_limited(board.current.str(), board.home.str(), normal);
  EXPECT_EQ(explained.exit_code, ran.exit_code);
  EXPECT_EQ(last_line(explained.output), last_line(ran.output)) << explained.output;
  return explained;
}
#endif

// An unset variable, one that names no directory (where a run fails
// creating the missing caller log), and a directory in the caller log's
// place.
TEST(Explain, BoardWithoutADirectoryFailsAsARunFailsAndLeavesNoScratchFile) {
  TempDir current;
  const std::string no_directory = current.str() + "/no/such/board";
  // A directory where the caller log should be, which a run cannot read.
  TempDir board;
  fs::create_directory(board / "LASTCALL.DAT");
  const std::string directory_as_log = board.str();
  // The first missing directory, with the one on disk that lacks it (as the
  // host spells it: Windows is given the upper-cased name as it is).
#ifdef _WIN32
  const std::string no_directory_cause = ")";
#else
  const std::string no_directory_cause = "(no directory NO in " + current.str() + ")";
#endif
  const struct {
    const char* home;
    const char* told;   // the last the report tells before the error line
    const char* error;  // the error line's start, as a run's
    const char* cause;  // how the error line ends
  } cases[] = {{nullptr, "pcexpress: not set", "last10ca: Path not found: ", "directory"},
               {no_directory.c_str(), "Caller log LASTCALL.DAT",
                "last10ca: Path not found: ", no_directory_cause.c_str()},
               {directory_as_log.c_str(), "Caller log LASTCALL.DAT",
                "last10ca: Path/File access error: ", "LASTCALL.DAT"}};
  for (const auto& c : cases) {
    const auto before = snapshot(current.path);
    const RunResult explained = run_last10ca(current.str(), c.home, "", {"--explain"});
    EXPECT_EQ(snapshot(current.path), before);
    const RunResult normal = run_last10ca(current.str(), c.home);
    EXPECT_EQ(explained.exit_code, 1);
    EXPECT_EQ(explained.exit_code, normal.exit_code);
    EXPECT_EQ(last_line(explained.output), last_line(normal.output)) << explained.output;
    EXPECT_EQ(last_line(explained.output).rfind(c.error, 0), 0u) << explained.output;
    EXPECT_NE(explained.output.find(c.told), std::string::npos) << explained.output;
    const std::string line = last_line(explained.output);
    EXPECT_EQ(line.substr(line.size() - std::min(line.size(), std::strlen(c.cause))), c.cause)
        << line;
  }
}

// What stands where a run writes: a directory at the history file, the
// bulletin or the scratch file, or (on POSIX) a FIFO at the scratch file.
// The report fails there as the run fails, with the same error line.
TEST(Explain, WhatStandsWhereARunWritesFailsTheReportAsItFailsTheRun) {
  struct Case {
    const char* what;
    bool in_home;
    const char* name;
    bool fifo;
  };
  std::vector<Case> cases{{"a directory at the history file", true, "last10ca.dat", false},
                          {"a directory at the bulletin", false, "LAST10CA.ANS", false},
                          {"a directory at the scratch file", false, "PCEPATH.BAT", false}};
#ifndef _WIN32
  cases.push_back({"a FIFO at the scratch file", false, "PCEPATH.BAT", true});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    ASSERT_EQ(make_sample_board(board.home.str()), 0);
    const fs::path at = (c.in_home ? board.home : board.current) / c.name;
#ifndef _WIN32
    if (c.fifo) {
      ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
    } else {
      fs::create_directory(at);
    }
#else
    fs::create_directory(at);
#endif
    const RunResult explained = board.explain_then_run(kOnTheDay);
    const RunResult normal = board.run(kOnTheDay);
    EXPECT_EQ(explained.exit_code, 1) << explained.output;
    EXPECT_EQ(last_line(explained.output), last_line(normal.output)) << explained.output;
    EXPECT_EQ(last_line(explained.output).rfind("last10ca: Path/File access error: ", 0), 0u)
        << explained.output;
    EXPECT_NE(last_line(explained.output).find(c.name), std::string::npos) << explained.output;
    // With what stands there as the cause.
    EXPECT_NE(last_line(explained.output)
                  .find(c.fifo ? " (not a file)" : " (a directory stands at its name)"),
              std::string::npos)
        << explained.output;
  }
}

#ifndef _WIN32
TEST(Explain, UnreadableFileFailsAsARunFailsAfterTellingWhatCameBefore) {
  const struct {
    const char* file;
    const char* told_before;  // a part of the report before the failure
  } cases[] = {
      {"last10ca.dat", "History file last10ca.dat"},
      {"UDLOG1.TXT", "UDLOG0.TXT\": missing, skipped"},
  };
  for (const auto& c : cases) {
    ReasonsBoard board;
    for (const TempDir* dir : {&board.home, &board.current}) {
      fs::permissions(dir->path, fs::perms::all);
    }
    fs::permissions(board.home / c.file, fs::perms::none);
    const RunResult explained = explain_then_run_unprivileged(board);
    EXPECT_EQ(explained.exit_code, 1) << c.file << explained.output;
    EXPECT_NE(last_line(explained.output).find(c.file), std::string::npos);
    EXPECT_NE(explained.output.find(c.told_before), std::string::npos) << explained.output;
  }
}
#endif

#ifndef _WIN32
// What a run cannot write: the bulletin or the history file made read-only
// (which stops root too), and a home directory closed to the runner where a
// run would create the missing caller log.
TEST(Explain, FileARunCannotWriteFailsAsARunFails) {
  for (const char* read_only : {"LAST10CA.ANS", "last10ca.dat"}) {
    Board board;
    ASSERT_EQ(make_sample_board(board.home.str()), 0);
    ASSERT_EQ(board.run(kOnTheDay).exit_code, 0);
    const TempDir& directory =
        std::string(read_only) == "LAST10CA.ANS" ? board.current : board.home;
    fs::permissions(directory / read_only, fs::perms::owner_read | fs::perms::group_read);
    const RunResult explained = board.explain_then_run(kOnTheDay);
    const RunResult normal = board.run(kOnTheDay);
    EXPECT_EQ(explained.exit_code, 1) << explained.output;
    EXPECT_EQ(last_line(explained.output), last_line(normal.output)) << explained.output;
    EXPECT_EQ(last_line(explained.output).rfind("last10ca: Path/File access error: ", 0), 0u);
    EXPECT_NE(explained.output.find("Files a run would write"), std::string::npos);
  }

  ReasonsBoard board;
  fs::remove(board.home / "LASTCALL.DAT");
  fs::permissions(board.current.path, fs::perms::all);
  fs::permissions(board.home.path, fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
  const RunResult explained = explain_then_run_unprivileged(board);
  EXPECT_EQ(explained.exit_code, 1) << explained.output;
  EXPECT_NE(last_line(explained.output).find("LASTCALL.DAT"), std::string::npos);
}
#endif

#ifndef _WIN32
// A directory closed to the runner. A current directory that may not be
// written fails the run at its first write, the scratch file; a home
// directory that may be read and written but not entered fails it at the
// history file. The report fails on the same file, and the line names the
// directory as the cause, as it is on disk.
TEST(Explain, ClosedDirectoryFailsTheReportOnTheFileOfTheRunWithTheDirectoryAsTheCause) {
  const fs::perms read_and_enter = fs::perms::owner_read | fs::perms::owner_exec |
                                   fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec;
  const fs::perms read_and_write = fs::perms::owner_read | fs::perms::owner_write |
                                   fs::perms::group_read | fs::perms::others_read;
  for (const bool home_closed : {false, true}) {
    Board board;
    ASSERT_EQ(make_sample_board(board.home.str()), 0);
    fs::permissions(board.home.path, home_closed ? read_and_write : fs::perms::all);
    fs::permissions(board.current.path, home_closed ? fs::perms::all : read_and_enter);
    const RunResult explained = explain_then_run_unprivileged(board);
    fs::permissions(board.home.path, fs::perms::owner_all);
    EXPECT_EQ(explained.exit_code, 1) << explained.output;
    const std::string wanted =
        home_closed ? "last10ca.dat (the directory " + board.home.str() + " cannot be entered)"
                    : "PCEPATH.BAT (the current directory cannot be written)";
    EXPECT_NE(last_line(explained.output).find(wanted), std::string::npos) << explained.output;
  }
}
#endif

}  // namespace
