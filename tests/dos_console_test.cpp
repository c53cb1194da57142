// What the DOS console shows of LAST10CA.ANS. DOSBox (Debian's dosbox, run
// headless) mounts a temporary directory as drive C:, TYPEs the bulletin on
// its console, whose ANSI driver carries out the escape sequences, and runs
// SCREEN.COM (tests/dos/screen_dump.asm, assembled here with nasm), which
// writes the text screen's memory and the cursor to a file. The tests
// compare every cell, character and colour byte, with the layout.
//
// The DOS console differs from a VT-class terminal (screen_test) where a
// bulletin can break: writing column 80 moves the cursor to the next row at
// once, "\e[2J" also moves the cursor home, byte 1 shows as a smiley, and
// blinking is the top bit of a cell's colour byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/caller_record.h"
#include "support/run_binary.h"
#include "support/shown_bulletin.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;

constexpr int kRows = 25;
constexpr int kColumns = 80;
// The character bytes and colour bytes of the text screen, then the cursor.
constexpr std::size_t kScreenBytes = 2 * kRows * kColumns;
constexpr std::size_t kDumpBytes = kScreenBytes + 2;

// --- colour bytes -------------------------------------------------------------

// A cell's colour byte: bit 7 blink, bits 6 to 4 the background, bit 3
// bright (what "\e[1m" asks for), bits 2 to 0 the foreground. The colour
// numbers are the console's, not ANSI's: ANSI red (31) is 4 here, yellow
// (33) shows as brown 6 unless bright, blue (34) is 1, cyan (36) is 3.
enum DosColour : std::uint8_t {
  kBlack = 0,
  kBlue = 1,
  kGreen = 2,
  kCyan = 3,
  kRed = 4,
  kMagenta = 5,
  kBrown = 6,
  kWhite = 7
};

constexpr std::uint8_t colour_byte(DosColour foreground, DosColour background = kBlack,
                                   bool bright = false, bool blink = false) {
  return static_cast<std::uint8_t>((blink ? 0x80 : 0) | (background << 4) | (bright ? 0x08 : 0) |
                                   foreground);
}

// "\e[0m": white on black, the colour of the console when DOSBox starts and
// so of every cell that "\e[2J" clears and nothing writes again.
constexpr std::uint8_t kPlain = colour_byte(kWhite);
constexpr std::uint8_t kBrightWhite = colour_byte(kWhite, kBlack, true);
constexpr std::uint8_t kBrightGreen = colour_byte(kGreen, kBlack, true);
constexpr std::uint8_t kBrightRed = colour_byte(kRed, kBlack, true);
constexpr std::uint8_t kYellow = colour_byte(kBrown, kBlack, true);
constexpr std::uint8_t kBrownPen = colour_byte(kBrown);
constexpr std::uint8_t kRedPen = colour_byte(kRed);
constexpr std::uint8_t kBlinkingRed = colour_byte(kRed, kBlack, false, true);
constexpr std::uint8_t kGreenPen = colour_byte(kGreen);
constexpr std::uint8_t kCyanPen = colour_byte(kCyan);
constexpr std::uint8_t kMagentaPen = colour_byte(kMagenta);
constexpr std::uint8_t kBluePen = colour_byte(kBlue);
constexpr std::uint8_t kRedOnBlue = colour_byte(kRed, kBlue);
constexpr std::uint8_t kWhiteOnBlue = colour_byte(kWhite, kBlue);
constexpr std::uint8_t kCyanOnBlue = colour_byte(kCyan, kBlue);

// --- the screen ---------------------------------------------------------------

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t colour = kPlain;
  bool operator==(const Cell&) const = default;
};

struct DosScreen {
  std::vector<Cell> cells = std::vector<Cell>(kRows * kColumns);
  int cursor_row = 1;  // 1-based, as the escape sequences count
  int cursor_column = 1;

