// The transfer log scan over real UDLOG files: which lines are credited to
// which rows, the cps column a line gives, and where each log resumes.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin/bulletin.h"
#include "core/state.h"
#include "run/run.h"
#include "support/caller_record.h"
#include "support/run_binary.h"
#include "support/search_paths.h"
#include "support/temp_dir.h"
#include "transfers/transfers.h"

namespace {

using last10ca::CallerRow;
using last10ca::WorkingState;
using testing_support::read_bytes;
using testing_support::TempDir;
using testing_support::write_bytes;

constexpr float kYes = 1;
constexpr float kNo = 0;

// A caller row as the caller log scan leaves it: handle filled to 15
// characters, then actions and the new user's handle prefix composed.
CallerRow caller(std::string name, std::string time_on, std::string time_off, float uploaded,
                 float downloaded, float new_user = 0) {
  CallerRow row = last10ca::placeholder_row();
  row.handle = (name + std::string(15, ' ')).substr(0, 15);
  row.time_on = std::move(time_on);
  row.time_off = std::move(time_off);
  row.uploaded = uploaded;
  row.downloaded = downloaded;
  row.new_user = new_user;
  last10ca::compose_row(row, 0, 0);
  return row;
}

// The date at columns 1 to 10, the time from column 12 on.
std::string transfer_line(const std::string& time, const std::string& middle,
                          const std::string& figure) {
  return "05-16-1995 " + time + ":07 " + middle + " GAME.ZIP 123456 conf:1 " + figure + " cps";
}

std::string crlf_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

struct Board {
  TempDir dir;
  WorkingState state;

