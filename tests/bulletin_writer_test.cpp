/*
 * Checks the bulletin byte for byte, both as text and as the file on disk. The tests start from
 * first_run_state, change some caller slots or totals, and compare bulletin_text with what the
 * support helpers expect. Where a single line matters, split_lines cuts the text and the test
 * picks the line by index: the rows begin at index 5 with slot 10, and the two totals lines stand
 * at 19 and 20. The file test runs write_bulletin inside a temporary directory and compares the
 * result with bulletin_text.
 */
#include <gtest/gtest.h>

#include "bulletin/bulletin.h"
#include "run/run.h"
#include "support/expected_bulletin.h"
#include "support/temp_dir.h"

namespace last10ca {
namespace {

using testing_support::ExpectedRow;
using testing_support::ExpectedTotals;

// Slots are numbered from 1, so index 0 of callers is left alone.
WorkingState first_run_state() {
  WorkingState state;
  for (int slot = 1; slot <= kBulletinRows; ++slot) state.callers[slot] = placeholder_row();
  state.todays_totals = DailyTotals{0, "0", "0", 0, 0};
  state.yesterdays_totals = DailyTotals{0, "0000000", "0000000", 0, 0};
  return state;
}

// Drops the CR LF, so a test that compares a whole line adds it back. Empty lines are kept, but a
// final CR LF opens no further line: "a\r\n\r\n" gives "a" and "".
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

TEST(BulletinWriter, AllPlaceholderBulletinIsExactly2771Bytes) {
  std::string text = bulletin_text(first_run_state());
  EXPECT_EQ(text, testing_support::expected_bulletin(testing_support::placeholder_rows()));
  ASSERT_EQ(text.size(), 2771u);

  // Line lengths with their CR LF: banner, header, separator, ten rows,
  // lower separator, legend, empty line, totals, closing byte.
  std::vector<std::size_t> expected_lengths = {100, 114, 102, 136, 86};
  for (int row = 0; row < 10; ++row) expected_lengths.push_back(142);
  // The 22 lengths add up to 2727 bytes, and 22 CR LF pairs add 44, which makes the 2771 checked
  // above.
  for (std::size_t length : {93, 185, 182, 0, 152, 156, 1}) expected_lengths.push_back(length);
  std::vector<std::string> lines = split_lines(text);
  // Stops the test on a mismatch, because the loop below indexes both vectors with the same i.
  ASSERT_EQ(lines.size(), expected_lengths.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].size(), expected_lengths[i]) << "line " << i + 1;
  }
  EXPECT_EQ(text.substr(text.size() - 3), "\x01\r\n");
}

TEST(BulletinWriter, RowsRunFromSlotTenDownToOne) {
  WorkingState state = first_run_state();
  for (int slot = 1; slot <= 3; ++slot) {
    state.callers[slot].node = std::to_string(slot);
    state.callers[slot].handle = "Caller " + std::to_string(slot) + std::string(7, ' ');
  }
  // Slots 10 to 4 are still placeholders and come first, then 3, 2 and 1.
  std::vector<ExpectedRow> rows = testing_support::placeholder_rows(7);
  for (int slot = 3; slot >= 1; --slot) {
    ExpectedRow row;
    row.node = std::to_string(slot);
    row.handle = "Caller " + std::to_string(slot) + "       ";
    rows.push_back(row);
  }
  EXPECT_EQ(bulletin_text(state), testing_support::expected_bulletin(rows));
}

// Slot 10 is the first row printed, hence lines[5]. The writer neither pads nor cuts these
// columns: an upload of "2" takes one byte, so whoever fills the row must set the widths.
TEST(BulletinWriter, ColumnsAreWrittenAsTheyStand) {
  WorkingState state = first_run_state();
  CallerRow& row = state.callers[10];
  row.node = "12";
  row.handle = std::string(kNewUserPrefix) + "Newbie         ";
  row.actions = "\x1b[0;5;31mU\x1b[0;0;33m......\x1b[0;31m$";
  row.upload_mb = "2";
  row.download_mb = "1.25";
  std::string text = bulletin_text(state);
  std::vector<std::string> lines = split_lines(text);
  ExpectedRow expected;
  expected.node = "12";
  expected.handle = "\x1b[0;5;31mNewbie         ";
  expected.actions = "\x1b[0;5;31mU\x1b[0;0;33m......\x1b[0;31m$";
  expected.upload_mb = "2";
  expected.download_mb = "1.25";
  std::string row_text = testing_support::expected_row(expected);
  EXPECT_EQ(lines[5] + "\r\n", row_text);
  // 142 visible-layout bytes, one more node digit, 9 + 25 bytes of colour,
  // three characters fewer in the upload column.
  EXPECT_EQ(lines[5].size(), 142u + 1 + 9 + 25 - 3);
}

struct TotalsCase {
  DailyTotals today;
  DailyTotals yesterday;
  ExpectedTotals shown_today;
  ExpectedTotals shown_yesterday;
};

// The call count and the two texts are filled to 3 and 7 characters but may run over, as
// "12345678" does. The last two counts are filled to 4 and also cut there, keeping the leading
// digits: 12345 shows as 1234.
TEST(BulletinWriter, TotalsAreFilledButOnlyTheCountsAreCut) {
  const TotalsCase cases[] = {
      // 1000 calls fill nothing, 7 calls get two blanks.
      {{1000, "12345", "678", 5, 12345},
       {7, "0000000", "12345678", 99999, 0},
       {"1000", "12345  ", "678    ", "5   ", "1234"},
       {"7  ", "0000000", "12345678", "9999", "0   "}},
      {{17, "", "1", 1234, 42},
       {65535, "7", "", 17, 65535},
       {"17 ", "       ", "1      ", "1234", "42  "},
       {"65535", "7      ", "       ", "17  ", "6553"}},
  };
  for (const TotalsCase& c : cases) {
    WorkingState state = first_run_state();
    state.todays_totals = c.today;
    state.yesterdays_totals = c.yesterday;
    std::vector<std::string> lines = split_lines(bulletin_text(state));
    EXPECT_EQ(lines[19] + "\r\n", testing_support::expected_today_line(c.shown_today));
    EXPECT_EQ(lines[20] + "\r\n", testing_support::expected_yesterday_line(c.shown_yesterday));
  }
}

TEST(BulletinWriter, WritesTheFileIntoTheCurrentDirectory) {
  testing_support::TempDir dir;
  testing_support::ScopedCurrentDirectory here(dir.path);
  // Longer than the 2771-byte bulletin, so old bytes left behind the new text would show up.
  testing_support::write_bytes(dir / "LAST10CA.ANS", std::string(5000, 'x'));
  WorkingState state = first_run_state();
  write_bulletin(state);
  EXPECT_EQ(testing_support::read_bytes(dir / "LAST10CA.ANS"), bulletin_text(state));
  // Exactly one entry means that no second file stays beside the bulletin.
  int files = 0;
  for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(dir.path)) ++files;
  EXPECT_EQ(files, 1);
}

}  // namespace
}  // namespace last10ca