  Cell& at(int row, int column) {
    return cells[static_cast<std::size_t>((row - 1) * kColumns + column - 1)];
  }
  const Cell& at(int row, int column) const {
    return cells[static_cast<std::size_t>((row - 1) * kColumns + column - 1)];
  }
  // Writes `text` (code page 437 bytes) from (row, column) in one colour.
  void put(int row, int column, const std::string& text, std::uint8_t colour) {
    for (char byte : text) at(row, column++) = Cell{static_cast<std::uint8_t>(byte), colour};
  }
};

// The bulletin as the DOS console shows it, or an empty screen and a test
// failure when DOSBox or the dump did not run.
DosScreen shown_on_dos_console(const std::string& bulletin) {
  DosScreen screen;
  if (std::system("command -v dosbox >/dev/null && command -v nasm >/dev/null") != 0) {
    ADD_FAILURE() << "dosbox and nasm are needed (scripts/test.sh installs them)";
    return screen;
  }
  TempDir drive;    // C: inside DOSBox
  TempDir outside;  // its configuration, log and home directory
  write_bytes(drive / "LAST10CA.ANS", bulletin);
  std::string assemble = "nasm -f bin -o " + shell_quote((drive / "SCREEN.COM").string()) + " " +
                         shell_quote(SCREEN_DUMP_SOURCE);
  if (run_tool({"sh", "-c", assemble}) != 0) {
    ADD_FAILURE() << "cannot assemble " << SCREEN_DUMP_SOURCE;
    return screen;
  }
  // The machine of tests/dos/dosbox.conf; the autoexec lines run with
  // echo off, so nothing but the bulletin reaches the screen after "\e[2J".
  write_bytes(outside / "dosbox.conf", read_bytes(DOSBOX_MACHINE) +
                                           "[autoexec]\n@echo off\nmount c \"" + drive.str() +
                                           "\"\nc:\ntype LAST10CA.ANS\nSCREEN\nexit\n");
  // Headless, and bounded: a DOSBox that hangs is ended after a minute.
  std::string command = "cd " + shell_quote(outside.str()) +
                        " && HOME=" + shell_quote(outside.str()) +
                        " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy"
                        " timeout -k 5 60 dosbox -conf dosbox.conf >dosbox.log 2>&1";
  int status = run_tool({"sh", "-c", command});
  std::string dump = read_bytes(drive / "SCREEN.BIN");
  if (status != 0 || dump.size() != kDumpBytes) {
    ADD_FAILURE() << "DOSBox exit status " << status << ", SCREEN.BIN of " << dump.size()
                  << " bytes; its output:\n"
                  << read_bytes(outside / "dosbox.log");
    return screen;
  }
  for (std::size_t cell = 0; cell < screen.cells.size(); ++cell) {
    screen.cells[cell] = Cell{static_cast<std::uint8_t>(dump[2 * cell]),
                              static_cast<std::uint8_t>(dump[2 * cell + 1])};
  }
  screen.cursor_column = static_cast<std::uint8_t>(dump[kScreenBytes]) + 1;
  screen.cursor_row = static_cast<std::uint8_t>(dump[kScreenBytes + 1]) + 1;
  return screen;
}

std::string characters_of_row(const DosScreen& screen, int row) {
  std::string text;
  for (int column = 1; column <= kColumns; ++column) {
    std::uint8_t byte = screen.at(row, column).character;
    text += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '~';
  }
  return text;
}

std::string colours_of_row(const DosScreen& screen, int row) {
  std::string text;
  for (int column = 1; column <= kColumns; ++column) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X ", screen.at(row, column).colour);
    text += hex;
  }
  return text;
}

// Every cell of every row; a row that differs is reported whole, its
// characters (others than printable ASCII as ~) and colour bytes.
void expect_same_screen(const DosScreen& shown, const DosScreen& expected) {
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      if (shown.at(row, column) == expected.at(row, column)) continue;
      ADD_FAILURE() << "row " << row << " differs first in column " << column
                    << "\n  shown:    " << characters_of_row(shown, row)
                    << "\n  expected: " << characters_of_row(expected, row)
                    << "\n  shown:    " << colours_of_row(shown, row)
                    << "\n  expected: " << colours_of_row(expected, row);
      break;
    }
  }
  EXPECT_EQ(shown.cursor_row, expected.cursor_row);
  EXPECT_EQ(shown.cursor_column, expected.cursor_column);
}