  Board() {
    state.home_directory = dir.home();
    for (int slot = 1; slot <= last10ca::kBulletinRows; ++slot) {
      state.callers[slot] = last10ca::placeholder_row();
    }
  }
  void log(int node, std::string_view bytes) {
    write_bytes(dir / ("UDLOG" + std::to_string(node) + ".TXT"), bytes);
  }
  // Scans on every search path that this CPU runs, each from the same
  // state: all must leave the same cps columns, last transfer lines and
  // resume lines. The portable path's result stays.
  void scan() {
    const WorkingState before = state;
    const std::vector<last10ca::SimdPath> paths = last10ca::search_paths_of_this_cpu();
    last10ca::scan_transfer_logs(state, {.path = paths.front()});
    for (std::size_t i = 1; i < paths.size(); ++i) {
      WorkingState other = before;
      last10ca::scan_transfer_logs(other, {.path = paths[i]});
      const char* const path = testing_support::search_path_name(paths[i]);
      for (int slot = 1; slot <= last10ca::kBulletinRows; ++slot) {
        EXPECT_EQ(other.callers[slot].cps, state.callers[slot].cps) << path << ", slot " << slot;
        EXPECT_EQ(other.callers[slot].last_transfer_line, state.callers[slot].last_transfer_line)
            << path << ", slot " << slot;
      }
      EXPECT_EQ(other.resume_lines, state.resume_lines) << path;
    }
  }
  const CallerRow& row(int slot) const { return state.callers[slot]; }
};

// --- one row, one log: which line is credited and what cps it gives -------

struct CreditCase {
  const char* what;
  CallerRow row;
  std::string log;
  std::string cps;        // of slot 1 after the scan
  std::string last_line;  // of slot 1 after the scan
};

std::vector<CreditCase> credit_cases() {
  const CallerRow joe_uploads = caller("Joe", "10:00", "10:30", kYes, kNo);
  const std::string joe_1800 = transfer_line("10:05", "JOE up", "1800");
  const std::string not_conf = "05-16-1995 10:06:07 joe up GAME.ZIP 123456 1800 cps";
  const std::string lf_last = transfer_line("10:07", "joe up", "2222");
  const std::string no_end = transfer_line("10:08", "joe up", "3333");
  const std::string control = transfer_line("10:05", "joe up",
                                            "2\x1b"
                                            "0\x7f");
  return {
      {"name in capitals", joe_uploads, crlf_lines({joe_1800}), "1800", joe_1800},
      {"name in lower case", joe_uploads, crlf_lines({transfer_line("10:05", "joe up", "1800")}),
       "1800", transfer_line("10:05", "joe up", "1800")},
      {"name in mixed case inside a word", joe_uploads,
       crlf_lines({transfer_line("10:05", "xjOEx up", "1800")}), "1800",
       transfer_line("10:05", "xjOEx up", "1800")},
      {"up in capitals is no upload", joe_uploads,
       crlf_lines({transfer_line("10:05", "joe UP", "1800")}), "----", ""},
      {"up without its blanks is no upload", joe_uploads,
       crlf_lines({transfer_line("10:05", "joe upload", "1800")}), "----", ""},
      {"another name", joe_uploads, crlf_lines({transfer_line("10:05", "jo up", "1800")}), "----",
       ""},
      {"an upload line does not credit a download", caller("Joe", "10:00", "10:30", kNo, kYes),
       crlf_lines({joe_1800}), "----", ""},
      {"a download line credits a download", caller("Joe", "10:00", "10:30", kNo, kYes),
       crlf_lines({transfer_line("10:05", "joe down", "1800")}), "1800",
       transfer_line("10:05", "joe down", "1800")},
      {"an uploaded flag of 2 counts as no", caller("Joe", "10:00", "10:30", 2, kNo),
       crlf_lines({joe_1800}), "----", ""},
      {"figure of three digits", joe_uploads, crlf_lines({transfer_line("10:05", "joe up", "950")}),
       " 950", transfer_line("10:05", "joe up", "950")},
      {"figure of five digits keeps its last four", joe_uploads,
       crlf_lines({transfer_line("10:05", "joe up", "28800")}), "8800",
       transfer_line("10:05", "joe up", "28800")},
      {"control bytes of the figure become blanks", joe_uploads, crlf_lines({control}), "2 0 ",
       control},
      {"no blank after conf: takes the figure from the line's start", joe_uploads,
       crlf_lines({"05-16-1995 10:05:07 joe up x conf:2400abcd"}), "2400",
       "05-16-1995 10:05:07 joe up x conf:2400abcd"},
      {"line without conf: shows ---- over an earlier figure", joe_uploads,
       crlf_lines({joe_1800, not_conf}), "----", not_conf},
      {"figure ending before it starts is empty", joe_uploads,
       crlf_lines({joe_1800, "05-16-1995 10:05:07 joe up conf:1 cps"}), "    ",
       "05-16-1995 10:05:07 joe up conf:1 cps"},
      {"line too short for time and figure: time 0, empty figure",
       caller("Joe", "00:00", "00:10", kYes, kNo), crlf_lines({"joe up conf: 1"}), "    ",
       "joe up conf: 1"},
      {"call past midnight: 23:55 fits", caller("Joe", "23:50", "00:20", kYes, kNo),
       crlf_lines({transfer_line("23:55", "joe up", "1800")}), "1800",
       transfer_line("23:55", "joe up", "1800")},
      {"call past midnight: 00:05 does not fit", caller("Joe", "23:50", "00:20", kYes, kNo),
       crlf_lines({transfer_line("00:05", "joe up", "1800")}), "----", ""},
      {"on and off 10:00: 10:00 fits", caller("Joe", "10:00", "10:00", kYes, kNo),
       crlf_lines({transfer_line("10:00", "joe up", "1800")}), "1800",
       transfer_line("10:00", "joe up", "1800")},
      {"on and off 10:00: 09:59 and 10:01 do not", caller("Joe", "10:00", "10:00", kYes, kNo),
       crlf_lines(
           {transfer_line("09:59", "joe up", "1800"), transfer_line("10:01", "joe up", "1800")}),
       "----", ""},
      {"window ends are inclusive", joe_uploads,
       crlf_lines({transfer_line("10:00", "joe up", "1111"),
                   transfer_line("10:30", "joe up", "2222"),
                   transfer_line("10:31", "joe up", "3333")}),
       "2222", transfer_line("10:30", "joe up", "2222")},
      {"an hour of 7: counts as 7", caller("Joe", "07:00", "07:30", kYes, kNo),
       crlf_lines({"05-16-1995 7:05 joe up conf:1 1800 cps"}), "1800",
       "05-16-1995 7:05 joe up conf:1 1800 cps"},
      {"a new user's upload", caller("Joe", "10:00", "10:30", kYes, kNo, 1),
       crlf_lines({transfer_line("10:05", "joe up", "1800")}), "1800",
       transfer_line("10:05", "joe up", "1800")},
      {"trailing blanks of the handle are not part of the name",
       caller("Joe", "10:00", "10:30", kYes, kNo),
       crlf_lines({"05-16-1995 10:05:07 up joe conf:1 1800 cps"}), "1800",
       "05-16-1995 10:05:07 up joe conf:1 1800 cps"},
      {"lone LF line ends", joe_uploads, joe_1800 + "\n" + lf_last + "\n", "2222", lf_last},
      {"last line without line end", joe_uploads, joe_1800 + "\r\n" + no_end, "3333", no_end},
      {"byte 26 ends the log", joe_uploads, joe_1800 + "\r\n\x1a" + no_end + "\r\n", "1800",
       joe_1800},
      {"empty log", joe_uploads, "", "----", ""},
      {"downloaded without down is no download", caller("Joe", "10:00", "10:30", kNo, kYes),
       crlf_lines({transfer_line("10:05", "joe downloaded", "1800")}), "----", ""},
      {"down at the end of a word is no download", caller("Joe", "10:00", "10:30", kNo, kYes),
       crlf_lines({transfer_line("10:05", "joe sundown", "1800")}), "----", ""},
      {"a one-letter handle before a blank", caller("J", "10:00", "10:30", kYes, kNo),
       crlf_lines({transfer_line("10:05", "j up", "1800")}), "1800",
       transfer_line("10:05", "j up", "1800")},
      {"a one-letter handle inside a word", caller("J", "10:00", "10:30", kYes, kNo),
       crlf_lines({transfer_line("10:05", "xJx up", "1800")}), "1800",
       transfer_line("10:05", "xJx up", "1800")},
  };
}

TEST(TransferScanCredit, TakesTheFigureOfTheLastMatchingLine) {
  for (const CreditCase& c : credit_cases()) {
    SCOPED_TRACE(c.what);
    Board board;
    board.state.callers[1] = c.row;
    board.log(0, c.log);

    board.scan();

    EXPECT_EQ(board.row(1).cps, c.cps);
    EXPECT_EQ(board.row(1).last_transfer_line, c.last_line);
    EXPECT_EQ(board.state.resume_lines[0], c.last_line);
  }
}

// --- several rows: the search for all handles at once ----------------------

struct RowsCase {
  const char* what;
  std::vector<std::pair<int, CallerRow>> rows;  // slot, row
  std::vector<std::string> lines;
  std::vector<std::pair<int, std::string>> cps;  // slot, cps after the scan
};

std::vector<RowsCase> rows_cases() {
  const CallerRow joe = caller("Joe", "10:00", "10:30", kYes, kNo);
  const CallerRow joel = caller("Joel", "10:00", "10:30", kYes, kNo);
  const CallerRow bob = caller("Bob", "10:00", "10:30", kYes, kYes);
  return {
      {"a later line outside the call is passed over",
       {{1, joe}},
       {transfer_line("10:05", "joe up", "1111"), transfer_line("11:00", "joe up", "2222"),
        transfer_line("09:59", "joe up", "3333")},
       {{1, "1111"}}},
      {"an upload and then a download line of one caller",
       {{2, bob}},
       {transfer_line("10:05", "bob up", "1111"), transfer_line("10:06", "bob down", "2222")},
       {{2, "2222"}}},
      {"a download and then an upload line of one caller",
       {{2, bob}},
       {transfer_line("10:05", "bob down", "1111"), transfer_line("10:06", "bob up", "2222")},
       {{2, "2222"}}},
      {"an uploader's later download line is passed over",
       {{2, caller("Bob", "10:00", "10:30", kYes, kNo)}},
       {transfer_line("10:05", "bob up", "1111"), transfer_line("10:06", "bob down", "2222")},
       {{2, "1111"}}},
      // The last line fits only the first row; the second row's line comes
      // earlier, so the handle stays in the search once the first row has
      // its line.
      {"two rows with the same handle, their lines apart",
       {{4, joe}, {7, caller("Joe", "10:20", "10:50", kYes, kNo)}},
       {transfer_line("10:45", "joe up", "3333"), transfer_line("10:25", "joe up", "2222"),
        transfer_line("10:10", "joe up", "1111")},
       {{4, "1111"}, {7, "2222"}}},
      {"a handle that is a prefix of another: the longer one's line credits both",
       {{1, joe}, {2, joel}},
       {transfer_line("10:05", "joe up", "1111"), transfer_line("10:06", "joel up", "2222")},
       {{1, "2222"}, {2, "2222"}}},
      {"a handle that is a prefix of another: the shorter one's line credits one",
       {{1, joel}, {2, joe}},
       {transfer_line("10:05", "joel up", "1111"), transfer_line("10:06", "JOE up", "2222")},
       {{1, "1111"}, {2, "2222"}}},
      {"a name at the very start and at the very end of the log",
       {{1, caller("Jo", "00:00", "23:59", kYes, kNo)},
        {2, caller("Ps", "00:00", "23:59", kYes, kNo)}},
       {"jo 10:05:07 x up conf:1 1111 cps", "05-16-1995 10:06:07 x up conf:1 2222 cps ps"},
       {{1, "1111"}, {2, "2 cp"}}},
  };
}

TEST(TransferScanRows, EachRowTakesItsLastLine) {
  for (const RowsCase& c : rows_cases()) {
    SCOPED_TRACE(c.what);
    Board board;
    for (const auto& [slot, row] : c.rows) board.state.callers[slot] = row;
    board.log(3, crlf_lines(c.lines));

    board.scan();

    for (const auto& [slot, cps] : c.cps) EXPECT_EQ(board.row(slot).cps, cps) << slot;
  }
}

TEST(TransferScanCredit, LineWithUpAndDownCreditsUploaderAndDownloader) {
  Board board;
  board.state.callers[1] = caller("Joe", "10:00", "10:30", kYes, kNo);
  board.state.callers[2] = caller("Ann", "10:00", "10:30", kNo, kYes);
  board.state.callers[3] = caller("Bob", "10:00", "10:30", kYes, kYes);
  const std::string both = transfer_line("10:05", "joe up ann down", "1800");
  board.log(0, crlf_lines({both, transfer_line("10:06", "bob down", "2222")}));

  board.scan();

  EXPECT_EQ(board.row(1).cps, "1800");
  EXPECT_EQ(board.row(2).cps, "1800");
  EXPECT_EQ(board.row(2).last_transfer_line, both);
  EXPECT_EQ(board.row(3).cps, "2222");
}

TEST(TransferScanCredit, RowsWithTheSameHandleAreCreditedAlike) {
  Board board;
  board.state.callers[4] = caller("Joe", "10:00", "10:30", kYes, kNo);
  board.state.callers[7] = caller("Joe", "10:20", "10:50", kYes, kNo);
  const std::string shared = transfer_line("10:25", "joe up", "2222");
  board.log(0, crlf_lines({transfer_line("10:10", "joe up", "1111"), shared}));

  board.scan();

  EXPECT_EQ(board.row(4).cps, "2222");
  EXPECT_EQ(board.row(7).cps, "2222");
  EXPECT_EQ(board.row(7).last_transfer_line, shared);
}

// --- resume lines ------------------------------------------------------------

// Ann, Bob and Joe upload all day; each has one line in the log.
const std::string kAnn = transfer_line("10:00", "ann up", "1111");
const std::string kBob = transfer_line("11:00", "bob up", "2222");
const std::string kJoe = transfer_line("12:00", "joe up", "3333");

struct ResumeCase {
  const char* what;
  std::string log;
  std::string resume_line;
  std::array<const char*, 3> cps;  // Joe (slot 1), Ann (slot 2), Bob (slot 3)
  std::string resume_after;
};

std::vector<ResumeCase> resume_cases() {
  const std::string lf_log = kAnn + "\n" + kBob + "\n" + kJoe + "\n";
  return {
      {"empty resume line: every line",
       crlf_lines({kAnn, kBob, kJoe}),
       "",
       {"3333", "1111", "2222"},
       kJoe},
      {"found mid-log: it and the lines after it",
       crlf_lines({kAnn, kBob, kJoe}),
       kBob,
       {"3333", "----", "2222"},
       kJoe},
      {"a matching line of a row before the resume line is not credited",
       crlf_lines({transfer_line("12:00", "joe up", "9999"), kAnn, kBob}),
       kAnn,
       {"----", "1111", "2222"},
       ""},
      {"found at the first line",
       crlf_lines({kAnn, kBob, kJoe}),
       kAnn,
       {"3333", "1111", "2222"},
       kJoe},
      {"found with lone LF line ends", lf_log, kBob, {"3333", "----", "2222"}, kJoe},
      {"equal to the last line: full rescan",
       crlf_lines({kAnn, kBob, kJoe}),
       kJoe,
       {"3333", "1111", "2222"},
       kJoe},
      {"equal to a last line without line end: full rescan",
       kAnn + "\r\n" + kBob + "\r\n" + kJoe,
       kJoe,
       {"3333", "1111", "2222"},
       kJoe},
      {"last line before byte 26: full rescan",
       crlf_lines({kAnn, kBob}) + "\x1a" + kJoe + "\r\n",
       kBob,
       {"----", "1111", "2222"},
       ""},
      {"not in the log: full rescan",
       crlf_lines({kAnn, kBob, kJoe}),
       "gone",
       {"3333", "1111", "2222"},
       kJoe},
      {"only whole lines count",
       crlf_lines({"x" + kBob, kBob + "x", kAnn, kBob, kJoe}),
       kBob,
       {"3333", "----", "2222"},
       kJoe},
      {"the first of two equal lines",
       crlf_lines({kBob, kAnn, kBob, kJoe}),
       kBob,
       {"3333", "1111", "2222"},
       kJoe},
      {"empty log", "", "gone", {"----", "----", "----"}, ""},
      {"log of one empty line", "\r\n", "gone", {"----", "----", "----"}, ""},
  };
}

void seat_ann_bob_joe(WorkingState& state) {
  state.callers[1] = caller("Joe", "00:00", "23:59", kYes, kNo);
  state.callers[2] = caller("Ann", "00:00", "23:59", kYes, kNo);
  state.callers[3] = caller("Bob", "00:00", "23:59", kYes, kNo);
}

TEST(TransferScanResume, CreditsFromTheResumeLineOn) {
  for (const ResumeCase& c : resume_cases()) {
    SCOPED_TRACE(c.what);
    Board board;
    seat_ann_bob_joe(board.state);
    board.state.resume_lines[4] = c.resume_line;
    board.log(4, c.log);

    board.scan();

    EXPECT_EQ(board.row(1).cps, c.cps[0]);
    EXPECT_EQ(board.row(2).cps, c.cps[1]);
    EXPECT_EQ(board.row(3).cps, c.cps[2]);
    EXPECT_EQ(board.state.resume_lines[4], c.resume_after);
  }
}

TEST(TransferScanResume, LogsWithoutFileKeepTheirResumeLines) {
  Board board;
  seat_ann_bob_joe(board.state);
  for (int node = 0; node <= last10ca::kHighestNode; ++node) {
    board.state.resume_lines[node] = "line " + std::to_string(node);
  }
  const std::array<std::string, 10> before = board.state.resume_lines;

  board.scan();

  EXPECT_EQ(board.state.resume_lines, before);
  for (int slot = 1; slot <= 3; ++slot) {
    EXPECT_EQ(board.row(slot).cps, "----");
    EXPECT_EQ(board.row(slot).last_transfer_line, "");
  }
}

// Each scanned log resumes next time at slot 1's last line, wherever that
// came from; logs are read node 0 first, so node 9's credits come last.
TEST(TransferScanResume, EveryScannedLogTakesSlotOnesLastLine) {
  Board board;
  seat_ann_bob_joe(board.state);
  for (int node = 0; node <= last10ca::kHighestNode; ++node) {
    board.state.resume_lines[node] = "kept " + std::to_string(node);
  }
  board.log(0, crlf_lines({kJoe}));
  board.log(3, "");
  board.log(5, crlf_lines({kAnn}));
  const std::string later_joe = transfer_line("13:00", "joe up", "4444");
  board.log(9, crlf_lines({later_joe}));

  board.scan();

  EXPECT_EQ(board.row(1).cps, "4444");
  EXPECT_EQ(board.row(2).cps, "1111");
  for (int node : {0, 3, 5}) EXPECT_EQ(board.state.resume_lines[node], kJoe) << node;
  EXPECT_EQ(board.state.resume_lines[9], later_joe);
  for (int node : {1, 2, 4, 6, 7, 8}) {
    EXPECT_EQ(board.state.resume_lines[node], "kept " + std::to_string(node));
  }
}

// The line that ends node 0's log is node 1's resume line, and node 1's log
// has it in the middle: node 1 resumes there, after Ann's line.
TEST(TransferScanResume, LooksOnlyAtTheLogsOwnLines) {
  Board board;
  seat_ann_bob_joe(board.state);
  board.state.resume_lines[1] = kBob;
  board.log(0, crlf_lines({kBob}));
  board.log(1, crlf_lines({kAnn, kBob, kJoe}));

  board.scan();

  EXPECT_EQ(board.row(2).cps, "----");
  EXPECT_EQ(board.row(1).cps, "3333");
}

// --- logs larger than one buffer -----------------------------------------

std::string filler_line(int number) {
  char text[96];
  std::snprintf(text, sizeof text, "05-16-1995 10:00:07 nobody up FILE%06d.ZIP conf:1 %04d cps",
                number, number % 10000);
  return text;
}

// The line that holds byte `offset` of the text.
std::string line_holding(const std::string& text, std::size_t offset) {
  std::size_t start = text.rfind('\n', offset) + 1;
  std::size_t end = text.find('\r', start);
  return text.substr(start, end - start);
}

TEST(TransferScanLargeLog, ResumesAtALineAcrossABufferBoundary) {
  std::string log = crlf_lines({kAnn});
  for (int number = 0; number < 60000; ++number) log += filler_line(number) + "\r\n";
  log += crlf_lines({kJoe});
  for (std::size_t boundary : {std::size_t{1} << 20, std::size_t{3} << 20}) {
    SCOPED_TRACE(boundary);
    Board board;
    seat_ann_bob_joe(board.state);
    board.state.resume_lines[2] = line_holding(log, boundary);
    board.log(2, log);

    board.scan();

    EXPECT_EQ(board.row(2).cps, "----");
    EXPECT_EQ(board.row(1).cps, "3333");
    EXPECT_EQ(board.state.resume_lines[2], kJoe);
  }
}

// Joe's line holds letters that no filler line has; it starts 20 bytes
// before the end of the first MiB. Earlier come lines that hold it with more
// before or after it or with another first byte, then Ann's line.
TEST(TransferScanLargeLog, ResumesAtALineOfRareBytes) {
  std::string log;
  for (int number = 0; number < 8000; ++number) log += filler_line(number) + "\r\n";
  log += crlf_lines({"x" + kJoe, kJoe + "x", "1" + kJoe.substr(1), kAnn});
  for (int number = 8000; log.size() < (std::size_t{1} << 20) - 200; ++number) {
    log += filler_line(number) + "\r\n";
  }
  log += std::string((std::size_t{1} << 20) - 20 - log.size() - 2, 'x') + "\r\n";
  log += crlf_lines({kJoe});
  for (int number = 0; number < 20000; ++number) log += filler_line(number) + "\r\n";
  log += crlf_lines({kBob});
  Board board;
  seat_ann_bob_joe(board.state);
  board.state.resume_lines[6] = kJoe;
  board.log(6, log);

  board.scan();

  EXPECT_EQ(board.row(2).cps, "----");
  EXPECT_EQ(board.row(1).cps, "3333");
  EXPECT_EQ(board.row(3).cps, "2222");
  EXPECT_EQ(board.state.resume_lines[6], kJoe);
}

// Its first 32,767 bytes are the line: "conf:" lies beyond them.
TEST(TransferScanLargeLog, CreditsALineLongerThanTheBufferCutToItsFirst32767Bytes) {
  const std::string long_line =
      "05-16-1995 10:05:07 joe up " + std::string(3 << 20, 'x') + " conf:1 1800 cps";
  for (const char* resume : {"", "gone"}) {
    SCOPED_TRACE(resume);
    Board board;
    seat_ann_bob_joe(board.state);
    board.state.resume_lines[0] = resume;
    board.log(0, crlf_lines({kAnn, long_line, kBob}));

    board.scan();

    EXPECT_EQ(board.row(1).cps, "----");
    EXPECT_EQ(board.row(1).last_transfer_line, long_line.substr(0, 32767));
    EXPECT_EQ(board.row(2).cps, "1111");
    EXPECT_EQ(board.row(3).cps, "2222");
  }
}

TEST(TransferScanLargeLog, ResumesAfterALineLongerThanTheBuffer) {
  const std::string long_line =
      "05-16-1995 10:05:07 joe up " + std::string(3 << 20, 'x') + " conf:1 1800 cps";
  Board board;
  seat_ann_bob_joe(board.state);
  board.state.resume_lines[0] = kAnn;
  board.log(0, crlf_lines({long_line, kAnn, kBob}));

  board.scan();

  EXPECT_EQ(board.row(1).cps, "----");
  EXPECT_EQ(board.row(2).cps, "1111");
  EXPECT_EQ(board.row(3).cps, "2222");
}

// Joe's line goes where its handle's bytes lie on both sides of a place
// where a read of the log may end (multiples of 64 KiB up to 1 MiB), split
// after each of its bytes, or where the line itself starts there.
TEST(TransferScanLargeLog, FindsAHandleAcrossTwoReads) {
  const std::string joe_line = transfer_line("10:05", "joe up", "3333");
  const std::size_t handle_at = joe_line.find("joe");
  for (std::size_t boundary = std::size_t{1} << 16; boundary <= (std::size_t{1} << 20);
       boundary *= 4) {
    for (std::size_t before : {handle_at, handle_at + 1, handle_at + 2, std::size_t{0}}) {
      SCOPED_TRACE("boundary " + std::to_string(boundary) + ", line starts " +
                   std::to_string(before) + " bytes before it");
      std::string log = crlf_lines({kAnn});
      for (int number = 0; log.size() + 200 < boundary - before; ++number) {
        log += filler_line(number) + "\r\n";
      }
      log += std::string(boundary - before - log.size() - 2, '-') + "\r\n";
      log += crlf_lines({joe_line, filler_line(1), filler_line(2)});
      Board board;
      seat_ann_bob_joe(board.state);
      board.state.callers[1] = caller("Joe", "10:00", "10:30", kYes, kNo);
      board.log(5, log);

      board.scan();

      EXPECT_EQ(board.row(1).cps, "3333");
      EXPECT_EQ(board.row(1).last_transfer_line, joe_line);
      EXPECT_EQ(board.row(2).cps, "1111");
    }
  }
}

// Past 32 lines in a row that name Joe outside his call, the scan goes line
// by line: Joe's and Ann's last lines before them are still the ones
// credited, and Ann's line among them too.
TEST(TransferScanLargeLog, CreditsAmongManyLinesOutsideTheCall) {
  std::vector<std::string> lines{transfer_line("10:05", "joe up", "1111"),
                                 transfer_line("10:06", "ann up", "2222"),
                                 transfer_line("10:07", "joe up", "3333")};
  for (int i = 0; i < 100; ++i) {
    lines.push_back(transfer_line("11:" + std::to_string(10 + i % 50), "joe up", "9999"));
    if (i == 10) lines.push_back(transfer_line("10:08", "ann up", "4444"));
  }
  Board board;
  board.state.callers[1] = caller("Joe", "10:00", "10:30", kYes, kNo);
  board.state.callers[2] = caller("Ann", "10:00", "10:30", kYes, kNo);
  board.log(1, crlf_lines(lines));

  board.scan();

  EXPECT_EQ(board.row(1).cps, "3333");
  EXPECT_EQ(board.row(2).cps, "4444");
}

// Where nearly every line names a caller outside the call, the scan goes line
// by line, and looks for the resume line there too: here it stands far from
// the log's end, among such lines, with a line credited before it (which must
// not count) and one after it.
TEST(TransferScanLargeLog, FindsTheResumeLineAmongLinesWalkedOneByOne) {
  const std::string resume = transfer_line("12:00", "joe up", "7777");
  std::vector<std::string> lines{transfer_line("10:05", "joe up", "1111")};
  const auto outside_the_call = [&lines](int count) {
    for (int i = 0; i < count; ++i) {
      lines.push_back(transfer_line("11:" + std::to_string(10 + i % 50), "joe up", "9999"));
    }
  };
  outside_the_call(2000);
  lines.push_back(resume);
  lines.push_back(transfer_line("10:06", "ann up", "2222"));
  // Far from the log's end, so that blocks before it are read after it.
  outside_the_call(5000);
  for (const bool with_resume_line : {true, false}) {
    SCOPED_TRACE(with_resume_line ? "resume line in the log" : "no resume line");
    Board board;
    board.state.callers[1] = caller("Joe", "10:00", "10:30", kYes, kNo);
    board.state.callers[2] = caller("Ann", "10:00", "10:30", kYes, kNo);
    board.state.resume_lines[1] = with_resume_line ? resume : "";
    board.log(1, crlf_lines(lines));

    board.scan();

    EXPECT_EQ(board.row(1).last_transfer_line,
              with_resume_line ? "" : transfer_line("10:05", "joe up", "1111"));
    EXPECT_EQ(board.row(2).cps, "2222");
  }
}

// The log is read from its end backwards, a MiB at a time: the resume line
// that counts is the first one wherever the copies stand, and a byte 26 ends
// the text wherever it stands.
struct FarCase {
  const char* what;
  std::vector<std::string> parts;  // a number of KiB stands for filler lines of that size
  std::array<const char*, 3> cps;  // Joe (slot 1), Ann (slot 2), Bob (slot 3)
};

const std::string kFarResume = "05-16-1995 09:00:07 nobody up RESUME.ZIP conf:1 5555 cps";

std::vector<FarCase> far_cases() {
  const std::string r = kFarResume;
  return {
      {"two copies MiBs apart: the first counts",
       {kAnn, "1536", r, "1024", kBob, "1536", r, "300", kJoe},
       {"3333", "----", "2222"}},
      {"a copy as the last line and one before it",
       {kAnn, "1536", r, kBob, "1536", r},
       {"----", "----", "2222"}},
      {"only a copy as the last line: every line",
       {kAnn, "1536", kBob, "1536", r},
       {"----", "1111", "2222"}},
      {"far from the end, a credited line MiBs before it",
       {kAnn, "1536", r, "2048", kBob},
       {"----", "----", "2222"}},
      {"a byte 26 MiBs before the end",
       {kAnn, "1536", kBob, "512", "\x1a", "1536", kJoe, "200"},
       {"----", "1111", "2222"}},
      {"a byte 26 before a later copy",
       {kAnn, "1536", r, kBob, "1536", "\x1a", r, kJoe, "300"},
       {"----", "----", "2222"}},
  };
}

std::string far_log(const std::vector<std::string>& parts) {
  std::string log;
  int number = 0;
  for (const std::string& part : parts) {
    if (part == "\x1a") {
      log += part;
    } else if (part.find_first_not_of("0123456789") == std::string::npos) {
      const std::size_t until = log.size() + std::stoul(part) * 1024;
      while (log.size() < until) log += filler_line(number++) + "\r\n";
    } else {
      log += part + "\r\n";
    }
  }
  return log;
}

TEST(TransferScanLargeLog, ResumesAtTheFirstCopyAndEndsAtAByte26WhereverTheyStand) {
  for (const FarCase& c : far_cases()) {
    SCOPED_TRACE(c.what);
    Board board;
    seat_ann_bob_joe(board.state);
    board.state.resume_lines[3] = kFarResume;
    board.log(3, far_log(c.parts));

    board.scan();

    EXPECT_EQ(board.row(1).cps, std::string(c.cps[0]));
    EXPECT_EQ(board.row(2).cps, std::string(c.cps[1]));
    EXPECT_EQ(board.row(3).cps, std::string(c.cps[2]));
  }
}

// --- lines longer than 32,767 bytes --------------------------------------------

// A credited line of `size` bytes whose last eight bytes are "1234 cps";
// the ones before are x.
std::string joe_line_of(std::size_t size) {
  const std::string head = "05-16-1995 10:05:07 joe up BIG.ZIP conf:1 ";
  return head + std::string(size - head.size() - 8, 'x') + "1234 cps";
}

// Joe's line of 32,767 bytes, then y up to `size` bytes: its cut gives 1234,
// the whole line yyyy.
std::string long_joe_line(std::size_t size) {
  return joe_line_of(32767) + std::string(size - 32767, 'y');
}

struct CutCase {
  const char* what;
  std::string log;
  std::string last_line;  // of slot 1
};

std::vector<CutCase> cut_cases() {
  const std::string exact = joe_line_of(32767);
  const std::string longer = joe_line_of(32768);
  const std::string forty_thousand = long_joe_line(40000);
  const std::string cr_at_end = joe_line_of(32766) + "\r";
  return {
      {"32,767 bytes and CR LF", exact + "\r\n" + kAnn + "\r\n", exact},
      {"32,767 bytes and LF", exact + "\n" + kAnn + "\n", exact},
      {"32,767 bytes, the last a CR, and LF: the CR goes", cr_at_end + "\n",
       cr_at_end.substr(0, 32766)},
      {"32,767 bytes and a CR, then LF", cr_at_end + "\r\n", cr_at_end},
      {"32,768 bytes and CR LF: the last byte goes", longer + "\r\n", longer.substr(0, 32767)},
      {"40,000 bytes, last line without line end", kAnn + "\r\n" + forty_thousand,
       forty_thousand.substr(0, 32767)},
      {"a byte 26 beyond the cut ends the text",
       forty_thousand.substr(0, 35000) + "\x1a" + forty_thousand.substr(35001) + "\r\n" +
           transfer_line("10:06", "joe up", "5555") + "\r\n",
       forty_thousand.substr(0, 32767)},
  };
}

TEST(TransferScanLongLine, IsItsFirst32767Bytes) {
  for (const CutCase& c : cut_cases()) {
    SCOPED_TRACE(c.what);
    Board board;
    board.state.callers[1] = caller("Joe", "10:00", "10:30", kYes, kNo);
    board.log(8, c.log);

    board.scan();

    EXPECT_EQ(board.row(1).last_transfer_line, c.last_line);
    EXPECT_EQ(board.row(1).cps, last10ca::cps_column(c.last_line));
  }
}

// The cut line is the resume line: found where the long line stands, so
// Ann's line before it is not credited again.
TEST(TransferScanLongLine, CutLineIsFoundAsResumeLine) {
  const std::string long_line = long_joe_line(40000);
  for (const char* line_end : {"\r\n", "\n"}) {
    Board board;
    seat_ann_bob_joe(board.state);
    board.state.resume_lines[3] = long_line.substr(0, 32767);
    board.log(3, kAnn + line_end + long_line + line_end + kBob + line_end);

    board.scan();

    EXPECT_EQ(board.row(2).cps, "----");
    EXPECT_EQ(board.row(1).cps, "1234");
    EXPECT_EQ(board.row(3).cps, "2222");
  }
}

TEST(TransferLogName, IsUdlogNodeDotTxtInTheHomeDirectory) {
  EXPECT_EQ(last10ca::transfer_log_name("C:\\PCE\\", 3), "C:\\PCE\\UDLOG3.TXT");
  EXPECT_EQ(last10ca::transfer_log_name("C:\\PCE\\", 0), "C:\\PCE\\UDLOG0.TXT");
}

// --- read edges and the walk line by line ------------------------------------
// The log is read a MiB at a time from its end backwards. On a board of
// regulars (nearly every line names a caller outside his call) each block
// goes line by line; once a later block went so, the walk of the next one
// also compares each line with the resume line.

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Joe, a regular, outside his call (10:00 to 10:30).
std::string regular_line(int number) {
  return transfer_line("11:" + std::to_string(10 + number % 50), "joe up", "9999");
}

// Regular lines, each ended by `line_end`, until the text reaches `size` bytes.
void add_regulars_until(std::string& log, std::size_t size, const std::string& line_end) {
  for (int number = 0; log.size() < size; ++number) log += regular_line(number) + line_end;
}

void seat_joe_and_ann_in_calls(WorkingState& state) {
  state.callers[1] = caller("Joe", "10:00", "10:30", kYes, kNo);
  state.callers[2] = caller("Ann", "10:00", "10:30", kYes, kNo);
}

// A log of regulars of 1.5 MiB: Joe's line within his call first, the resume
// line half a MiB in, then Ann's line near the end. The walk of the last
// block finds no resume line; that of the first must find it among its CR LF
// lines (each a byte longer than the line it holds), so that Joe's line
// before it is not credited.
TEST(TransferScanWalk, FindsTheResumeLineAmongCrLfLinesOfABlockBeforeAWalkedOne) {
  const std::string resume = transfer_line("12:00", "bob up", "7777");
  std::string log = transfer_line("10:05", "joe up", "1111") + "\r\n";
  add_regulars_until(log, kMiB / 2, "\r\n");
  log += resume + "\r\n";
  add_regulars_until(log, kMiB + kMiB / 2 - 4096, "\r\n");
  log += transfer_line("10:06", "ann up", "2222") + "\r\n";
  add_regulars_until(log, kMiB + kMiB / 2, "\r\n");
  for (const bool with_resume_line : {true, false}) {
    SCOPED_TRACE(with_resume_line ? "resume line in the log" : "no resume line");
    Board board;
    seat_joe_and_ann_in_calls(board.state);
    board.state.resume_lines[1] = with_resume_line ? resume : "gone";
    board.log(1, log);

    board.scan();

    EXPECT_EQ(board.row(1).cps, with_resume_line ? "----" : "1111");
    EXPECT_EQ(board.row(2).cps, "2222");
  }
}

// A resume line that ends in a CR is the text of a log line only where that
// line keeps the CR before its CR LF: the CR before a LF is not part of the
// line, so Bob's line with CR LF or a lone LF is one byte shorter. Each log
// holds Ann's line before Bob's and Joe's after it; in a log of regulars
// Bob's line stands where the walk of the first block must compare it.
TEST(TransferScanWalk, ResumeLineEndingInACrMatchesOnlyALineThatKeepsTheCr) {
  const std::string resume = kBob + "\r";
  struct Case {
    const char* what;
    std::string bob;  // Bob's line in the log, with its line end
    bool found;
    const char* bob_cps;  // with the CR kept, the figure ends one byte later
  };
  const std::vector<Case> cases{
      {"CR kept before CR LF", resume + "\r\n", true, "222 "},
      {"CR LF", kBob + "\r\n", false, "2222"},
      {"LF", kBob + "\n", false, "2222"},
  };
  for (const bool regulars : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (regulars ? ", among regulars" : ", short log"));
      std::string log = kAnn + "\r\n";
      if (regulars) add_regulars_until(log, kMiB / 2, "\r\n");
      log += c.bob;
      if (regulars) add_regulars_until(log, kMiB + kMiB / 2, "\r\n");
      log += kJoe + "\r\n";
      Board board;
      seat_ann_bob_joe(board.state);
      board.state.resume_lines[2] = resume;
      board.log(2, log);

      board.scan();

      EXPECT_EQ(board.row(2).cps, c.found ? "----" : "1111");
      EXPECT_EQ(board.row(3).cps, c.bob_cps);
      EXPECT_EQ(board.row(1).cps, "3333");
    }
  }
}

