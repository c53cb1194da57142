// make_sample_host DIR
//
// Writes the home directory of a small four-node board into DIR (created when
// missing): LASTCALL.DAT, BBS.DAT and UDLOG1.TXT to UDLOG4.TXT. The output is
// the same bytes on every run, so tests and the README's demo can rely on the
// figures listed here. Nothing is printed on success; a failure prints one line
// on standard error and exits 1.
//
// The board: one evening, 03-14-1996, with 25 calls on nodes 1 to 4, from
// 17:02 to a call that runs past midnight (23:48 to 00:17). LASTCALL.DAT holds
// the 25 calls as 124-byte records in call order, so the bulletin's window is
// records 16 to 25, which fill slots 1 to 10 (slot 10 is the newest call).
//
// Slot  Rec Node Handle (as logged)   On-Off       Speed  Flags        Down bytes  Up bytes
//  1    16   2   Professor Frink      21:07-21:44  28800  D R P         2,457,600         0
//  2    17   3   TheMidnightRambler   21:12-21:39  24000  U R                   0    87,040
//  3    18   1   Dark Star            21:20-21:52  14400  U D R P       1,589,248       730
//  4    19   4   Lord Vader           21:35-21:41  09600  R L                   0         0
//  5    20   2   Jenny Byte           21:50-22:31  57600  D W C R       6,815,744         0
//  6    21   3   Newbie Nick          22:02-22:25  14400  D P, new user   354,816         0
//  7    22   1   Silver Surfer        22:15-22:57   2400  W R P                 0         0
//  8    23   4   dEADbEEF             22:38-23:26  16800  U D R         1,310,720 2,621,440
//  9    24   1   Iron Mike            23:05-23:31  LOCAL  U R P                 0 9,437,184
// 10    25   2   Moon Unit            23:48-00:17  33600  D R L         2,883,584         0
//
// Flags: U uploaded, D downloaded, W wanted chat, C chatted, R read mail,
// P posted mail, L lost carrier; a flag byte is 1 when set, 0 otherwise. Speed
// is the raw five-character text. Only Newbie Nick has a new-user byte below 2
// (it is 1); every other record holds 2 or more. Record 17's handle is 18
// characters long (the handle column keeps "TheMidnightRamb"), its location
// "Port Angeles, Washington" is 24 long (cut to "Port Angeles, Washin"), and
// its speed "24000" is the host's misreport of a 2400 modem. Record 20's
// "University Place, WA" fills the 20 characters of the location column
// exactly. Record 24 is the sysop at the local console. The handle and
// location fields keep, past their length byte, the leftover characters of
// the previous record (the host reuses its record buffer), so a reader that
// ignores the length bytes shows junk. The bytes in front of the times and the
// speed (72, 81, 90) hold their length 5; every other unused byte is 0.
//
// Expected figures of the ten rows (cps from the transfer logs, MB texts from
// the byte counts, minutes from the times):
//
// Slot Handle column     Baud   MiN  Up MB  Down MB  cps   Credited line
//  1   Professor Frink   28800  037  ----   2.34     3287  UDLOG2 21:38
//  2   TheMidnightRamb    2400  027   85K   ----      228  UDLOG3 21:31
//  3   Dark Star         14400  032    1K   1.51     1422  UDLOG1 21:47 (up)
//  4   Lord Vader        09600  006  ----   ----     ----  none, no transfers
//  5   Jenny Byte        57600  041  ----   6.5      5376  UDLOG2 22:24
//  6   Newbie Nick       14400  023  ----   346K     1544  UDLOG3 22:14
//  7   Silver Surfer      2400  042  ----   ----     ----  none, no transfers
//  8   dEADbEEF          16800  048  2.5    1.25     1597  UDLOG4 23:14 (up)
//  9   Iron Mike         LOCAL  026  9      ----     1520  UDLOG1 23:12
// 10   Moon Unit         33600  029  ----   2.75     3012  UDLOG2 23:59
//
// How the cps figures come about (every log is read from its first line, as
// on a first run without a history file):
// - Professor Frink: two downloads, 21:15 at 3104 and 21:38 at 3287; the
//   later line wins.
// - TheMidnightRambler: the log spells the full 18-character handle; the
//   15-character handle column is found inside it. Figure 228, shown " 228".
// - Dark Star: a download at 21:26 (1598), then an upload at 21:47 (1422),
//   which is the last credited line. An older line of 03-12-1996 at 14:22
//   lies outside the call's time and is not credited.
// - Jenny Byte: an older line of 03-13-1996 at 22:05 (4801) lies within
//   today's call time, since the date is not compared, and is credited first;
//   today's downloads 21:58 (5380), 22:10 (5412) and 22:24 (5376) follow in
//   the same log, so 5376 stays.
// - Newbie Nick: a new user, whose handle column starts with a colour
//   sequence; his download at 22:14 (1544) is found by the handle alone.
// - dEADbEEF: up 22:45 (1580), down 23:02 (1612), up 23:14 (1597).
// - Iron Mike: a local upload at 23:12 with the five-digit figure 11520,
//   of which the cps column keeps the last four characters, "1520".
// - Moon Unit: a download at 23:59 (3012) fits the call 23:48 to 00:17; the
//   download at 00:09 (3105, dated 03-15-1996) lies after midnight and does
//   not fit, so 3012 stays.
// - Lord Vader and Silver Surfer have no transfer flags and no lines of
//   their own today.
// Lines of the first fifteen callers (Blue Thunder, Gandalf, ZeroCool,
// Cyberpunk 2020, Doc Holliday, Phreak Show, Sandman) and of older days are
// in the logs too; none of them names a caller of the window at a fitting
// time, apart from the Jenny Byte line above.
//
// BBS.DAT (64 bytes) holds the day's totals of all 25 calls: 25 calls, 17
// downloads and 8 uploads (the transfer lines of the 25 calls), 24,028,722
// bytes downloaded (23466 KB) and 14,498,725 bytes uploaded (14159 KB), the
// sums of the records' byte counts. Its other bytes are the date text
// "03-14-96" at offset 0, the board's all-time calls (48213) and messages
// (15022) at 9 and 13, messages posted today (9) at 19, new users today (1) at
// 21 and the all-time downloads (91877) and uploads (12044) at 35 and 39; the
// rest is zero.

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kRecordSize = 124;
constexpr std::size_t kHandleRoom = 30;
constexpr std::size_t kLocationRoom = 39;
constexpr std::size_t kDailyTotalsSize = 64;
constexpr int kNodeCount = 4;