// --- the screen that the layout describes -----------------------------------

// The box characters of the title art, as code page 437 bytes.
std::string code_page_437(const std::string& utf8_art) {
  const std::pair<const char*, char> boxes[] = {
      {"╖", '\xB7'}, {"║", '\xBA'}, {"╟", '\xC7'}, {"╓", '\xD6'}, {"╢", '\xB6'}, {"╜", '\xBD'},
      {"╥", '\xD2'}, {"╙", '\xD3'}, {"╨", '\xD0'}, {"─", '\xC4'}, {"╫", '\xD7'},
  };
  std::string bytes;
  for (std::size_t at = 0; at < utf8_art.size();) {
    bool box = false;
    for (const auto& [character, byte] : boxes) {
      if (utf8_art.compare(at, 3, character) == 0) {
        bytes += byte;
        at += 3;
        box = true;
        break;
      }
    }
    if (!box) bytes += utf8_art[at++];
  }
  return bytes;
}

std::string padded(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// Rows 1 to 3. Cells that the cursor moves "\e[10C" and "\e[8C" pass over
// keep the cleared screen's colour.
void put_banner(DosScreen& screen) {
  screen.put(1, 1, "1.18b   ", kBrightGreen);
  screen.put(1, 9, code_page_437("╖ ╓╖   ╖  ╓╖ ╓╖ ╖    ╓╖ ╓╖ ╖  ╖  ╓╖ ╥╖ ╓╖"), kRedPen);
  screen.put(1, 60, "THAT'S A ZoPpA TOOL", kGreenPen);
  screen.put(2, 1, std::string(8, ' '), kRedOnBlue);
  screen.put(2, 9, code_page_437("║ ║║   ║  ╓╢ ╙╖ ╫─   ║  ╓╢ ║  ║  ╟╜ ║  ╙╖       "), kRedOnBlue);
  screen.put(2, 57, "   ", kBrightRed);
  screen.put(2, 60, "CODE : ", kPlain);
  screen.put(2, 67, " ZEBRiNO Q. ", kWhiteOnBlue);
  screen.put(3, 9, code_page_437("╨ ╙╜   ╙─ ╙╨ ╙╜ ╙─   ╙╜ ╙╨ ╙─ ╙─ ╙─ ╨  ╙╜          "), kRedPen);
  screen.put(3, 60, "ANSi : ", kPlain);
  screen.put(3, 67, " GLiMMERFOX ", kWhiteOnBlue);
}

// Row 4; "\e[9C" and "\e[6C" pass over columns 15 to 23 and 40 to 45.
void put_header(DosScreen& screen) {
  screen.put(4, 1, "# ", kPlain);
  screen.put(4, 3, "TiME  ", kBrightWhite);
  screen.put(4, 9, "HANDLE", kBrownPen);
  screen.put(4, 24, " CiTY/LOCATiON  ", kGreenPen);
  screen.put(4, 46, "BAUD ", kCyanPen);
  screen.put(4, 51, " ACTiONS  ", kBrownPen);
  screen.put(4, 61, "CPS  ", kMagentaPen);
  screen.put(4, 66, "MiN ", kRedPen);
  screen.put(4, 70, "UPMB ", kCyanPen);
  screen.put(4, 75, "DNMB ", kGreenPen);
}

void put_separator(DosScreen& screen, int row) {
  screen.put(row, 1, std::string(79, '\xC4'), kBluePen);
}

// A caller row: each column in its colour, followed by the blank of the
// next separating literal, still in that colour. A node of more than one
// digit moves the rest of the row right.
void put_caller_row(DosScreen& screen, int row, const ShownRow& shown) {
  int shift = static_cast<int>(shown.node.size()) - 1;
  screen.put(row, 1, shown.node + " ", kPlain);
  screen.put(row, 3 + shift, shown.time_on + " ", kBrightWhite);
  screen.put(row, 9 + shift, shown.handle + " ", shown.new_user ? kBlinkingRed : kBrownPen);
  screen.put(row, 25 + shift, shown.location + " ", kGreenPen);
  screen.put(row, 46 + shift, shown.baud + " ", kCyanPen);
  for (int mark = 0; mark < 8; ++mark) {
    char letter = shown.actions[static_cast<std::size_t>(mark)];
    std::uint8_t colour = letter == 'U' ? kBlinkingRed : letter == '$' ? kRedPen : kBrownPen;
    screen.put(row, 52 + shift + mark, std::string(1, letter), colour);
  }
  screen.put(row, 60 + shift, " ", shown.actions.back() == '$' ? kRedPen : kBrownPen);
  screen.put(row, 61 + shift, shown.cps + " ", kMagentaPen);
  screen.put(row, 66 + shift, shown.minutes + " ", kRedPen);
  screen.put(row, 70 + shift, shown.upload_mb + " ", kCyanPen);
  screen.put(row, download_column(shown) + shift, shown.download_mb, kGreenPen);
}

// Rows 17 and 18: each mark in brackets, its word in cyan, and the blanks
// up to the next mark cyan too. Row 17's two leading blanks are blue (the
// separator's colour), row 18's cyan.
void put_legend(DosScreen& screen) {
  screen.put(17, 1, "  ", kBluePen);
  screen.put(18, 1, "  ", kCyanPen);
  for (std::size_t i = 0; i < kLegendMarks.size(); ++i) {
    const LegendMark& mark = kLegendMarks[i];
    bool red = mark.letter == 'U' || mark.letter == '$';
    screen.put(mark.row, mark.column, "[", kBluePen);
    screen.put(mark.row, mark.column + 1, std::string(1, mark.letter), red ? kRedPen : kYellow);
    screen.put(mark.row, mark.column + 2, "]", kBluePen);
    bool last_of_row = i + 1 == kLegendMarks.size() || kLegendMarks[i + 1].row != mark.row;
    std::size_t room = last_of_row
                           ? mark.rest.size()
                           : static_cast<std::size_t>(kLegendMarks[i + 1].column - mark.column - 3);
    screen.put(mark.row, mark.column + 3, padded(mark.rest, room), kCyanPen);
  }
}

// Rows 20 and 21: label cyan on blue, a brown blank, captions green, figures
// red with their fill. The two lines put some blanks on the other side of a
// colour change: row 20's in columns 30 and 66 are red, row 21's green, and
// row 21's in columns 22 and 73 are red where row 20's are green.
void put_totals(DosScreen& screen, int row, const ShownTotals& shown) {
  bool today = row == 20;
  screen.put(row, 1, shown.label, kCyanOnBlue);
  screen.put(row, 11, " ", kBrownPen);
  screen.put(row, 12, "Calls:", kGreenPen);
  screen.put(row, 18, " " + padded(shown.calls, 3), kRedPen);
  screen.put(row, 22, today ? "  DL KB:" : " ", today ? kGreenPen : kRedPen);
  if (!today) screen.put(row, 23, " DL KB: ", kGreenPen);
  if (today) screen.put(row, 30, " ", kRedPen);
  screen.put(row, 31, padded(shown.download_kb, 7), kRedPen);
  screen.put(row, 38, "  UL KB:", kGreenPen);
  screen.put(row, 46, " " + padded(shown.upload_kb, 7), kRedPen);
  screen.put(row, 54, "  DL`s:", kGreenPen);
  screen.put(row, 61, " " + padded(shown.downloads, 4), kRedPen);
  if (today) {
    screen.put(row, 66, " ", kRedPen);
    screen.put(row, 67, " UL`s: ", kGreenPen);
  } else {
    screen.put(row, 66, "  UL`s:", kGreenPen);
    screen.put(row, 73, " ", kRedPen);
  }
  screen.put(row, 74, padded(shown.uploads, 4), kRedPen);
}

// Everything but the caller rows; the smiley (byte 1) in row 22, after
// which the line end leaves the cursor at the start of row 23.
DosScreen frame_of_every_bulletin(const ShownTotals& today) {
  DosScreen screen;
  put_banner(screen);
  put_header(screen);
  put_separator(screen, 5);
  put_separator(screen, 16);
  put_legend(screen);
  put_totals(screen, 20, today);
  put_totals(screen, 21, kFirstRunYesterday);
  screen.put(22, 1, "\x01", kPlain);
  screen.cursor_row = 23;
  screen.cursor_column = 1;
  return screen;
}

DosScreen laid_out(Board board) {
  DosScreen screen =
      frame_of_every_bulletin(board == Board::kEmpty ? kEmptyBoardToday : kSampleBoardToday);
  for (int row = 6; row <= 15; ++row) {
    put_caller_row(
        screen, row,
        board == Board::kEmpty ? kPlaceholderRow : kSampleRows[static_cast<std::size_t>(row - 6)]);
  }
  return screen;
}

// --- the tests ------------------------------------------------------------------

class DosConsole : public testing::TestWithParam<Board> {};

INSTANTIATE_TEST_SUITE_P(Boards, DosConsole, testing::Values(Board::kEmpty, Board::kSample),
                         [](const testing::TestParamInfo<Board>& info) {
                           return info.param == Board::kEmpty ? std::string("Placeholders")
                                                              : std::string("SampleBoard");
                         });

// Banner, header, rows, legend and totals: every cell of the 80 by 25
// screen, its character and its colour byte, and the cursor.
TEST_P(DosConsole, ShowsEveryCellWhereTheLayoutPutsIt) {
  DosScreen shown = shown_on_dos_console(bulletin_of(GetParam()));
  expect_same_screen(shown, laid_out(GetParam()));
}

// The edges on their own, said plainly: no row reaches column 80 (which
// would move the cursor to the next row at once), row 22 shows the smiley
// of byte 1 and nothing else, and the cursor ends at the start of row 23.
TEST_P(DosConsole, LeavesColumn80AloneAndEndsBelowTheSmiley) {
  DosScreen shown = shown_on_dos_console(bulletin_of(GetParam()));
  for (int row = 1; row <= kRows; ++row) {
    EXPECT_EQ(shown.at(row, kColumns), Cell{}) << "column 80 of row " << row;
  }
  EXPECT_EQ(shown.at(22, 1), (Cell{0x01, kPlain}));
  for (int column = 2; column <= kColumns; ++column) EXPECT_EQ(shown.at(22, column), Cell{});
  EXPECT_EQ(shown.cursor_row, 23);
  EXPECT_EQ(shown.cursor_column, 1);
}

// A caller row of the standard widths on node 123 is two characters wider
// and fills column 80. The console moves to the next row as column 80 is
// written, so the row's CR LF ends a second row: an empty row 7 follows,
// the nine rows below move down one, and the separator that "\e[16;1H"
// puts on row 16 covers the oldest caller. The file is as the layout says;
// this is what the console makes of it.
TEST(DosConsoleColumn80, AWideRowPushesTheRowsBelowDownUnderTheSeparator) {
  DosScreen shown = shown_on_dos_console(bulletin_with_a_three_digit_node());

  DosScreen expected = frame_of_every_bulletin(kEmptyBoardToday);
  put_caller_row(expected, 6, row_of_caller(10));
  for (int i = 9; i >= 2; --i) put_caller_row(expected, 8 + (9 - i), row_of_caller(i));
  expect_same_screen(shown, expected);

  EXPECT_EQ(shown.at(6, kColumns), (Cell{'-', kGreenPen})) << "the wide row fills column 80";
  for (int column = 1; column <= kColumns; ++column) EXPECT_EQ(shown.at(7, column), Cell{});
  for (int row = 1; row <= kRows; ++row) {
    EXPECT_EQ(characters_of_row(shown, row).find("CALLER 1 "), std::string::npos)
        << "the oldest caller is covered, yet row " << row << " shows it";
  }
}

}  // namespace
