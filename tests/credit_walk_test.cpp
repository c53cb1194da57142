// The plain walk of credit_walk.h against the fast scan, on many generated
// boards: both must credit the same lines to the same rows and leave the
// same resume lines, on every search path of this CPU. The boards are made
// of what the rules turn on: handles in both cases and with bytes above 127,
// times just inside and just outside the calls, markers in both cases,
// resume lines found in the middle, at the end, twice or not at all, lines
// without CR or LF, long lines and the end-of-file byte.
#include "transfers/credit_walk.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/state.h"
#include "platform/platform.h"
#include "run/run.h"
#include "support/temp_dir.h"
#include "transfers/name_search.h"
#include "transfers/transfers.h"

namespace {

using namespace last10ca;
using testing_support::TempDir;
using testing_support::write_bytes;

struct Generator {
  std::mt19937 random;

  int below(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); }
  bool one_in(int count) { return below(count) == 0; }
  template <typename T>
  const T& pick(const std::vector<T>& items) {
    return items[static_cast<std::size_t>(below(static_cast<int>(items.size())))];
  }

  std::string clock(int hour, int minute) {
    std::string text = "00:00";
    text[0] = static_cast<char>('0' + hour / 10);
    text[1] = static_cast<char>('0' + hour % 10);
    text[3] = static_cast<char>('0' + minute / 10);
    text[4] = static_cast<char>('0' + minute % 10);
    return text;
  }
};

const std::vector<std::string> kHandles = {"Joe",      "JOE X",    "A",        "Ann Marie",
                                           "\xc1ngel", "\xe1ngel", "dEADbEEF", "Jo"};
const std::vector<std::string> kSpellings = {"joe",      "JOE",      "joe x",    "a",  "ANN MARIE",
                                             "\xc1NGEL", "\xe1ngel", "deadbeef", "JO", "nobody"};
const std::vector<std::string> kMarkers = {" up ",         " down ",     " UP ",
                                           " downloaded ", " up  down ", " "};

// A row with a call of up to an hour, sometimes past midnight.
CallerRow generated_row(Generator& generator) {
  CallerRow row = placeholder_row();
  row.handle = generator.pick(kHandles);
  row.handle.resize(15, ' ');
  const int on = generator.below(24 * 60);
  const int off = (on + generator.below(61)) % (24 * 60);
  row.time_on = generator.clock(on / 60, on % 60);
  row.time_off = generator.clock(off / 60, off % 60);
  const int marks = generator.below(4);
  row.actions = std::string(marks & 1 ? "U" : ".") + (marks & 2 ? "D" : ".") + "......";
  return row;
}

std::string generated_line(Generator& generator, const WorkingState& state) {
  // Mostly near one of the calls, so that times fall just inside and outside.
  const CallerRow& row = state.callers[static_cast<std::size_t>(1 + generator.below(10))];
  int minute = (row.time_on[0] - '0') * 600 + (row.time_on[1] - '0') * 60 +
               (row.time_on[3] - '0') * 10 + (row.time_on[4] - '0');
  minute = (minute + generator.below(70) - 5 + 24 * 60) % (24 * 60);
  std::string line = "12-22-2026 " + generator.clock(minute / 60, minute % 60);
  if (generator.one_in(20)) line = "garbage";
  line += generator.pick(kMarkers) + generator.pick(kSpellings) + " FILE.ZIP";
  if (!generator.one_in(10)) line += " conf:" + std::to_string(generator.below(3));
  line += " " + std::to_string(generator.below(40000)) + " cps";
  if (generator.one_in(200)) line += std::string(kLongestLine, 'x');
  return line;
}

struct GeneratedBoard {
  WorkingState state;
  std::vector<std::vector<std::string>> logs;  // by node; empty: no log
};

GeneratedBoard generated_board(Generator& generator, const TempDir& home) {
  GeneratedBoard board;
  board.state.home_directory = home.home();
  for (int slot = 1; slot <= kBulletinRows; ++slot) {
    board.state.callers[static_cast<std::size_t>(slot)] = generated_row(generator);
  }
  for (int node = 0; node <= kHighestNode; ++node) {
    const std::string name = "UDLOG" + std::to_string(node) + ".TXT";
    std::vector<std::string> lines;
    if (generator.one_in(3)) {
      board.logs.push_back(lines);
      continue;
    }
    const int count = generator.below(30);
    for (int i = 0; i < count; ++i) lines.push_back(generated_line(generator, board.state));
    // A line twice, so that the first of them is the one the resume rule takes.
    if (count > 2 && generator.one_in(4)) lines.push_back(lines[1]);
    std::string text;
    for (const std::string& line : lines) text += line + (generator.one_in(15) ? "\n" : "\r\n");
    if (!text.empty() && generator.one_in(6)) text.resize(text.size() - 2);
    if (generator.one_in(15))
      text +=
          "\x1a"
          "12-22-2026 10:00 up joe conf:0 1 cps\r\n";
    write_bytes(home / name, text);
    std::string& resume = board.state.resume_lines[static_cast<std::size_t>(node)];
    switch (generator.below(5)) {
      case 0:
        resume.clear();
        break;
      case 1:
        resume = "a line of no log";
        break;
      default:
        if (!lines.empty()) resume = generator.pick(lines);
    }
    board.logs.push_back(lines);
  }
  return board;
}

void expect_same_credits(const WorkingState& scanned, const WorkingState& walked, unsigned seed) {
  for (int slot = 1; slot <= kBulletinRows; ++slot) {
    const auto s = static_cast<std::size_t>(slot);
    EXPECT_EQ(walked.callers[s].cps, scanned.callers[s].cps) << "seed " << seed << " slot " << slot;
    EXPECT_EQ(walked.callers[s].last_transfer_line, scanned.callers[s].last_transfer_line)
        << "seed " << seed << " slot " << slot;
  }
  for (int node = 0; node <= kHighestNode; ++node) {
    const auto n = static_cast<std::size_t>(node);
    EXPECT_EQ(walked.resume_lines[n], scanned.resume_lines[n])
        << "seed " << seed << " node " << node;
  }
}

