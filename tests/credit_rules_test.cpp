// The credit rules one at a time, on single lines and rows: the markers, the
// handle in any case, the time window, the cps figure, the last transfer
// line and the resume rule.
#include "transfers/credit_rules.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin/bulletin.h"
#include "core/state.h"
#include "run/run.h"

namespace {

using last10ca::CallerRow;
using last10ca::slot_bit;
using last10ca::WorkingState;

// A row as the caller log scan leaves it: handle filled to 15 characters,
// actions composed from the flags.
CallerRow caller(const std::string& name, const std::string& time_on, const std::string& time_off,
                 bool uploaded, bool downloaded) {
  // Fields not set below keep whatever placeholder_row() puts in them.
  CallerRow row = last10ca::placeholder_row();
  // Fifteen blanks are added before the cut, so a short name is padded and a long one loses its
  // end: "Joe" gets 12 blanks behind it.
  row.handle = (name + std::string(15, ' ')).substr(0, 15);
  row.time_on = time_on;
  row.time_off = time_off;
  row.uploaded = uploaded ? 1 : 0;
  row.downloaded = downloaded ? 1 : 0;
  // This has to come after the flags are set, since the actions are made from them. A test that
  // changes a flag later must compose the row again.
  last10ca::compose_row(row, 0, 0);
  return row;
}

// Puts the given rows into slots 1 and up, in order, and fills the other bulletin slots with
// placeholders. The number of rows is not checked, so a caller must not pass more than
// kBulletinRows.
WorkingState table_of(const std::vector<CallerRow>& rows) {
  WorkingState state;
  for (int slot = 1; slot <= last10ca::kBulletinRows; ++slot) {
    state.callers[slot] = last10ca::placeholder_row();
  }
  // Slots count from 1, the vector from 0: the first row listed in a test is the one that
  // slot_bit(1) stands for.
  for (std::size_t i = 0; i < rows.size(); ++i) state.callers[i + 1] = rows[i];
  return state;
}

// Time at columns 12 to 16.
std::string line_at_time(const std::string& time, const std::string& middle) {
  // The date and a blank take 11 characters, which puts the time at column 12. The blank after the
  // middle part also closes a marker at its end, so "joe up" becomes "joe up " and counts as an
  // upload.
  return "05-16-1995 " + time + ":07 " + middle + " GAME.ZIP 123456 conf:1 1800 cps";
}

// A marker needs a real blank on both sides; a tab or the start or end of the line will not do. In
// "up down " only the second word has both. One blank may serve two markers, so " up down " is an
// upload and a download at once.
TEST(CreditRulesMarkers, AreExactlyUpAndDownBetweenBlanks) {
  struct Case {
    std::string_view line;
    bool upload;
    bool download;
  } const cases[] = {
      {"x up y", true, false},    {"x down y", false, true},    {"x UP y", false, false},
      {"x DOWN y", false, false}, {"x upload y", false, false}, {"x downloaded y", false, false},
      {"x  down", false, false},  {"up down ", false, true},    {" up down ", true, true},
      {"x\tup y", false, false},  {" up  down ", true, true},   {"", false, false},
      {" down", false, false},    {"down ", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(last10ca::is_upload_line(c.line), c.upload) << c.line;
    EXPECT_EQ(last10ca::is_download_line(c.line), c.download) << c.line;
  }
}

// The name is given in upper case and only the text is folded to it. A match needs no word
// boundary: "JOE" is found inside "xjOEx".
TEST(CreditRulesNames, MatchOnlyLettersAToZInEitherCase) {
  struct Case {
    std::string_view text;
    std::string_view name;
    bool found;
  } const cases[] = {
      {"05 JOE up", "JOE", true},
      {"05 joe up", "JOE", true},
      {"xjOEx", "JOE", true},
      {"JO E", "JOE", false},
      {"J", "J", true},
      {"j", "J", true},
      {"abc", "J", false},
      // Bytes that differ from a letter only in bit 0x20 are not letters.
      {"`", "@", false},
      {"@", "@", true},
      {"{", "[", false},
      {"\xe1", "\xc1", false},
      {"\xc1", "\xc1", true},
      {"", "J", false},
      {"JO", "JOE", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(last10ca::contains_name(c.text, c.name), c.found) << c.text << " / " << c.name;
  }
  // Positions count from 0. One past the end of the text, as 5 in "Jo", must give false.
  EXPECT_TRUE(last10ca::name_stands_at("xJoe", 1, "JOE"));
  EXPECT_FALSE(last10ca::name_stands_at("xJoe", 2, "JOE"));
  EXPECT_FALSE(last10ca::name_stands_at("Jo", 5, "JOE"));
}

// A time is hours times 100 plus minutes, so 23:55 is 2355 and 00:05 is 5.
TEST(CreditRulesTime, LineTimeIsColumnsTwelveToSixteen) {
  EXPECT_EQ(last10ca::line_time("05-16-1995 23:55:07 joe up"), 2355);
  EXPECT_EQ(last10ca::line_time("05-16-1995 00:05:07 joe up"), 5);
  // A piece that is no number counts as 0; a number is read as far as it goes.
  EXPECT_EQ(last10ca::line_time("05-16-1995 ab:05"), 5);
  // The hours' two columns hold "7:", which reads as 7, and the minutes' columns hold "30", giving
  // 730.
  EXPECT_EQ(last10ca::line_time("05-16-1995 7::30"), 730);
  EXPECT_EQ(last10ca::line_time("short"), 0);
  // The strict reading takes four digits or nothing. It answers -1 and not 0 for the rest, because
  // 0 is the proper value of 00:00.
  EXPECT_EQ(last10ca::clock_digits_of("05-16-1995 23:55"), 2355);
  EXPECT_EQ(last10ca::clock_digits_of("05-16-1995 23:5"), -1);
  EXPECT_EQ(last10ca::clock_digits_of("05-16-1995 7::30"), -1);
}

// Every pair of bytes at the hours' place and at the minutes', the other
// two digits: four digits give their value, anything else none; and where
// the four are digits the value is line_time()'s.
TEST(CreditRulesTime, ClockDigitsAreToldOfEveryPairOfBytes) {
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      const bool digits = first >= '0' && first <= '9' && second >= '0' && second <= '9';
      const int pair = (first - '0') * 10 + (second - '0');
      std::string line = "05-16-1995 12:34:56 joe up";
      line[11] = static_cast<char>(first);
      line[12] = static_cast<char>(second);
      // Digits are not checked against a real clock: the pair "99" must give 9934 here.
      ASSERT_EQ(last10ca::clock_digits_of(line), digits ? pair * 100 + 34 : -1)
          << first << " " << second;
      // Start again from a good line, or the hours changed above would spoil the minutes' check.
      line = "05-16-1995 12:34:56 joe up";
      line[14] = static_cast<char>(first);
      line[15] = static_cast<char>(second);
      ASSERT_EQ(last10ca::clock_digits_of(line), digits ? 1200 + pair : -1)
          << first << " " << second;
    }
  }
  // The slash is the byte just below '0', and 99:99 is the highest value that four digits can
  // give.
  for (const char* line : {"05-16-1995 00:00", "05-16-1995 09:59", "05-16-1995 99:99 x",
                           "05-16-1995 12:3/", "05-16-1995 1:230", "05-16-1995 \xff\xff:00"}) {
    const int time = last10ca::clock_digits_of(line);
    if (time >= 0) {
      EXPECT_EQ(static_cast<float>(time), last10ca::line_time(line)) << line;
    }
  }
}

// A call past midnight gets 2400 added to its end, so 00:20 becomes 2420. The line's time is not
// raised to match: 00:05 stays 5, lies before 2350 and does not fit. A call that starts and ends
// at 10:00 still holds that one minute.
TEST(CreditRulesTime, CallWindowHoldsItsEnds) {
  struct Case {
    const char* on;
    const char* off;
    float time;
    bool fits;
  } const cases[] = {
      {"23:50", "00:20", 2355, true},  {"23:50", "00:20", 5, false},
      {"23:50", "00:20", 2420, true},  {"23:50", "00:20", 2349, false},
      {"10:00", "10:00", 1000, true},  {"10:00", "10:00", 1001, false},
      {"10:00", "10:00", 959, false},  {"10:00", "10:30", 1030, true},
      {"10:00", "10:30", 1031, false},
  };
  for (const Case& c : cases) {
    const last10ca::CallWindow call =
        last10ca::call_window(caller("Joe", c.on, c.off, true, false));
    EXPECT_EQ(last10ca::time_fits(call, c.time), c.fits) << c.on << "-" << c.off << " " << c.time;
  }
  EXPECT_EQ(last10ca::call_window(caller("Joe", "23:50", "00:20", true, false)).off, 2420);
}

// The range of line times that the scan's table is filled from lets in
// exactly the times that the rule does, for every window a caller log can
// give: whole and fractional ends, ends outside the day's times, an empty
// window, infinities and NaN (a garbled time column).
TEST(CreditRulesTime, TimesFittingACallAreTheOnesTheRuleLetsIn) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // {-50, 3.5F} must come out as 0 to 3, while {5.2F, 5.8F} holds no whole time at all.
  // Comparisons with NaN are false, so the outcome there depends on how the rule compares, and the
  // range has to follow it.
  const last10ca::CallWindow windows[] = {
      {1000, 1030}, {2350, 2420},   {0, 0},       {9999, 9999}, {9998.5F, 12000}, {-50, 3.5F},
      {-3, -1},     {10001, 10005}, {5.2F, 5.8F}, {7, 6},       {-inf, inf},      {nan, 100},
      {100, nan},   {inf, inf},     {-inf, -inf}, {0.5F, 0.5F}, {-0.0F, 0.0F},    {1e30F, 1e31F}};
  for (const last10ca::CallWindow& call : windows) {
    const last10ca::ClockRange range = last10ca::clock_times_fitting(call);
    for (int time = 0; time < last10ca::kClockTimes; ++time) {
      // Both ends of the range belong to it, so a window that no time fits needs a range that
      // matches none of the times tried.
      const bool in_range = time >= range.first && time <= range.last;
      ASSERT_EQ(in_range, last10ca::time_fits(call, static_cast<float>(time)))
          << call.on << "-" << call.off << " at " << time;
    }
  }
}