// Among regulars, a line whose hour is written " 9" has no four digits at
// the time's place; its time is still 9:05, within Joe's call.
TEST(TransferScanWalk, CreditsALineWhoseTimeHasABlankForItsFirstDigit) {
  const std::string odd_time = "05-16-1995  9:05:07 joe up GAME.ZIP 123456 conf:1 4444 cps";
  for (const std::string line_end : {"\r\n", "\n"}) {
    std::string log;
    add_regulars_until(log, 64 * 1024, line_end);
    log += odd_time + line_end;
    add_regulars_until(log, 128 * 1024, line_end);
    Board board;
    board.state.callers[1] = caller("Joe", "09:00", "09:30", kYes, kNo);
    board.log(7, log);

    board.scan();

    EXPECT_EQ(board.row(1).cps, "4444");
    EXPECT_EQ(board.row(1).last_transfer_line, odd_time);
  }
}

// Filler lines up to exactly `size` bytes, the last one padded with x.
void add_filler_to_exactly(std::string& log, std::size_t size) {
  for (int number = 0; log.size() + 200 < size; ++number) log += filler_line(number) + "\r\n";
  log += std::string(size - log.size() - 2, 'x') + "\r\n";
}

// Joe's line of 32,766 bytes and CR LF starts right at the edge of the first
// MiB: with its CR it is one byte longer than the longest line, and still
// whole, so the CR is not part of it.
TEST(TransferScanReadEdge, LineOfTheLongestLengthWithItsCrAtAReadEdgeIsWhole) {
  const std::string joe_line = joe_line_of(32766);
  for (const std::size_t edge : {kMiB, 2 * kMiB}) {
    SCOPED_TRACE(edge);
    std::string log = kAnn + "\r\n";
    add_filler_to_exactly(log, edge);
    log += joe_line + "\r\n" + kBob + "\r\n";
    Board board;
    seat_ann_bob_joe(board.state);
    board.state.callers[1] = caller("Joe", "10:00", "10:30", kYes, kNo);
    board.log(4, log);

    board.scan();

    EXPECT_EQ(board.row(1).last_transfer_line, joe_line);
    EXPECT_EQ(board.row(1).cps, "1234");
    EXPECT_EQ(board.row(2).cps, "1111");
    EXPECT_EQ(board.row(3).cps, "2222");
  }
}

