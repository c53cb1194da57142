// LAST10CA.ANS, the screen the board shows its callers: a three-line banner,
// the column header, ten caller rows (newest on top), the legend of the
// action marks, and today's and yesterday's totals, on 80 columns and rows 1
// to 21 of an ANSI terminal.
#include <string>
#include <string_view>

#include "bulletin/bulletin.h"
#include "core/text.h"
#include "platform/platform.h"

namespace last10ca {
namespace {

// Builds the bulletin as one string of code page 437 bytes and ANSI colour and cursor codes, then
// hands it to the platform layer to replace the file. The pieces are joined strictly from top to
// bottom: the upper part flows by line ends alone, while the later blocks begin with cursor
// positions. Row fields and totals are read from the working state as they stand, so they must be
// filled in before the text is composed. Writing and the check without writing both compose
// through the same function.
constexpr std::string_view kLineEnd = "\r\n";

// The art is kept readable here as box-drawing characters; the screen is
// code page 437, so each is turned into its single byte.
std::string code_page_437(std::string_view utf8) {
  struct Box {
    std::string_view utf8;
    char byte;
  };
  // A box-drawing character missing from this table is copied as its separate UTF-8 bytes, which
  // takes several screen columns and shifts the rest of its line.
  static constexpr Box kBoxes[] = {
      {"╖", '\xB7'}, {"║", '\xBA'}, {"╟", '\xC7'}, {"╓", '\xD6'}, {"╢", '\xB6'}, {"╜", '\xBD'},
      {"╥", '\xD2'}, {"╙", '\xD3'}, {"╨", '\xD0'}, {"─", '\xC4'}, {"╫", '\xD7'},
  };
  std::string bytes;
  std::size_t at = 0;
  while (at < utf8.size()) {
    bool replaced = false;
    for (const Box& box : kBoxes) {
      if (utf8.substr(at, box.utf8.size()) == box.utf8) {
        bytes += box.byte;
        // Steps over the whole character: "║" is three bytes in the source and becomes the single
        // byte BA. Escape codes, letters and line ends match no entry and pass through one byte at
        // a time.
        at += box.utf8.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) bytes += utf8[at++];
  }
  return bytes;
}

// The same bytes in every bulletin: made once.
const std::string& banner() {
  static const std::string bytes = code_page_437(
      "\x1b[2J\x1b[0;1;32m1.18b   \x1b[0;31m╖ ╓╖   ╖  ╓╖ ╓╖ ╖    ╓╖ ╓╖ ╖  ╖  ╓╖ ╥╖ ╓╖"
      "\x1b[10C\x1b[0;32mTHAT'S A ZoPpA TOOL\r\n"
      "\x1b[31;44m        ║ ║║   ║  ╓╢ ╙╖ ╫─   ║  ╓╢ ║  ║  ╟╜ ║  ╙╖       \x1b[1;40m   "
      "\x1b[0mCODE : \x1b[0;44m ZEBRiNO Q. \x1b[1;33;40m\r\n"
      "\x1b[8C\x1b[0;31m╨ ╙╜   ╙─ ╙╨ ╙╜ ╙─   ╙╜ ╙╨ ╙─ ╙─ ╙─ ╨  ╙╜          "
      "\x1b[0mANSi : \x1b[0;44m GLiMMERFOX \x1b[1;33;40m\r\n");
  return bytes;
}

std::string column_header() {
  return "\x1b[0m# \x1b[1mTiME  \x1b[0;33mHANDLE\x1b[9C\x1b[0;32m CiTY/LOCATiON  \x1b[6C"
         "\x1b[0;36mBAUD \x1b[0;33m ACTiONS  \x1b[0;35mCPS  \x1b[0;31mMiN \x1b[0;36mUPMB "
         "\x1b[0;32mDNMB \r\n";
}

std::string separator() {
  // 79 columns leave the last of the 80 free, so the line end that follows does not come after a
  // full row.
  return std::string(79, '\xC4');
}

std::string caller_row(const CallerRow& row) {
  // Nothing is padded or cut here, so the columns line up under the header only if each field
  // already has its fixed width.
  return "\x1b[0m" + row.node + " \x1b[1m" + row.time_on + " \x1b[0;33m" + row.handle +
         " \x1b[0;32m" + row.location + " \x1b[0;36m" + row.baud + " \x1b[0;33m" + row.actions +
         " \x1b[0;35m" + row.cps + " \x1b[0;31m" + row.minutes + " \x1b[0;36m" + row.upload_mb +
         " \x1b[0;32m" + row.download_mb + std::string(kLineEnd);
}

std::string legend() {
  return "\x1b[17;1H  \x1b[0;34m[\x1b[0;31mU\x1b[0;34m]\x1b[36mPLOADED FiLE      \x1b[0;34m["
         "\x1b[1;33mW\x1b[0;34m]\x1b[36mANTED TO CHAT    \x1b[0;34m[\x1b[1;33mR\x1b[0;34m]"
         "\x1b[36mEAD MAiL      \x1b[0;34m[\x1b[1;33mL\x1b[0;34m]\x1b[36mOST CARRIER\r\n"
         "\x1b[18;1H  \x1b[0;34m[\x1b[1;33mD\x1b[0;34m]\x1b[36mOWNLOADED FiLE    \x1b[0;34m["
         "\x1b[1;33mC\x1b[0;34m]\x1b[36mHATTED           \x1b[0;34m[\x1b[1;33mP\x1b[0;34m]"
         "\x1b[36mOSTED MAiL    \x1b[0;34m[\x1b[0;31m$\x1b[0;34m]\x1b[36mNEW USER\r\n";
}

// The text followed by blanks up to `width`; never cut.
std::string filled(std::string text, std::size_t width) {
  // The test also guards the subtraction, which is unsigned and would wrap to a huge count for a
  // longer text.
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// A transfer count always takes four places: cut or filled.
std::string count_text(float count) {
  // Four blanks are added before the cut, so "7" becomes "7" and three blanks, while "12345"
  // becomes "1234".
  return (number_digits(count) + "    ").substr(0, 4);
}

std::string todays_line(const DailyTotals& today) {
  return "\x1b[20;1H\x1b[0;36;44m  TODAY  :\x1b[33;40m \x1b[32mCalls:\x1b[31m " +
         filled(number_digits(today.calls), 3) + "\x1b[32m  DL KB:\x1b[31m " +
         filled(today.download_kb, 7) + "\x1b[32m  UL KB:\x1b[31m " + filled(today.upload_kb, 7) +
         "\x1b[32m  DL`s:\x1b[31m " + count_text(today.downloads) + " \x1b[32m UL`s: \x1b[31m" +
         count_text(today.uploads) + std::string(kLineEnd);
}

std::string yesterdays_line(const DailyTotals& yesterday) {
  // Some blanks fall on the other side of a colour code than in today's line, but the figures
  // still land in the same columns.
  return "\x1b[21;1H\x1b[0;36;44mYESTERDAY:\x1b[33;40m \x1b[32mCalls:\x1b[31m " +
         filled(number_digits(yesterday.calls), 3) + " \x1b[32m DL KB: \x1b[31m" +
         filled(yesterday.download_kb, 7) + "\x1b[32m  UL KB:\x1b[31m " +
         filled(yesterday.upload_kb, 7) + "\x1b[32m  DL`s:\x1b[31m " +
         count_text(yesterday.downloads) + "\x1b[32m  UL`s:\x1b[31m " +
         count_text(yesterday.uploads) + "\x1b[0m" + std::string(kLineEnd);
}

}  // namespace

std::string bulletin_text(const WorkingState& state) {
  std::string text = banner() + column_header();
  text += "\x1b[0;34m" + separator() + std::string(kLineEnd);
  for (int slot = kBulletinRows; slot >= 1; --slot) text += caller_row(state.callers[slot]);
  // Banner, header, separator and ten rows fill rows 1 to 15; the absolute position keeps the
  // lower part in place even if a caller row wraps.
  text += "\x1b[16;1H\x1b[0;34m" + separator() + std::string(kLineEnd);
  text += legend();
  text += kLineEnd;
  text += todays_line(state.todays_totals);
  text += yesterdays_line(state.yesterdays_totals);
  text += "\x01";
  text += kLineEnd;
  return text;
}

void write_bulletin(const WorkingState& state) {
  platform::replace_file(state.names, kBulletinName, bulletin_text(state));
}

std::size_t check_bulletin_write(const WorkingState& state) {
  platform::check_replace_allowed(state.names, kBulletinName);
  // Counts bytes of the file, escape codes included, not visible characters.
  return bulletin_text(state).size();
}

}  // namespace last10ca
