// The caller log reader and the call figures: records decoded from
// LASTCALL.DAT into the caller table, on real files.
#include "callerlog/callerlog.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bulletin/bulletin.h"
#include "core/error.h"
#include "support/caller_record.h"
#include "support/temp_dir.h"

namespace last10ca {
namespace {

using testing_support::caller_log_bytes;
using testing_support::caller_record;
using testing_support::CallerFields;
using testing_support::numbered_callers;
using testing_support::TempDir;
using testing_support::write_bytes;
using testing_support::write_caller_log;

const std::string kBlankHandle(15, ' ');

// Runs the decoding step alone, for columns copied straight from the record.
CallerRow decoded(const CallerRecord& record) {
  CallerRow row;
  decode_record(record, row);
  return row;
}

// Decoding has to come first, because the minutes are worked out from the times already in the
// row.
CallerRow figured(const CallerRecord& record) {
  CallerRow row = decoded(record);
  derive_call_figures(record, row);
  return row;
}

// --- decoding one record ----------------------------------------------------

struct HandleCase {
  const char* name;
  std::string handle;
  // Without a value, handle_length stays unset in CallerFields; a value lets the length byte
  // disagree with the text.
  std::optional<std::uint8_t> length;
  std::string expected;
};

// The length byte decides how much text counts, up to 15 characters: 5 turns ZOPPAXYZ into ZOPPA
// and ten blanks, and 40 still gives 15. Control bytes and 127 become one blank each, so positions
// do not shift, while bytes from 128 up stay. The test literal is split after \x1f and \x7f
// because the E and F that follow are hex digits and would join the escape; its explicit length of
// 11 keeps the zero byte from ending the string.
TEST(DecodeRecord, HandleIsCutOrFilledToFifteenCharacters) {
  const std::vector<HandleCase> cases = {
      {"empty", "", std::nullopt, kBlankHandle},
      {"length 0 ignores the text", "ZOPPA", 0, kBlankHandle},
      {"short", "ZOPPA", std::nullopt, "ZOPPA          "},
      {"length byte below the text", "ZOPPAXYZ", 5, "ZOPPA          "},
      {"exactly 15", "ABCDEFGHIJKLMNO", std::nullopt, "ABCDEFGHIJKLMNO"},
      {"length 40", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", 40, "ABCDEFGHIJKLMNO"},
      {"escape sequence", "\x1b[2JEVIL", std::nullopt, " [2JEVIL       "},
      {"zero, tab, CR, 31 and 127",
       std::string("A\0B\tC\rD\x1f"
                   "E\x7f"
                   "F",
                   11),
       std::nullopt, "A B C D E F    "},
      {"code page 437 bytes stay", "\xc9\xcd\x80\xff", std::nullopt, "\xc9\xcd\x80\xff           "},
  };
  for (const auto& c : cases) {
    CallerFields fields;
    fields.handle = c.handle;
    fields.handle_length = c.length;
    EXPECT_EQ(decoded(caller_record(fields)).handle, c.expected) << c.name;
  }
}

TEST(DecodeRecord, LocationIsCutOrFilledToTwentyCharacters) {
  struct LocationCase {
    std::string location;
    std::string expected;
  };
  // The 25 letters lose their last five. The escape byte turns into a blank that counts towards
  // the width, so " [31mRED" is 8 characters and gets 12 more.
  const std::vector<LocationCase> cases = {
      {"", std::string(20, ' ')},
      {"BERLIN", "BERLIN              "},
      {"ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRST"},
      {"\x1b[31mRED", " [31mRED            "},
  };
  for (const auto& c : cases) {
    CallerFields fields;
    fields.location = c.location;
    EXPECT_EQ(decoded(caller_record(fields)).location, c.expected) << c.location;
  }
}

TEST(DecodeRecord, NodeIsDecimalTextWithoutBlank) {
  // The values run up to 255, the largest a byte holds, and have one or three digits, so padding
  // to a fixed width would show.
  for (int node : {0, 9, 200, 255}) {
    CallerFields fields;
    fields.node = static_cast<std::uint8_t>(node);
    EXPECT_EQ(decoded(caller_record(fields)).node, std::to_string(node));
  }
}

TEST(DecodeRecord, TimesAreTheirFiveBytesWhateverPrecedesThem) {
  CallerFields fields;
  fields.time_on = "09:05";
  // Split because \x1b followed directly by 7 would be read as one longer hex escape. The five
  // bytes are 1, CR, colon, ESC and 7.
  fields.time_off =
      "1\r:\x1b"
      "7";
  CallerRecord record = caller_record(fields);
  // These two bytes are overwritten after the record is built, with values that do not match a
  // five-character text. Neither may change or shorten the decoded times.
  record.bytes[72] = 'X';
  record.bytes[81] = 3;
  CallerRow row = decoded(record);
  EXPECT_EQ(row.time_on, "09:05");
  EXPECT_EQ(row.time_off, "1 : 7");
}

// Decoding must not reduce a flag to 0 or 1: values such as 2, 7 and 255 have to reach the row
// unchanged.
TEST(DecodeRecord, FlagsKeepTheirRawByteValues) {
  CallerFields fields;
  fields.downloaded = 1;
  fields.uploaded = 2;
  fields.posted_mail = 255;
  fields.read_mail = 1;
  fields.wanted_to_chat = 0;
  fields.chatted = 7;
  fields.lost_carrier = 255;
  CallerRow row = decoded(caller_record(fields));
  EXPECT_EQ(row.downloaded, 1);
  EXPECT_EQ(row.uploaded, 2);
  EXPECT_EQ(row.posted_mail, 255);
  EXPECT_EQ(row.read_mail, 1);
  EXPECT_EQ(row.wanted_to_chat, 0);
  EXPECT_EQ(row.chatted, 7);
  EXPECT_EQ(row.lost_carrier, 255);
}

TEST(DecodeRecord, ByteCountsAreLeastSignificantByteFirst) {
  CallerFields fields;
  fields.bytes_downloaded = 0x12345678;
  // The top bit is set, so a signed 32-bit reading would come out negative.
  fields.bytes_uploaded = 0xFEDCBA98;
  CallerRecord record = caller_record(fields);
  // 0x78 is the lowest byte of 0x12345678, so the downloaded count starts at offset 116 with its
  // least significant byte.
  EXPECT_EQ(record.bytes[116], 0x78);
  EXPECT_EQ(bytes_downloaded(record), 0x12345678u);
  EXPECT_EQ(bytes_uploaded(record), 0xFEDCBA98u);
}

// --- call figures -----------------------------------------------------------

TEST(MinutesOnline, ThreeDigitsClampedToTheColumn) {
  struct MinutesCase {
    std::string on;
    std::string off;
    std::string expected;
  };
  // A negative difference gets one day added: 23:50 to 00:10 is 10 - 1430 = -1420, and adding 1440
  // gives 20. 10:50 to 10:20 becomes 1410 the same way and is clamped to 999. The day is added
  // only once: 99:00 to 00:00 is -5940, still negative at -4500, and gives 000. In "ab:cd" both
  // parts count as 0, so 01:02 is 62 minutes later.
  const std::vector<MinutesCase> cases = {
      {"10:00", "10:45", "045"},
      {"09:58", "10:05", "007"},
      {"23:50", "00:10", "020"},  // past midnight, minutes borrowed
      {"23:30", "00:15", "045"},
      {"12:00", "12:00", "000"},
      {"00:00", "16:39", "999"},
      {"00:00", "16:40", "999"},  // 1000 minutes
      {"00:00", "23:59", "999"},  // 1439 minutes
      {"10:50", "10:20", "999"},  // 23 hours 30
      {"10:20", "10:50", "030"},
      {"     ", "     ", "000"},  // a record cut off by the end of the log
      {std::string(5, '\0'), std::string(5, '\0'), "000"},
      {"99:00", "00:00", "000"},  // a negative total is no clock time
      {"ab:cd", "01:02", "062"},  // texts without a number count as 0
  };
  for (const auto& c : cases) {
    EXPECT_EQ(minutes_online(c.on, c.off), c.expected) << c.on << " to " << c.off;
  }
}

TEST(CallFigures, LineSpeedFixesOnlyTwentyFourThousand) {
  struct SpeedCase {
    std::string raw;
    std::string expected;
  };
  // Only the exact text 24000 is rewritten, to 2400 with a leading blank that keeps the width at
  // five. The other speeds pass through, with control bytes blanked. The explicit length 5 keeps
  // the zero byte in the raw text.
  const std::vector<SpeedCase> cases = {
      {"24000", " 2400"}, {"57600", "57600"},
      {"2400 ", "2400 "}, {std::string("2400\0", 5), "2400 "},
      {" 2400", " 2400"}, {"\x1b[2J0", " [2J0"},
      {"14400", "14400"},
  };
  for (const auto& c : cases) {
    CallerFields fields;
    fields.line_speed = c.raw;
    EXPECT_EQ(figured(caller_record(fields)).baud, c.expected) << c.raw;
  }
}

TEST(CallFigures, NewUserByteBelowTwoMarksANewUser) {
  struct NewUserCase {
    std::uint8_t byte;
    float flag;
  };
  // 1 and 2 are the two sides of the limit: 1 still marks a new user, 2 no longer does.
  for (const auto& c : std::vector<NewUserCase>{{0, 1}, {1, 1}, {2, 0}, {255, 0}}) {
    CallerFields fields;
    fields.new_user = c.byte;
    // The cast makes the message print the byte as a number, not as a character.
    EXPECT_EQ(figured(caller_record(fields)).new_user, c.flag) << int(c.byte);
  }
}

TEST(CallFigures, MinutesComeFromTheRowsTimes) {
  CallerFields fields;
  fields.time_on = "10:00";
  fields.time_off = "10:45";
  EXPECT_EQ(figured(caller_record(fields)).minutes, "045");
}

// --- scanning the log -------------------------------------------------------

const char* const kUntouched = "untouched";

// Marks the node of slots 1 to kBulletinRows with kUntouched, so a test can tell a slot the scan
// has written from one it left alone.
WorkingState state_in(const TempDir& dir) {
  WorkingState state;
  state.home_directory = dir.home();
  for (int slot = 1; slot <= kBulletinRows; ++slot) state.callers[slot].node = kUntouched;
  return state;
}

// Both ends are included; a first above last gives an empty list.
std::vector<int> range(int first, int last) {
  std::vector<int> numbers;
  for (int i = first; i <= last; ++i) numbers.push_back(i);
  return numbers;
}

struct WindowCase {
  const char* name;
  std::string log;
  std::vector<int> callers;  // caller numbers in slots 1, 2, ...; the rest untouched
  // The value of current_slot after the scan. It goes back to 1 once slot 10 is filled.
  int next_slot;
};

TEST(ScanCallerLog, WindowHoldsTheLastTenRecords) {
  std::string twelve = caller_log_bytes(numbered_callers(12));
  // The window is counted back from the end of the file, 10 records of 124 bytes. With 50 stray
  // bytes before 12 records the size is 1538, so reading starts at 298, which is 50 + 2 * 124, the
  // start of record 3. A shorter log is read from its beginning. A partial record at the end
  // counts from two bytes on: 125 bytes hold one record, 126 hold two.
  const std::vector<WindowCase> cases = {
      {"empty", "", {}, 1},
      {"3 records", caller_log_bytes(numbered_callers(3)), range(1, 3), 4},
      {"exactly 1240 bytes", caller_log_bytes(numbered_callers(10)), range(1, 10), 1},
      {"25 records", caller_log_bytes(numbered_callers(25)), range(16, 25), 1},
      {"no multiple of 124", std::string(50, 'x') + twelve, range(3, 12), 1},
      {"1000 bytes", caller_log_bytes(numbered_callers(9)).substr(0, 1000), range(1, 9), 10},
      {"125 bytes", caller_log_bytes(numbered_callers(2)).substr(0, 125), {1}, 2},
      {"126 bytes", caller_log_bytes(numbered_callers(2)).substr(0, 126), {1, 2}, 3},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_bytes(dir / kCallerLogName, c.log);
    WorkingState state = state_in(dir);
    scan_caller_log(state);
    for (int slot = 1; slot <= kBulletinRows; ++slot) {
      std::size_t index = static_cast<std::size_t>(slot - 1);
      // Slots past the end of the expected list must still carry the marker.
      std::string expected =
          index < c.callers.size() ? std::to_string(c.callers[index]) : kUntouched;
      EXPECT_EQ(state.callers[slot].node, expected) << c.name << ", slot " << slot;
    }
    EXPECT_EQ(state.current_slot, c.next_slot) << c.name;
    // Scanning must leave the bytes of the log as they were.
    EXPECT_EQ(testing_support::read_bytes(dir / kCallerLogName), c.log) << c.name;
  }
}

// Runs one record through the whole scan, so decoding and derived figures are checked together.
// The new-user byte 0 puts the colour prefix before the handle, outside its 15 characters.
TEST(ScanCallerLog, FillsEveryColumnOfTheSlot) {
  TempDir dir;
  CallerFields fields;
  fields.node = 4;
  fields.handle = "ZOPPA";
  fields.location = "\x1b[2JKOELN";
  fields.time_on = "23:50";
  fields.time_off = "00:10";
  fields.line_speed = "24000";
  fields.new_user = 0;
  fields.uploaded = 1;
  fields.downloaded = 2;
  fields.lost_carrier = 1;
  fields.bytes_uploaded = 512;
  fields.bytes_downloaded = 1572864;
  write_caller_log(dir / kCallerLogName, {caller_record(fields)});
  WorkingState state = state_in(dir);
  // The scan has no figure for this column, so the dashes set here must still stand afterwards.
  state.callers[1].cps = "----";
  scan_caller_log(state);
  const CallerRow& row = state.callers[1];
  EXPECT_EQ(row.node, "4");
  EXPECT_EQ(row.handle, std::string(kNewUserPrefix) + "ZOPPA          ");
  EXPECT_EQ(row.location, " [2JKOELN           ");
  EXPECT_EQ(row.time_on, "23:50");
  EXPECT_EQ(row.time_off, "00:10");
  EXPECT_EQ(row.minutes, "020");
  EXPECT_EQ(row.baud, " 2400");
  EXPECT_EQ(row.new_user, 1);
  EXPECT_EQ(row.downloaded, 2);
  // The uploaded flag of 1 shows as a coloured U in first place and lost carrier as L in seventh.
  // The downloaded flag is 2, which the row keeps but which shows only as a dot.
  EXPECT_EQ(row.actions, "\x1b[0;5;31mU\x1b[0;0;33m.....L\x1b[0;31m$");
  // 512 bytes are half a kilobyte and show as 1K; 1572864 bytes are 1.5 * 1048576 and show as 1.5.
  EXPECT_EQ(row.upload_mb, "  1K");
  EXPECT_EQ(row.download_mb, "1.5");
  EXPECT_EQ(row.cps, "----");
  EXPECT_EQ(state.callers[2].node, kUntouched);
}

// A record with only its first bytes in the file reads the rest as zeros,
// which blank out and make a new user.
TEST(ScanCallerLog, CutOffRecordReadsZerosPastTheEnd) {
  struct CutCase {
    const char* name;
    std::string log;
    int slot;
    std::string handle;
  };
  // 1000 bytes are 8 whole records (992) and 8 bytes of the ninth, enough for the node and the six
  // letters of CALLER. 126 bytes leave 2 for the second record, so its node survives but no handle
  // text.
  std::vector<CutCase> cases = {
      {"1000 bytes", caller_log_bytes(numbered_callers(9)).substr(0, 1000), 9, "CALLER         "},
      {"126 bytes", caller_log_bytes(numbered_callers(2)).substr(0, 126), 2, kBlankHandle},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_bytes(dir / kCallerLogName, c.log);
    WorkingState state = state_in(dir);
    scan_caller_log(state);
    const CallerRow& row = state.callers[c.slot];
    EXPECT_EQ(row.node, std::to_string(c.slot)) << c.name;
    EXPECT_EQ(row.handle, kNewUserPrefix + c.handle) << c.name;
    EXPECT_EQ(row.location, std::string(20, ' ')) << c.name;
    EXPECT_EQ(row.time_on, "     ") << c.name;
    EXPECT_EQ(row.time_off, "     ") << c.name;
    EXPECT_EQ(row.minutes, "000") << c.name;
    EXPECT_EQ(row.baud, "     ") << c.name;
    // With no flag set there are seven plain dots and no colour codes around a letter.
    EXPECT_EQ(row.actions, ".......\x1b[0;31m$") << c.name;
    // A byte count of zero shows as dashes, not as a figure.
    EXPECT_EQ(row.upload_mb, "----") << c.name;
    EXPECT_EQ(row.download_mb, "----") << c.name;
  }
}

TEST(ScanCallerLog, MissingLogIsCreatedEmpty) {
  TempDir dir;
  WorkingState state = state_in(dir);
  scan_caller_log(state);
  // Has to stop the test when the file is absent, because file_size throws for a missing path.
  ASSERT_TRUE(std::filesystem::exists(dir / kCallerLogName));
  EXPECT_EQ(std::filesystem::file_size(dir / kCallerLogName), 0u);
  for (int slot = 1; slot <= kBulletinRows; ++slot) {
    EXPECT_EQ(state.callers[slot].node, kUntouched) << slot;
  }
  // With no record read, the next slot to fill is still the first.
  EXPECT_EQ(state.current_slot, 1);
}

TEST(ScanCallerLog, MissingHomeDirectoryEndsTheRun) {
  TempDir dir;
  WorkingState state = state_in(dir);
  // The directory is named but never made. Unlike a missing log, which is created, this has to end
  // in a RunError.
  state.home_directory = (dir / "NOSUCHDIR").string() + "\\";
  EXPECT_THROW(scan_caller_log(state), RunError);
}

}  // namespace
}  // namespace last10ca