struct Call {
  int node;
  std::string_view handle;
  std::string_view location;
  std::string_view time_on;
  std::string_view time_off;
  std::string_view speed;
  std::uint8_t new_user_byte;
  std::string_view flags;  // the letters U D W C R P L of the flags that are set
  std::uint32_t bytes_downloaded;
  std::uint32_t bytes_uploaded;
};

// Call order as the host appends them; records 16 to 25 are the bulletin's
// window. Columns: node, handle, location, time on, time off, line speed,
// new-user byte, flags, bytes downloaded, bytes uploaded.
constexpr std::array<Call, 25> kCalls{{
    {1, "Blue Thunder", "Tacoma, WA", "17:02", "17:26", "14400", 38, "DR", 1203456, 0},
    {2, "Ms. Pac-Man", "Olympia, WA", "17:15", "17:41", "28800", 12, "RP", 0, 0},
    {3, "Gandalf", "Seattle, WA", "17:30", "18:05", "14400", 77, "UDR", 734002, 45871},
    {1, "Silicon Knight", "Renton, WA", "17:44", "17:58", "09600", 25, "R", 0, 0},
    {4, "ZeroCool", "Bremerton, WA", "18:02", "18:49", "28800", 140, "DW", 3145728, 0},
    {2, "The Wanderer", "Spokane, WA", "18:20", "18:27", " 2400", 4, "L", 0, 0},
    {3, "Night Owl", "Puyallup, WA", "18:41", "19:10", "19200", 63, "RP", 0, 0},
    {1, "Cyberpunk 2020", "Federal Way, WA", "19:03", "19:38", "14400", 91, "UDRP", 517120, 412},
    {2, "Lady Jade", "Lacey, WA", "19:22", "19:29", "38400", 18, "R", 0, 0},
    {4, "Doc Holliday", "Tombstone, AZ", "19:47", "20:33", "57600", 255, "D", 2204160, 0},
    {1, "Blue Thunder", "Tacoma, WA", "20:05", "20:12", "14400", 39, "R", 0, 0},
    {3, "Rusty Nail", "Auburn, WA", "20:16", "20:40", "16800", 7, "RP", 0, 0},
    {2, "Phreak Show", "Kent, WA", "20:30", "20:52", "28800", 44, "U", 0, 2306048},
    {1, "Kilroy", "Shelton, WA", "20:48", "21:05", "09600", 102, "WC", 0, 0},
    {4, "Sandman", "Port Orchard, WA", "20:58", "21:30", "14400", 56, "DR", 812544, 0},
    {2, "Professor Frink", "Springfield, OR", "21:07", "21:44", "28800", 55, "DRP", 2457600, 0},
    {3, "TheMidnightRambler", "Port Angeles, Washington", "21:12", "21:39", "24000", 9, "UR", 0,
     87040},
    {1, "Dark Star", "Everett, WA", "21:20", "21:52", "14400", 120, "UDRP", 1589248, 730},
    {4, "Lord Vader", "Bremerton, WA", "21:35", "21:41", "09600", 200, "RL", 0, 0},
    {2, "Jenny Byte", "University Place, WA", "21:50", "22:31", "57600", 31, "DWCR", 6815744, 0},
    {3, "Newbie Nick", "Gig Harbor, WA", "22:02", "22:25", "14400", 1, "DP", 354816, 0},
    {1, "Silver Surfer", "Silverdale, WA", "22:15", "22:57", " 2400", 64, "WRP", 0, 0},
    {4, "dEADbEEF", "Kent, WA", "22:38", "23:26", "16800", 150, "UDR", 1310720, 2621440},
    {1, "Iron Mike", "Local Console", "23:05", "23:31", "LOCAL", 255, "URP", 0, 9437184},
    {2, "Moon Unit", "Lakewood, WA", "23:48", "00:17", "33600", 27, "DRL", 2883584, 0},

}};