// The column is four wide and ends at the fifth-last character, whatever the last four are: 12345
// loses its first digit, 950 gets a blank in front, and "abcd" shifts the result to "800 ".
// Without "conf:" it is dashes. In the last case the fifth-last character is the 1 of "conf:1", so
// no figure follows it and the column stays blank.
TEST(CreditRulesCps, IsTheFigureUpToTheFifthLastCharacter) {
  struct Case {
    std::string_view line;
    const char* cps;
  } const cases[] = {
      {"joe up conf:1 1800 cps", "1800"},   {"joe up conf:1 950 cps", " 950"},
      {"joe up conf:1 12345 cps", "2345"},  {"joe up conf:12 1800 abc", "1800"},
      {"joe up conf:12 1800 abcd", "800 "}, {"joe up 1800 cps", "----"},
      {"joe up conf:1 cps", "    "},
  };
  for (const Case& c : cases) EXPECT_EQ(last10ca::cps_column(c.line), c.cps) << c.line;
}

// One line may credit several rows, as each slot is judged by itself. At 10:25 "joe down" reaches
// slot 3, and also slot 4, whose name "J" occurs in "joe". Name and marker need not stand
// together: "ann up jo down" credits Ann as a downloader because " down " is somewhere in the
// line.
TEST(CreditRulesLine, CreditsByDirectionNameAndTime) {
  const WorkingState state = table_of({
      caller("Joe", "10:00", "10:30", true, false),
      caller("Ann", "10:00", "10:30", false, true),
      caller("Joe", "10:20", "11:00", true, true),
      caller("J", "10:00", "10:30", false, true),
  });
  const last10ca::CreditNames names = last10ca::credit_names(state);
  struct Case {
    std::string line;
    last10ca::SlotSet slots;
  } const cases[] = {
      {line_at_time("10:05", "JOE up"), slot_bit(1)},
      {line_at_time("10:25", "joe up"), slot_bit(1) | slot_bit(3)},
      {line_at_time("10:25", "joe down"), slot_bit(3) | slot_bit(4)},
      {line_at_time("10:05", "ann down"), slot_bit(2)},
      {line_at_time("10:05", "ann up"), 0},
      {line_at_time("10:05", "ann downloaded"), 0},
      {line_at_time("10:05", "joe UP"), 0},
      {line_at_time("10:45", "joe up"), slot_bit(3)},
      {line_at_time("09:59", "joe up ann down"), 0},
      {line_at_time("10:05", "ann up jo down"), slot_bit(2) | slot_bit(4)},
      {line_at_time("10:05", "x down"), 0},
  };
  for (const Case& c : cases) {
    const last10ca::LineCredit credit = last10ca::line_credit(names, c.line);
    EXPECT_EQ(credit.slots, c.slots) << c.line;
    // A line that credits nobody leaves the cps empty, not dashes or blanks.
    EXPECT_EQ(credit.cps, c.slots != 0 ? "1800" : "") << c.line;
  }
}