TEST(CreditWalk, CreditsAndResumeLinesEqualTheFastScansOnGeneratedBoards) {
  int credited_rows = 0;
  int found_resume_lines = 0;
  for (unsigned seed = 1; seed <= 400; ++seed) {
    Generator generator{std::mt19937(seed)};
    TempDir home;
    const GeneratedBoard board = generated_board(generator, home);
    WorkingState walked = board.state;
    TransferWalk walk;
    walk_transfer_logs(walked, walk);
    for (const LogWalk& log : walk.logs) found_resume_lines += log.resume_line_counts ? 1 : 0;
    for (int slot = 1; slot <= kBulletinRows; ++slot) {
      credited_rows += walk.rows[static_cast<std::size_t>(slot)].credited.node >= 0 ? 1 : 0;
    }
    for (const SimdPath path : search_paths_of_this_cpu()) {
      WorkingState scanned = board.state;
      scan_transfer_logs(scanned, {.path = path});
      expect_same_credits(scanned, walked, seed);
    }
  }
  // The boards reach the cases that matter.
  EXPECT_GT(credited_rows, 400);
  EXPECT_GT(found_resume_lines, 200);
}

// The walk's own account, on a log small enough to follow by hand.
TEST(CreditWalk, TellsTheCreditedLineTheResumeLineAndTheNearestLineOutsideTheCall) {
  TempDir home;
  WorkingState state;
  state.home_directory = home.home();
  for (int slot = 1; slot <= kBulletinRows; ++slot) {
    state.callers[static_cast<std::size_t>(slot)] = placeholder_row();
  }
  CallerRow& joe = state.callers[1];
  joe.handle = "Joe            ";
  joe.time_on = "10:00";
  joe.time_off = "10:30";
  joe.actions = "U.......";
  CallerRow& ann = state.callers[2];
  ann.handle = "Ann            ";
  ann.time_on = "23:50";
  ann.time_off = "00:20";
  ann.actions = ".D......";
  write_bytes(home / "UDLOG1.TXT",
              "12-22-2026 10:05 joe up OLD.ZIP conf:0 100 cps\r\n"
              "12-22-2026 10:10 JOE up A.ZIP conf:0 1800 cps\r\n"
              "12-22-2026 00:05 ann down B.ZIP conf:0 950 cps\r\n"
              "12-22-2026 23:40 ann down B.ZIP conf:0 950 cps\r\n");
  state.resume_lines[1] = "12-22-2026 10:10 JOE up A.ZIP conf:0 1800 cps";
  TransferWalk walk;
  walk_transfer_logs(state, walk);
  ASSERT_EQ(walk.logs.size(), 10u);
  const LogWalk& log = walk.logs[1];
  EXPECT_TRUE(log.exists);
  EXPECT_EQ(log.resume_line_at, 2);
  EXPECT_TRUE(log.resume_line_counts);
  EXPECT_EQ(log.credited_from, 2);
  EXPECT_EQ(log.lines, 4);
  EXPECT_FALSE(walk.logs[0].exists);
  EXPECT_EQ(walk.rows[1].credited.number, 2);
  EXPECT_EQ(walk.rows[1].cps, "1800");
  EXPECT_EQ(state.callers[1].cps, "1800");
  // Line 1 lies before the resume line and is not looked at.
  EXPECT_EQ(walk.rows[1].naming_lines, 1);
  // 00:05 is after midnight within a call from 23:50 to 00:20, which the
  // time rule leaves out (2420 is its end, and 5 lies before 23:50): it is
  // the nearest line, 15 minutes into the call, before 23:40, ten minutes
  // before the call.
  EXPECT_EQ(walk.rows[2].credited.node, -1);
  EXPECT_EQ(walk.rows[2].naming_lines, 2);
  EXPECT_EQ(walk.rows[2].inside_lines, 0);
  EXPECT_EQ(walk.rows[2].nearest_outside.number, 3);
  EXPECT_TRUE(walk.rows[2].away.past_midnight);
  EXPECT_EQ(walk.rows[2].away.minutes, 15);
  // Slot 1's credited line is node 1's resume line afterwards.
  EXPECT_EQ(log.resume_line_after, "12-22-2026 10:10 JOE up A.ZIP conf:0 1800 cps");
}

// A call from 10:00 to 10:30, and one from 23:50 to 00:20 (its end 2420):
// a time of the next day counts where it is the nearer reading.
TEST(CreditWalk, DistanceFromACall) {
  const CallWindow day{1000, 1030};
  const CallWindow midnight{2350, 2420};
  const struct {
    const CallWindow* call;
    float time;
    long minutes;
    bool past_midnight;
  } cases[] = {
      {&day, 1000, 0, false},       {&day, 1030, 0, false},      {&day, 1031, 1, false},
      {&day, 1100, 30, false},      {&day, 959, -1, false},      {&day, 900, -60, false},
      {&day, 0, -600, false},       {&midnight, 2355, 0, false}, {&midnight, 5, 15, true},
      {&midnight, 20, 30, true},    {&midnight, 21, 1, false},   {&midnight, 100, 40, false},
      {&midnight, 2340, -10, false}};
  for (const auto& c : cases) {
    const CallDistance away = distance_from_call(*c.call, c.time);
    EXPECT_EQ(away.minutes, c.minutes) << c.time;
    EXPECT_EQ(away.past_midnight, c.past_midnight) << c.time;
  }
}

}  // namespace