// Joe's line of 40,000 bytes runs across the edge of the first MiB, with its
// first 32,767 bytes before the edge, on both sides of it, or mostly after
// it: cut to those bytes, it is the resume line, so Ann's line before it is
// not credited.
TEST(TransferScanReadEdge, LineCutAcrossAReadEdgeIsFoundAsResumeLine) {
  const std::string long_line = long_joe_line(40000);
  for (const std::size_t before_edge : {std::size_t{35000}, std::size_t{20000}, std::size_t{100}}) {
    for (const char* line_end : {"\r\n", "\n"}) {
      SCOPED_TRACE("line starts " + std::to_string(before_edge) + " bytes before the edge");
      std::string log = kAnn + "\r\n";
      add_filler_to_exactly(log, kMiB - before_edge);
      log += long_line + line_end + kBob + line_end;
      Board board;
      seat_ann_bob_joe(board.state);
      board.state.resume_lines[3] = long_line.substr(0, 32767);
      board.log(3, log);

      board.scan();

      EXPECT_EQ(board.row(2).cps, "----");
      EXPECT_EQ(board.row(1).cps, "1234");
      EXPECT_EQ(board.row(3).cps, "2222");
      EXPECT_EQ(board.state.resume_lines[3], long_line.substr(0, 32767));
    }
  }
}