TEST(CreditRulesNames, ComeFromActionsAndTrimmedUpperCaseHandles) {
  // The new_user flag is set after caller() has composed the row, hence the second compose_row().
  // A new user's upload must still give an uploader name.
  CallerRow new_user = caller("Newbie", "10:00", "10:30", true, false);
  new_user.new_user = 1;
  last10ca::compose_row(new_user, 0, 0);
  const WorkingState state = table_of({caller("Joe Bloggs", "10:00", "10:30", true, false),
                                       caller("Ann", "10:00", "10:30", false, true),
                                       caller("Nobody", "10:00", "10:30", false, false), new_user});
  const last10ca::CreditNames names = last10ca::credit_names(state);
  EXPECT_EQ(names.uploader[1], "JOE BLOGGS");
  EXPECT_EQ(names.downloader[1], "");
  EXPECT_EQ(names.downloader[2], "ANN");
  EXPECT_EQ(names.uploader[3], "");
  EXPECT_EQ(names.downloader[3], "");
  EXPECT_EQ(names.uploader[4], "NEWBIE");
  // Slot 3 moved no files, so its bit is missing and it can never be matched by name.
  EXPECT_EQ(names.named, slot_bit(1) | slot_bit(2) | slot_bit(4));
}

TEST(CreditRulesRow, TakesTheCpsAndTheWholeLine) {
  CallerRow row = caller("Joe", "10:00", "10:30", true, false);
  const std::string line = line_at_time("10:05", "joe up");
  // The line is kept whole because a row's last transfer line can become the resume line, which a
  // later run has to find again in the log.
  last10ca::credit_row(row, line);
  EXPECT_EQ(row.cps, "1800");
  EXPECT_EQ(row.last_transfer_line, line);
}