struct TransferLine {
  int node;
  int call;  // record number 1 to 25 of the call it belongs to; 0 for an older day
  std::string_view date;
  std::string_view time;
  std::string_view handle;  // as the host logged it, in the letter case the caller typed
  bool upload;
  std::string_view file;
  int conference;
  int cps;
};

// Each node's lines appear in its log in the order listed here.
constexpr std::array<TransferLine, 33> kTransferLines{{
    // clang-format off
    {1, 0,  "03-12-1996", "14:22", "Dark Star",          false, "STARCON2.ZIP", 0,  1601},
    {1, 0,  "03-13-1996", "19:40", "Blue Thunder",       true,  "BTMODS.ZIP",   3,  1522},
    {1, 1,  "03-14-1996", "17:09", "BLUE THUNDER",       false, "DOOM2WAD.ZIP", 3,  1587},
    {1, 8,  "03-14-1996", "19:12", "Cyberpunk 2020",     false, "SHADOWRN.ZIP", 2,  1603},
    {1, 8,  "03-14-1996", "19:30", "CYBERPUNK 2020",     true,  "CYBER.REP",    2,  1498},
    {1, 18, "03-14-1996", "21:26", "Dark Star",          false, "ELITE2.ZIP",   0,  1598},
    {1, 18, "03-14-1996", "21:47", "dark star",          true,  "DARKSTAR.REP", 0,  1422},
    {1, 24, "03-14-1996", "23:12", "IRON MIKE",          true,  "NODELIST.ZIP", 0,  11520},
    {2, 0,  "03-12-1996", "20:17", "Pixel Pusher",       false, "FRACTINT.ZIP", 0,  3220},
    {2, 0,  "03-13-1996", "22:05", "Jenny Byte",         false, "MODPLAY.ZIP",  5,  4801},
    {2, 13, "03-14-1996", "20:37", "Phreak Show",        true,  "BLUEBOX.TXT",  0,  3290},
    {2, 16, "03-14-1996", "21:15", "PROFESSOR FRINK",    false, "TREK25.ZIP",   0,  3104},
    {2, 16, "03-14-1996", "21:38", "professor frink",    false, "QEDIT3.ZIP",   0,  3287},
    {2, 20, "03-14-1996", "21:58", "JENNY BYTE",         false, "FT2DEMO.ZIP",  5,  5380},
    {2, 20, "03-14-1996", "22:10", "Jenny Byte",         false, "SECOND.ZIP",   5,  5412},
    {2, 20, "03-14-1996", "22:24", "jenny byte",         false, "TYRIAN.ZIP",   0,  5376},
    {2, 25, "03-14-1996", "23:59", "Moon Unit",          false, "WOLF3D.ZIP",   0,  3012},
    {2, 25, "03-15-1996", "00:09", "MOON UNIT",          false, "KEEN4.ZIP",    0,  3105},
    {3, 0,  "03-13-1996", "16:51", "Gandalf",            false, "MORIA55.ZIP",  0,  1599},
    {3, 0,  "03-13-1996", "23:10", "Hacksaw",            true,  "HACK.ZIP",     0,  229},
    {3, 3,  "03-14-1996", "17:38", "GANDALF",            false, "NETHACK.ZIP",  0,  1611},
    {3, 3,  "03-14-1996", "17:55", "gandalf",            true,  "RINGS.ZIP",    12, 1555},
    {3, 17, "03-14-1996", "21:31", "THEMIDNIGHTRAMBLER", true,  "RAMBLE.TXT",   0,  228},
    {3, 21, "03-14-1996", "22:14", "Newbie Nick",        false, "NEWUSER.ZIP",  0,  1544},
    {4, 0,  "03-12-1996", "21:33", "Doc Holliday",       false, "OKCORRAL.ZIP", 0,  5410},
    {4, 0,  "03-13-1996", "18:02", "Sandman",            true,  "DREAMS.ZIP",   0,  1577},
    {4, 5,  "03-14-1996", "18:10", "ZeroCool",           false, "PKZ204G.EXE",  0,  3322},
    {4, 5,  "03-14-1996", "18:31", "ZEROCOOL",           false, "TELIX322.ZIP", 0,  3301},
    {4, 10, "03-14-1996", "19:55", "Doc Holliday",       false, "DESCENT.ZIP",  0,  5489},
    {4, 15, "03-14-1996", "21:04", "sandman",            false, "LHA255.EXE",   0,  1593},
    {4, 23, "03-14-1996", "22:45", "dEADbEEF",           true,  "HEXEDIT.ZIP",  0,  1580},
    {4, 23, "03-14-1996", "23:02", "DEADBEEF",           false, "ASM86.ZIP",    0,  1612},
    {4, 23, "03-14-1996", "23:14", "deadbeef",           true,  "BEEFMON.ZIP",  0,  1597},
    // clang-format on
}};