// --- the real program, two runs ----------------------------------------------

// One caller log record: Joe on node 1 from 10:00 to 10:30, uploaded.
std::string joe_record() {
  std::string record(124, '\0');
  record[0] = 1;
  record[1] = 3;
  record.replace(2, 3, "Joe");
  record[32] = 6;
  record.replace(33, 6, "Berlin");
  record.replace(73, 5, "10:00");
  record.replace(82, 5, "10:30");
  record.replace(91, 5, "14400");
  record[97] = 5;
  record[100] = 1;
  return record;
}

std::vector<std::string> text_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

TEST(TransferScanProgram, SecondRunCreditsAnAppendedLine) {
  TempDir home;
  TempDir current;
  write_bytes(home / "LASTCALL.DAT", joe_record());
  const std::string first = transfer_line("10:05", "JOE up", "1200");
  const std::string appended = transfer_line("10:20", "joe up", "1600");
  write_bytes(home / "UDLOG1.TXT", crlf_lines({first}));

  auto run = testing_support::run_last10ca(current.str(), home.str().c_str());
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(read_bytes(current / "LAST10CA.ANS").find("1200"), std::string::npos);
  EXPECT_EQ(text_lines(read_bytes(home / "last10ca.dat")).at(0), first);

  write_bytes(home / "UDLOG1.TXT", crlf_lines({first, appended}));
  run = testing_support::run_last10ca(current.str(), home.str().c_str());
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::string bulletin = read_bytes(current / "LAST10CA.ANS");
  EXPECT_NE(bulletin.find("1600"), std::string::npos);
  EXPECT_EQ(bulletin.find("1200"), std::string::npos);
  const std::vector<std::string> history = text_lines(read_bytes(home / "last10ca.dat"));
  ASSERT_GE(history.size(), 9u);
  EXPECT_EQ(history[0], appended);
  for (int node = 2; node <= 9; ++node) EXPECT_EQ(history[node - 1], "") << node;
}

