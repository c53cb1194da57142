// The caller log window with the call figures and the row composer: any
// bytes as LASTCALL.DAT. Each record of the window must land in its slot
// with its texts cleaned and its columns at their widths, the slots above
// keep their placeholder rows, and the bulletin made from them keeps its
// shape.
#include <cstdint>
#include <string>

#include "bulletin/bulletin.h"
#include "callerlog/callerlog.h"
#include "fuzz_support.h"
#include "run/run.h"

namespace {

using namespace last10ca;
using fuzzing::visible;

constexpr std::size_t kRecord = 124;
// Ten records of 124 bytes, so a scan covers at most the last ten calls of a longer log.
constexpr std::size_t kWindow = 1240;

// The record at `offset`, zeros past the end of the log.
std::string record_at(std::string_view log, std::size_t offset) {
  std::string record(kRecord, '\0');
  // A log of 130 bytes holds six bytes of its second record; the other 118 stay zero.
  for (std::size_t i = 0; i < kRecord && offset + i < log.size(); ++i) record[i] = log[offset + i];
  return record;
}

// The cast keeps bytes from 128 up positive: 0xC8 reads as 200, where a signed char would turn
// into a huge unsigned number.
unsigned byte_at(const std::string& record, std::size_t offset) {
  return static_cast<unsigned char>(record[offset]);
}

// Each control byte becomes one blank, so the length stays the same and column widths can be
// checked on the result.
std::string cleaned(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (bulletin_checks::is_control_byte(c)) c = ' ';
  }
  return result;
}

// The length byte is capped at the width, and the text is padded with blanks up to it. For the
// 15-wide handle, a length of 200 takes 15 characters, and a length of 3 takes three and adds 12
// blanks, whatever bytes follow in the record.
std::string counted_field(const std::string& record, std::size_t length_offset, std::size_t width) {
  const std::size_t taken = std::min<std::size_t>(byte_at(record, length_offset), width);
  std::string text = cleaned(std::string_view(record).substr(length_offset + 1, taken));
  text.resize(width, ' ');
  return text;
}

// Takes out the colour sequences so that each action letter can be found by its position. Every
// erase shortens the text, so the inner loop ends.
std::string without_marks(std::string actions) {
  for (std::string_view mark : {"\x1b[0;5;31m", "\x1b[0;0;33m", "\x1b[0;31m"}) {
    for (std::size_t at = actions.find(mark); at != std::string::npos; at = actions.find(mark)) {
      actions.erase(at, mark.size());
    }
  }
  return actions;
}

bool is_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "----", blanks and digits followed by K in four characters, or the start
// of a number text of at most four characters.
bool is_amount_text(const std::string& text) {
  if (text == "----") return true;
  if (text.size() == 4 && text.back() == 'K') {
    // The K guarantees a hit, at 3 at the latest. "  7K" gives 2 and leaves "7" to test; "   K"
    // gives 3 and is refused for having no digit.
    const std::size_t digits = text.find_first_not_of(' ');
    return digits < 3 && is_digits(std::string_view(text).substr(digits, 3 - digits));
  }
  return !text.empty() && text.size() <= 4 &&
         text.find_first_not_of("0123456789.") == std::string::npos;
}