constexpr std::uint32_t kAllTimeCalls = 48213;
constexpr std::uint32_t kAllTimeMessages = 15022;
constexpr std::uint32_t kAllTimeDownloads = 91877;
constexpr std::uint32_t kAllTimeUploads = 12044;

void put_u16(Bytes& bytes, std::size_t offset, std::uint32_t value) {
  if (value > 0xFFFF) {
    throw std::runtime_error("a two-byte figure does not fit: " + std::to_string(value));
  }
  bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put_u32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[offset + i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
  }
}

void put_text(Bytes& bytes, std::size_t offset, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    bytes[offset + i] = static_cast<std::uint8_t>(text[i]);
  }
}

// A length byte followed by the text; the rest of the field keeps whatever
// the buffer held before, as the host's reused record buffer does.
void put_counted_text(Bytes& bytes, std::size_t offset, std::size_t room, std::string_view text) {
  if (text.size() > room) {
    throw std::runtime_error("text longer than its field: " + std::string(text));
  }
  bytes[offset] = static_cast<std::uint8_t>(text.size());
  put_text(bytes, offset + 1, text);
}

void put_time_or_speed(Bytes& bytes, std::size_t offset, std::string_view text) {
  if (text.size() != 5) {
    throw std::runtime_error("a time or speed must have five characters: " + std::string(text));
  }
  put_counted_text(bytes, offset - 1, 5, text);
}

bool has_flag(const Call& call, char letter) {
  return call.flags.find(letter) != std::string_view::npos;
}

std::uint8_t flag_byte(const Call& call, char letter) {
  return has_flag(call, letter) ? 1 : 0;
}

// Encodes one call over the previous record's bytes, so unused room in the
// handle and location fields carries the previous caller's leftovers.
void encode_call(Bytes& record, const Call& call) {
  record[0] = static_cast<std::uint8_t>(call.node);
  put_counted_text(record, 1, kHandleRoom, call.handle);
  put_counted_text(record, 32, kLocationRoom, call.location);
  put_time_or_speed(record, 73, call.time_on);
  put_time_or_speed(record, 82, call.time_off);
  put_time_or_speed(record, 91, call.speed);
  record[97] = call.new_user_byte;
  record[99] = flag_byte(call, 'D');
  record[100] = flag_byte(call, 'U');
  record[101] = flag_byte(call, 'P');
  record[102] = flag_byte(call, 'R');
  record[103] = flag_byte(call, 'W');
  record[104] = flag_byte(call, 'C');
  record[110] = flag_byte(call, 'L');
  put_u32(record, 116, call.bytes_downloaded);
  put_u32(record, 120, call.bytes_uploaded);
}