// Ann's record, then Joe's (slot 2): both upload from 10:00 to 10:45.
void write_ann_and_joe(const std::filesystem::path& caller_log) {
  testing_support::CallerFields ann;
  ann.handle = "Ann";
  ann.uploaded = 1;
  testing_support::CallerFields joe = ann;
  joe.handle = "Joe";
  testing_support::write_caller_log(
      caller_log, {testing_support::caller_record(ann), testing_support::caller_record(joe)});
}

// Ann's line of 40,000 bytes is her last: the history file holds its first
// 32,767 bytes as resume line. The next run finds it in the log again and
// credits from there, so Joe's line before it is not credited again.
TEST(TransferScanProgram, SecondRunFindsACutResumeLine) {
  TempDir home;
  TempDir current;
  write_ann_and_joe(home / "LASTCALL.DAT");
  const std::string joe = transfer_line("10:05", "joe up", "1200");
  const std::string ann = "05-16-1995 10:10:07 ann up BIG.ZIP conf:1 " +
                          std::string(32767 - 50, 'x') + "1234 cps" +
                          std::string(40000 - 32767, 'y');
  ASSERT_EQ(ann.size(), 40000u);
  const std::string cut = ann.substr(0, 32767);
  write_bytes(home / "UDLOG1.TXT", crlf_lines({joe, ann}));

  auto run = testing_support::run_last10ca(current.str(), home.str().c_str());
  ASSERT_EQ(run.exit_code, 0) << run.output;
  std::string bulletin = read_bytes(current / "LAST10CA.ANS");
  EXPECT_NE(bulletin.find("1200"), std::string::npos);
  EXPECT_NE(bulletin.find("1234"), std::string::npos);
  EXPECT_EQ(text_lines(read_bytes(home / "last10ca.dat")).at(0), cut);

  write_bytes(home / "UDLOG1.TXT", crlf_lines({joe, ann, transfer_line("11:00", "bob up", "1")}));
  run = testing_support::run_last10ca(current.str(), home.str().c_str());
  ASSERT_EQ(run.exit_code, 0) << run.output;
  bulletin = read_bytes(current / "LAST10CA.ANS");
  EXPECT_EQ(bulletin.find("1200"), std::string::npos);
  EXPECT_NE(bulletin.find("1234"), std::string::npos);
  EXPECT_EQ(text_lines(read_bytes(home / "last10ca.dat")).at(0), cut);
}

