// The bulletin as the board's callers must get it, put together from the
// screen's literal lines byte by byte, independently of the program's code.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// Joins fixed screen lines, caller rows and two totals lines into one string that a test can
// compare byte for byte with real output. `expected_bulletin` sets the order: banner, header and
// separator, one `expected_row` per entry, legend, today, yesterday, closing byte. No function
// pads, cuts or checks a value, so a test passes each text exactly as wide as it should appear.
// Colour codes count as content: two strings that look alike on screen can still differ.
inline const std::string kBannerLine1 = "\x1b[2J\x1b[0;1;32m1.18b   \x1b[0;31m\xB7 \xD6\xB7   \xB7  \xD6\xB7 \xD6\xB7 \xB7    \xD6\xB7 \xD6\xB7 \xB7  \xB7  \xD6\xB7 \xD2\xB7 \xD6\xB7\x1b[10C\x1b[0;32mTHAT'S A ZoPpA TOOL";
// A `\x` escape swallows every hex digit after it, so text starting with 0-9 or A-F right behind
// one needs a separate literal.
inline const std::string kBannerLine2 = "\x1b[31;44m        \xBA \xBA\xBA   \xBA  \xD6\xB6 \xD3\xB7 \xD7\xC4   \xBA  \xD6\xB6 \xBA  \xBA  \xC7\xBD \xBA  \xD3\xB7       \x1b[1;40m   \x1b[0mCODE : \x1b[0;44m ZEBRiNO Q. \x1b[1;33;40m";
inline const std::string kBannerLine3 = "\x1b[8C\x1b[0;31m\xD0 \xD3\xBD   \xD3\xC4 \xD3\xD0 \xD3\xBD \xD3\xC4   \xD3\xBD \xD3\xD0 \xD3\xC4 \xD3\xC4 \xD3\xC4 \xD0  \xD3\xBD          \x1b[0mANSi : \x1b[0;44m GLiMMERFOX \x1b[1;33;40m";
inline const std::string kHeaderLine = "\x1b[0m# \x1b[1mTiME  \x1b[0;33mHANDLE\x1b[9C\x1b[0;32m CiTY/LOCATiON  \x1b[6C\x1b[0;36mBAUD \x1b[0;33m ACTiONS  \x1b[0;35mCPS  \x1b[0;31mMiN \x1b[0;36mUPMB \x1b[0;32mDNMB ";
// 79 characters stay one short of an 80-column screen, so the CR LF that follows doesn't leave an
// extra blank line.
inline const std::string kSeparatorLine = "\x1b[0;34m" + std::string(79, '\xC4');
inline const std::string kLowerSeparatorLine = "\x1b[16;1H\x1b[0;34m" + std::string(79, '\xC4');
inline const std::string kLegendLine17 = "\x1b[17;1H  \x1b[0;34m[\x1b[0;31mU\x1b[0;34m]\x1b[36mPLOADED FiLE      \x1b[0;34m[\x1b[1;33mW\x1b[0;34m]\x1b[36mANTED TO CHAT    \x1b[0;34m[\x1b[1;33mR\x1b[0;34m]\x1b[36mEAD MAiL      \x1b[0;34m[\x1b[1;33mL\x1b[0;34m]\x1b[36mOST CARRIER";
inline const std::string kLegendLine18 = "\x1b[18;1H  \x1b[0;34m[\x1b[1;33mD\x1b[0;34m]\x1b[36mOWNLOADED FiLE    \x1b[0;34m[\x1b[1;33mC\x1b[0;34m]\x1b[36mHATTED           \x1b[0;34m[\x1b[1;33mP\x1b[0;34m]\x1b[36mOSTED MAiL    \x1b[0;34m[\x1b[0;31m$\x1b[0;34m]\x1b[36mNEW USER";
inline const std::string kCrLf = "\r\n";