Bytes caller_log_bytes() {
  Bytes record(kRecordSize, 0);
  Bytes log;
  log.reserve(kRecordSize * kCalls.size());
  for (const Call& call : kCalls) {
    encode_call(record, call);
    log.insert(log.end(), record.begin(), record.end());
  }
  return log;
}

struct DayTotals {
  std::uint32_t calls = 0;
  std::uint32_t messages_posted = 0;
  std::uint32_t new_users = 0;
  std::uint32_t downloads = 0;
  std::uint32_t uploads = 0;
  std::uint32_t bytes_downloaded = 0;
  std::uint32_t bytes_uploaded = 0;
};

DayTotals totals_of_the_day() {
  DayTotals totals;
  for (const Call& call : kCalls) {
    ++totals.calls;
    totals.messages_posted += has_flag(call, 'P') ? 1 : 0;
    totals.new_users += call.new_user_byte < 2 ? 1 : 0;
    totals.bytes_downloaded += call.bytes_downloaded;
    totals.bytes_uploaded += call.bytes_uploaded;
  }
  for (const TransferLine& line : kTransferLines) {
    if (line.call != 0) {
      ++(line.upload ? totals.uploads : totals.downloads);
    }
  }
  return totals;
}

Bytes daily_totals_bytes() {
  const DayTotals totals = totals_of_the_day();
  Bytes bytes(kDailyTotalsSize, 0);
  put_text(bytes, 0, "03-14-96");
  put_u32(bytes, 9, kAllTimeCalls);
  put_u32(bytes, 13, kAllTimeMessages);
  put_u16(bytes, 17, totals.calls);
  put_u16(bytes, 19, totals.messages_posted);
  put_u16(bytes, 21, totals.new_users);
  put_u16(bytes, 23, totals.downloads);
  put_u16(bytes, 25, totals.uploads);
  put_u32(bytes, 27, totals.bytes_downloaded);
  put_u32(bytes, 31, totals.bytes_uploaded);
  put_u32(bytes, 35, kAllTimeDownloads);
  put_u32(bytes, 39, kAllTimeUploads);
  return bytes;
}

char upper_letter(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper_letter(a[i]) != upper_letter(b[i])) {
      return false;
    }
  }
  return true;
}

// Guards the tables above: a line of a call must name that call's caller and
// sit in that call's node log.
void check_line_belongs_to_its_call(const TransferLine& line) {
  if (line.call == 0) {
    return;
  }
  if (line.call < 1 || line.call > static_cast<int>(kCalls.size())) {
    throw std::runtime_error("transfer line refers to no call: " + std::string(line.file));
  }
  const Call& call = kCalls[static_cast<std::size_t>(line.call - 1)];
  if (call.node != line.node || !same_letters(call.handle, line.handle)) {
    throw std::runtime_error("transfer line does not match its call: " + std::string(line.file));
  }
  if (!has_flag(call, line.upload ? 'U' : 'D')) {
    throw std::runtime_error("transfer line of a call without that transfer: " +
                             std::string(line.file));
  }
}

std::string transfer_line_text(const TransferLine& line) {
  std::string text;
  text += line.date;
  text += ' ';
  text += line.time;
  text += ' ';
  text += line.handle;
  text += line.upload ? " up " : " down ";
  text += line.file;
  text += " conf:" + std::to_string(line.conference);
  text += ' ' + std::to_string(line.cps) + " cps";
  return text;
}

std::string transfer_log_text(int node) {
  std::string text;
  for (const TransferLine& line : kTransferLines) {
    if (line.node == node) {
      check_line_belongs_to_its_call(line);
      text += transfer_line_text(line);
      text += "\r\n";
    }
  }
  return text;
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    throw std::runtime_error("cannot create " + path.string());
  }
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
  write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void make_directory(const std::filesystem::path& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    throw std::runtime_error("cannot create directory " + dir.string() + ": " + error.message());
  }
  if (!std::filesystem::is_directory(dir, error)) {
    throw std::runtime_error("not a directory: " + dir.string());
  }
}

void write_sample_host(const std::filesystem::path& dir) {
  make_directory(dir);
  write_file(dir / "LASTCALL.DAT", caller_log_bytes());
  write_file(dir / "BBS.DAT", daily_totals_bytes());
  for (int node = 1; node <= kNodeCount; ++node) {
    write_file(dir / ("UDLOG" + std::to_string(node) + ".TXT"), transfer_log_text(node));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_sample_host DIR\n";
    return 1;
  }
  try {
    write_sample_host(argv[1]);
  } catch (const std::exception& error) {
    std::cerr << "make_sample_host: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