#ifndef _WIN32
// A sparse log of 1 GiB of zeros, no line end in it: one line, cut, passed
// over; the run needs no more memory for it than for a short log.
TEST(TransferScanProgram, GibibyteLogWithoutLineEndEndsNormallyInBoundedMemory) {
  TempDir home;
  TempDir current;
  write_bytes(home / "LASTCALL.DAT", joe_record());
  write_bytes(home / "UDLOG1.TXT", "");

  // GNU time reports the peak of the program alone, in KiB.
  const auto peak_kib_of_run = [&] {
    auto run = testing_support::run_last10ca(current.str(), home.str().c_str(),
                                             "/usr/bin/time -f 'peak KiB %M'");
    EXPECT_EQ(run.exit_code, 0) << run.output;
    const std::size_t peak_at = run.output.rfind("peak KiB ");
    EXPECT_NE(peak_at, std::string::npos) << run.output;
    return peak_at == std::string::npos ? -1L : std::stol(run.output.substr(peak_at + 9));
  };
  [[maybe_unused]] const long small_run_kib = peak_kib_of_run();
  std::filesystem::resize_file(home / "UDLOG1.TXT", std::uintmax_t{1} << 30);
  const long peak_kib = peak_kib_of_run();
  // The sanitizers' own memory comes on top in their builds; a run that
  // held the line would need a GiB there too.
#ifdef LAST10CA_SANITIZED
  const long kMostKib = 256 * 1024;
#else
  const long kMostKib = testing_support::peak_memory_bound_kib(small_run_kib);
#endif
  EXPECT_GT(peak_kib, 0);
  EXPECT_LE(peak_kib, kMostKib);
  EXPECT_EQ(text_lines(read_bytes(home / "last10ca.dat")).at(0), "");
}
#endif

}  // namespace

#ifndef _WIN32
// LAST10CA_SIMD changes the search path only: every cap, an unknown one
// too, gives the same bulletin and history file on the sample board.
TEST(TransferScanProgram, SearchWidthCapChangesNoByte) {
  std::string unset_output;
  for (const char* cap : {"", "none", "128", "256", "512", "avx2"}) {
    SCOPED_TRACE(cap);
    TempDir home;
    TempDir current;
    ASSERT_EQ(testing_support::make_sample_board(home.str()), 0);
    const std::string prefix =
        *cap == '\0' ? "unset LAST10CA_SIMD;" : std::string("export LAST10CA_SIMD=") + cap + ";";
    const auto run = testing_support::run_last10ca(current.str(), home.str().c_str(), prefix);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const std::string output =
        read_bytes(current / "LAST10CA.ANS") + read_bytes(home / "last10ca.dat");
    if (*cap == '\0') {
      unset_output = output;
      EXPECT_NE(output.find("cps"), std::string::npos);
    } else {
      EXPECT_EQ(output, unset_output);
    }
  }
}
#endif