void check_filled_row(const CallerRow& row, const std::string& record, int slot) {
  const std::string where = "slot " + std::to_string(slot) + ": ";
  FUZZ_EXPECT(row.node == std::to_string(byte_at(record, 0)), where + "node " + row.node);
  const bool new_user = byte_at(record, 97) < 2;
  FUZZ_EXPECT(row.new_user == (new_user ? 1 : 0), where + "new user flag");
  // The prefix holds an escape byte, which cleaning would blank, so it is joined on after the
  // field is cleaned and takes none of the 15 columns.
  const std::string prefix = new_user ? kNewUserPrefix : "";
  FUZZ_EXPECT(row.handle == prefix + counted_field(record, 1, 15),
              where + "handle " + visible(row.handle));
  FUZZ_EXPECT(row.location == counted_field(record, 32, 20),
              where + "location " + visible(row.location));
  FUZZ_EXPECT(row.time_on == cleaned(record.substr(73, 5)),
              where + "time on " + visible(row.time_on));
  FUZZ_EXPECT(row.time_off == cleaned(record.substr(82, 5)),
              where + "time off " + visible(row.time_off));
  const std::string speed = cleaned(record.substr(91, 5));
  // The one speed shown differently from the record; the leading blank keeps it five characters
  // wide.
  FUZZ_EXPECT(row.baud == (speed == "24000" ? " 2400" : speed),
              where + "baud " + visible(row.baud));
  // Three digits for clock times; times that are none (".5", "7:") may give
  // a fraction, which still takes exactly the three places.
  FUZZ_EXPECT(row.minutes.size() == 3 && cleaned(row.minutes) == row.minutes,
              where + "minutes " + visible(row.minutes));

  const std::string marks = without_marks(row.actions);
  // Offsets and letters pair up by index: byte 100 belongs to U, byte 99 to D. Only the value 1
  // sets a mark; 0, 2 or 255 must all show a dot.
  const std::size_t flag_offsets[] = {100, 99, 103, 104, 102, 101, 110};
  const char letters[] = "UDWCRPL";
  // This comes before the loop because the checks below index all eight marks.
  FUZZ_EXPECT(marks.size() == 8, where + "actions " + visible(row.actions));
  for (std::size_t i = 0; i < 7; ++i) {
    const char wanted = byte_at(record, flag_offsets[i]) == 1 ? letters[i] : '.';
    FUZZ_EXPECT(marks[i] == wanted,
                where + "action mark " + std::to_string(i + 1) + " of " + visible(row.actions));
  }
  FUZZ_EXPECT(marks[7] == (new_user ? '$' : '.'),
              where + "new user mark of " + visible(row.actions));

  // The zero text is built with a count because a literal of NULs would convert to an empty
  // string. Dashes must appear exactly when all four bytes are zero, so even a count of one byte
  // needs a number text.
  const bool uploaded_bytes = record.substr(120, 4) != std::string(4, '\0');
  const bool downloaded_bytes = record.substr(116, 4) != std::string(4, '\0');
  FUZZ_EXPECT(is_amount_text(row.upload_mb) && (row.upload_mb == "----") == !uploaded_bytes,
              where + "upload MB " + visible(row.upload_mb));
  FUZZ_EXPECT(is_amount_text(row.download_mb) && (row.download_mb == "----") == !downloaded_bytes,
              where + "download MB " + visible(row.download_mb));
  // No transfer log is scanned here, so these columns must still be unfilled.
  FUZZ_EXPECT(row.cps == "----" && row.last_transfer_line.empty(), where + "transfer columns");
}

void check_placeholder_row(const CallerRow& row, int slot) {
  const CallerRow placeholder = placeholder_row();
  const bool same = row.node == placeholder.node && row.time_on == placeholder.time_on &&
                    row.time_off == placeholder.time_off && row.handle == placeholder.handle &&
                    row.location == placeholder.location && row.baud == placeholder.baud &&
                    row.actions == placeholder.actions && row.cps == placeholder.cps &&
                    row.minutes == placeholder.minutes && row.upload_mb == placeholder.upload_mb &&
                    row.download_mb == placeholder.download_mb;
  FUZZ_EXPECT(same, "slot " + std::to_string(slot) + " lost its placeholder row");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view log = fuzzing::as_text(data, size);
  const std::string& home = fuzzing::scratch_directory("home");
  // The directory is shared by all inputs of the process; writing truncates the file, so no bytes
  // of a longer earlier log remain.
  fuzzing::write_file(home + "/LASTCALL.DAT", log);

  WorkingState state;
  state.home_directory = home + "\\";
  start_run(state);
  scan_caller_log(state);

  // A record counts once its first two bytes lie inside the log.
  const std::size_t start = size >= kWindow ? size - kWindow : 0;
  int records = 0;
  // Adding to the offset rather than subtracting from the size keeps an empty log from wrapping
  // around. A log of 1300 bytes starts at 60, since the window is measured from the end; one of
  // 125 bytes has a single record.
  for (std::size_t offset = start; offset + 1 < size; offset += kRecord) {
    ++records;
    check_filled_row(state.callers[records], record_at(log, offset), records);
  }
  for (int slot = records + 1; slot <= kBulletinRows; ++slot) {
    check_placeholder_row(state.callers[slot], slot);
  }
  // Three records leave slot 4 current; as many records as there are rows wrap round to slot 1.
  FUZZ_EXPECT(state.current_slot == records % kBulletinRows + 1, "current slot after the scan");
  // The row flags in the state tell this check how many escape bytes each line may hold, so one
  // that slipped through from the log is noticed.
  fuzzing::check_bulletin(bulletin_text(state), state);
  return 0;
}