// The second argument is the offset at which the line starts. Just one CR goes, and only together
// with an LF: "ab\r" at the end of the text keeps its CR, and "ab\r\r\n" keeps the first of two.
TEST(CreditRulesLines, EndAtLfWithoutCrAndAreCutToTheLongestLine) {
  EXPECT_EQ(last10ca::line_at("ab\r\ncd", 0), "ab");
  EXPECT_EQ(last10ca::line_at("ab\r\ncd", 4), "cd");
  EXPECT_EQ(last10ca::line_at("ab\r", 0), "ab\r");
  EXPECT_EQ(last10ca::line_at("ab\r\r\n", 0), "ab\r");
  std::string long_line(last10ca::kLongestLine, 'x');
  long_line += "yz\r\n";
  // The written-out 32767 also pins kLongestLine: a different value would give another number of
  // x's and fail here.
  EXPECT_EQ(last10ca::line_at(long_line, 0), std::string(32767, 'x'));
}

// An empty text, one with an LF inside or one above 32767 characters can never equal a line as
// line_at() returns it, so it is ruled out without a search. A resume line that is found but is
// the log's last does not count.
TEST(CreditRulesResume, LineMustBeInTheLogWithALineAfterIt) {
  EXPECT_FALSE(last10ca::may_be_in_log(""));
  EXPECT_FALSE(last10ca::may_be_in_log("a\nb"));
  EXPECT_TRUE(last10ca::may_be_in_log(std::string(32767, 'x')));
  EXPECT_FALSE(last10ca::may_be_in_log(std::string(32768, 'x')));
  EXPECT_TRUE(last10ca::resume_line_counts(true, true));
  EXPECT_FALSE(last10ca::resume_line_counts(true, false));
  EXPECT_FALSE(last10ca::resume_line_counts(false, false));
  WorkingState state = table_of({});
  state.callers[1].last_transfer_line = "slot one's line";
  state.callers[2].last_transfer_line = "slot two's line";
  // Slot 1 alone decides the new resume line, even when other rows have one too.
  EXPECT_EQ(last10ca::resume_line_after_log(state), "slot one's line");
}

}  // namespace