// One caller row's visible texts; the defaults are the placeholder row.
struct ExpectedRow {
  // The default widths are 1, 5, 15, 20, 5, 8, 4, 3, 4 and 4; a replacement of another width
  // shifts the columns after it.
  std::string node = "0";
  std::string time_on = "23:59";
  std::string handle = " -=> ZoPpA <=- ";
  std::string location = "-=>WesternGermany<=-";
  std::string baud = "57600";
  std::string actions = "........";
  std::string cps = "----";
  std::string minutes = "999";
  std::string upload_mb = "----";
  std::string download_mb = "----";
};

// With the defaults, the handle starts in column 9 (1 + 1 + 5 + 1 before it) and the baud in
// column 46, under their headings.
inline std::string expected_row(const ExpectedRow& row) {
  return "\x1b[0m" + row.node + " \x1b[1m" + row.time_on + " \x1b[0;33m" + row.handle +
         " \x1b[0;32m" + row.location + " \x1b[0;36m" + row.baud + " \x1b[0;33m" + row.actions +
         " \x1b[0;35m" + row.cps + " \x1b[0;31m" + row.minutes + " \x1b[0;36m" + row.upload_mb +
         " \x1b[0;32m" + row.download_mb + kCrLf;
}

// The totals as they stand on screen, blank fill and cuts included.
struct ExpectedTotals {
  std::string calls;        // e.g. "0  "
  std::string download_kb;  // e.g. "0      "
  std::string upload_kb;
  std::string downloads;    // always four characters
  std::string uploads;
};

inline const ExpectedTotals kFirstRunToday{"0  ", "0      ", "0      ", "0   ", "0   "};
// The KB totals differ from today's: seven zeros here, one zero and six blanks there.
inline const ExpectedTotals kFirstRunYesterday{"0  ", "0000000", "0000000", "0   ", "0   "};

inline std::string expected_today_line(const ExpectedTotals& t) {
  return "\x1b[20;1H\x1b[0;36;44m  TODAY  :\x1b[33;40m \x1b[32mCalls:\x1b[31m " + t.calls +
         "\x1b[32m  DL KB:\x1b[31m " + t.download_kb + "\x1b[32m  UL KB:\x1b[31m " + t.upload_kb +
         "\x1b[32m  DL`s:\x1b[31m " + t.downloads + " \x1b[32m UL`s: \x1b[31m" + t.uploads + kCrLf;
}

// Shows the same spacing as today's line, but some blanks sit on the other side of a colour code,
// and only this line ends with a reset. Sharing one template would change the bytes.
inline std::string expected_yesterday_line(const ExpectedTotals& t) {
  return "\x1b[21;1H\x1b[0;36;44mYESTERDAY:\x1b[33;40m \x1b[32mCalls:\x1b[31m " + t.calls +
         " \x1b[32m DL KB: \x1b[31m" + t.download_kb + "\x1b[32m  UL KB:\x1b[31m " + t.upload_kb +
         "\x1b[32m  DL`s:\x1b[31m " + t.downloads + "\x1b[32m  UL`s:\x1b[31m " + t.uploads +
         "\x1b[0m" + kCrLf;
}

// `rows` top to bottom as the screen shows them (slot 10 first).
inline std::string expected_bulletin(const std::vector<ExpectedRow>& rows,
                                     const ExpectedTotals& today = kFirstRunToday,
                                     const ExpectedTotals& yesterday = kFirstRunYesterday) {
  std::string text = kBannerLine1 + kCrLf + kBannerLine2 + kCrLf + kBannerLine3 + kCrLf +
                     kHeaderLine + kCrLf + kSeparatorLine + kCrLf;
  for (const ExpectedRow& row : rows) text += expected_row(row);
  text += kLowerSeparatorLine + kCrLf + kLegendLine17 + kCrLf + kLegendLine18 + kCrLf + kCrLf;
  text += expected_today_line(today) + expected_yesterday_line(yesterday);
  text += "\x01" + kCrLf;
  return text;
}

// Each element takes the member defaults of `ExpectedRow`. A count of 0 gives no rows; a negative
// one turns into a huge size and the vector throws.
inline std::vector<ExpectedRow> placeholder_rows(int count = 10) {
  return std::vector<ExpectedRow>(static_cast<std::size_t>(count));
}

}  // namespace testing_support
