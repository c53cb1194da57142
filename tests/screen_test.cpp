// What a caller's terminal shows of LAST10CA.ANS. The real binary writes the
// bulletin, which is fed into an 80 by 25 libvterm terminal; the tests read
// the cells back: their characters, colours, bold and blink.
//
// The file is code page 437. libvterm knows no code page 437: in its 8-bit
// mode the bytes 80 to 9F are C1 controls (9B starts a control sequence) and
// A0 to FF go through its G1 character set, which shows B7 as "7" and BA as
// ":"; in UTF-8 mode those bytes are invalid. So each byte from 80 up is
// turned into its code page 437 character's Unicode code point and the text
// goes in as UTF-8. Bytes below 80, the escape sequences and the line ends
// among them, go in unchanged, as a caller's ANSI terminal receives them.
#include <gtest/gtest.h>
#include <vterm.h>

#include <array>
#include <cstdlib>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;

constexpr int kRows = 25;
constexpr int kColumns = 80;

// Code page 437, bytes 80 to FF.
constexpr std::array<char32_t, 128> kCodePage437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::string utf8_from_code_page_437(std::string_view bytes) {
  std::string out;
  for (char byte : bytes) {
    auto code = static_cast<unsigned char>(byte);
    append_utf8(out, code < 0x80 ? char32_t{code} : kCodePage437High[code - 0x80]);
  }
  return out;
}

// Colours by their ANSI number (30 + n for the foreground, 40 + n behind);
// kDefault is the terminal's own colour, which "\e[0m" brings back.
enum Colour { kDefault = -1, kBlack = 0, kRed, kGreen, kYellow, kBlue, kMagenta, kCyan, kWhite };

struct Cell {
  char32_t character = U' ';
  int foreground = kDefault;
  int background = kDefault;
  bool bold = false;
  bool blink = false;
};

struct Screen {
  std::vector<Cell> cells;  // row by row
  int cursor_row = 0;       // 1-based, as the escape sequences count
  int cursor_column = 0;

  const Cell& at(int row, int column) const {
    return cells[static_cast<std::size_t>(row - 1) * kColumns +
                 static_cast<std::size_t>(column - 1)];
  }
};

int colour_of(const VTermColor& colour, bool is_default) {
  if (is_default || !VTERM_COLOR_IS_INDEXED(&colour)) return kDefault;
  return colour.indexed.idx;
}

Screen shown(std::string_view bulletin) {
  VTerm* terminal = vterm_new(kRows, kColumns);
  vterm_set_utf8(terminal, 1);
  VTermScreen* screen = vterm_obtain_screen(terminal);
  vterm_screen_reset(screen, 1);
  std::string input = utf8_from_code_page_437(bulletin);
  vterm_input_write(terminal, input.data(), input.size());

  Screen result;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
      Cell seen;
      if (cell.chars[0] != 0) seen.character = cell.chars[0];
      seen.foreground = colour_of(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
      seen.background = colour_of(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
      seen.bold = cell.attrs.bold != 0;
      seen.blink = cell.attrs.blink != 0;
      result.cells.push_back(seen);
    }
  }
  VTermPos cursor{};
  vterm_state_get_cursorpos(vterm_obtain_state(terminal), &cursor);
  result.cursor_row = cursor.row + 1;
  result.cursor_column = cursor.col + 1;
  vterm_free(terminal);
  return result;
}

// The text of `length` cells from (row, column), as UTF-8.
std::string text_at(const Screen& screen, int row, int column, int length) {
  std::string text;
  for (int c = column; c < column + length && c <= kColumns; ++c) {
    append_utf8(text, screen.at(row, c).character);
  }
  return text;
}

std::string row_text(const Screen& screen, int row) {
  return text_at(screen, row, 1, kColumns);
}

// How a run of cells is drawn. A caller's screen is black behind the text
// unless blue is asked for, so both the terminal's default background and an
// explicit black count as black.
struct Pen {
  int foreground = kDefault;
  bool bold = false;
  bool blink = false;
  bool on_blue = false;
};

constexpr Pen kPlain{};
constexpr Pen kBold{kDefault, true};
constexpr Pen kRedPen{kRed};
constexpr Pen kBlinkingRed{kRed, false, true};
constexpr Pen kGreenPen{kGreen};
constexpr Pen kBoldGreen{kGreen, true};
constexpr Pen kYellowPen{kYellow};
constexpr Pen kBoldYellow{kYellow, true};
constexpr Pen kBluePen{kBlue};
constexpr Pen kMagentaPen{kMagenta};
constexpr Pen kCyanPen{kCyan};

bool drawn_with(const Cell& cell, const Pen& pen) {
  bool black_behind = cell.background == kDefault || cell.background == kBlack;
  return cell.foreground == pen.foreground && cell.bold == pen.bold && cell.blink == pen.blink &&
         (pen.on_blue ? cell.background == kBlue : black_behind);
}

// `text` (ASCII) stands at (row, column), every cell of it drawn with `pen`.
void expect_shown(const Screen& screen, int row, int column, const std::string& text,
                  const Pen& pen) {
  SCOPED_TRACE("row " + std::to_string(row) + ", column " + std::to_string(column) + ": \"" + text +
               "\"");
  int length = static_cast<int>(text.size());
  EXPECT_EQ(text_at(screen, row, column, length), text) << "row reads: " << row_text(screen, row);
  for (int c = column; c < column + length; ++c) {
    EXPECT_TRUE(drawn_with(screen.at(row, c), pen)) << "colour or attributes of column " << c;
  }
}

// An 80-column row with each ASCII text at its column and blanks between.
std::string laid_out(const std::vector<std::pair<int, std::string>>& texts) {
  std::string row(kColumns, ' ');
  for (const auto& [column, text] : texts) row.replace(column - 1, text.size(), text);
  return row;
}

// One caller row as it stands on the screen: the texts, the action marks as
// eight letters, and whether the caller is a new user.
struct ShownRow {
  std::string node;
  std::string time_on;
  std::string handle;    // 15 characters
  std::string location;  // 20 characters
  std::string baud;
  std::string actions;  // "U......$"
  std::string cps;
  std::string minutes;
  std::string upload_mb;
  std::string download_mb;
  bool new_user = false;
};

const ShownRow kPlaceholderRow{
    "0",    "23:59", " -=> ZoPpA <=- ", "-=>WesternGermany<=-", "57600", "........", "----", "999",
    "----", "----"};

// A short upload MB text pulls the download MB column left by what it lacks.
int download_column(const ShownRow& row) {
  return 70 + static_cast<int>(row.upload_mb.size()) + 1;
}

void expect_caller_row(const Screen& screen, int row, const ShownRow& shown) {
  SCOPED_TRACE("caller row on screen row " + std::to_string(row) + ", " + shown.handle);
  EXPECT_EQ(row_text(screen, row), laid_out({{1, shown.node},
                                             {3, shown.time_on},
                                             {9, shown.handle},
                                             {25, shown.location},
                                             {46, shown.baud},
                                             {52, shown.actions},
                                             {61, shown.cps},
                                             {66, shown.minutes},
                                             {70, shown.upload_mb},
                                             {download_column(shown), shown.download_mb}}));
  expect_shown(screen, row, 1, shown.node, kPlain);
  expect_shown(screen, row, 3, shown.time_on, kBold);
  expect_shown(screen, row, 9, shown.handle, shown.new_user ? kBlinkingRed : kYellowPen);
  expect_shown(screen, row, 25, shown.location, kGreenPen);
  expect_shown(screen, row, 46, shown.baud, kCyanPen);
  for (int mark = 0; mark < 8; ++mark) {
    char letter = shown.actions[static_cast<std::size_t>(mark)];
    Pen pen = letter == 'U' ? kBlinkingRed : letter == '$' ? kRedPen : kYellowPen;
    expect_shown(screen, row, 52 + mark, std::string(1, letter), pen);
  }
  expect_shown(screen, row, 61, shown.cps, kMagentaPen);
  expect_shown(screen, row, 66, shown.minutes, kRedPen);
  expect_shown(screen, row, 70, shown.upload_mb, kCyanPen);
  expect_shown(screen, row, download_column(shown), shown.download_mb, kGreenPen);
}

// A totals line: the label on blue, the captions green, the figures red.
struct ShownTotals {
  std::string label;  // "  TODAY  :" or "YESTERDAY:"
  std::string calls;
  std::string download_kb;
  std::string upload_kb;
  std::string downloads;
  std::string uploads;
};

void expect_totals(const Screen& screen, int row, const ShownTotals& shown) {
  SCOPED_TRACE("totals on screen row " + std::to_string(row));
  EXPECT_EQ(row_text(screen, row), laid_out({{1, shown.label},
                                             {12, "Calls:"},
                                             {19, shown.calls},
                                             {24, "DL KB:"},
                                             {31, shown.download_kb},
                                             {40, "UL KB:"},
                                             {47, shown.upload_kb},
                                             {56, "DL`s:"},
                                             {62, shown.downloads},
                                             {68, "UL`s:"},
                                             {74, shown.uploads}}));
  expect_shown(screen, row, 1, shown.label, Pen{kCyan, false, false, true});
  expect_shown(screen, row, 12, "Calls:", kGreenPen);
  expect_shown(screen, row, 19, shown.calls, kRedPen);
  expect_shown(screen, row, 24, "DL KB:", kGreenPen);
  expect_shown(screen, row, 31, shown.download_kb, kRedPen);
  expect_shown(screen, row, 40, "UL KB:", kGreenPen);
  expect_shown(screen, row, 47, shown.upload_kb, kRedPen);
  expect_shown(screen, row, 56, "DL`s:", kGreenPen);
  expect_shown(screen, row, 62, shown.downloads, kRedPen);
  expect_shown(screen, row, 68, "UL`s:", kGreenPen);
  expect_shown(screen, row, 74, shown.uploads, kRedPen);
}

const ShownTotals kFirstRunYesterday{"YESTERDAY:", "0", "0000000", "0000000", "0", "0"};

// The bulletin of a board: an empty home directory (every row a
// placeholder, every total 0) or the sample four-node board.
enum class Board { kEmpty, kSample };

void PrintTo(Board board, std::ostream* out) {
  *out << (board == Board::kEmpty ? "the empty board" : "the sample board");
}

struct BoardScreen {
  TempDir home;
  TempDir current;
  Screen screen;

  explicit BoardScreen(Board board) {
    if (board == Board::kSample) {
      EXPECT_EQ(make_sample_board(home.str()), 0);
    }
    RunResult result = run_last10ca(current.str(), home.str().c_str());
    EXPECT_EQ(result.exit_code, 0) << result.output;
    screen = shown(read_bytes(current / "LAST10CA.ANS"));
  }
};

// --- the parts every bulletin shows the same way ----------------------------

class EveryBulletin : public testing::TestWithParam<Board> {
 protected:
  BoardScreen board{GetParam()};
  const Screen& screen() const { return board.screen; }
};

INSTANTIATE_TEST_SUITE_P(Boards, EveryBulletin, testing::Values(Board::kEmpty, Board::kSample),
                         [](const testing::TestParamInfo<Board>& info) {
                           return info.param == Board::kEmpty ? std::string("Placeholders")
                                                              : std::string("SampleBoard");
                         });

TEST_P(EveryBulletin, BannerShowsVersionTitleArtAndCredits) {
  const std::array<std::string, 3> art = {
      "╖ ╓╖   ╖  ╓╖ ╓╖ ╖    ╓╖ ╓╖ ╖  ╖  ╓╖ ╥╖ ╓╖",
      "║ ║║   ║  ╓╢ ╙╖ ╫─   ║  ╓╢ ║  ║  ╟╜ ║  ╙╖",
      "╨ ╙╜   ╙─ ╙╨ ╙╜ ╙─   ╙╜ ╙╨ ╙─ ╙─ ╙─ ╨  ╙╜",
  };
  expect_shown(screen(), 1, 1, "1.18b", kBoldGreen);
  for (int row = 1; row <= 3; ++row) {
    SCOPED_TRACE("banner row " + std::to_string(row));
    EXPECT_EQ(text_at(screen(), row, 9, 41), art[static_cast<std::size_t>(row - 1)]);
    // Blanks on both sides: the art stays within columns 9 to 49.
    EXPECT_EQ(text_at(screen(), row, row == 1 ? 6 : 1, row == 1 ? 3 : 8),
              std::string(row == 1 ? 3 : 8, ' '));
    EXPECT_EQ(text_at(screen(), row, 50, 10), std::string(10, ' '));
    for (int column = 9; column <= 49; ++column) {
      const Cell& cell = screen().at(row, column);
      if (cell.character == U' ') continue;
      EXPECT_TRUE(drawn_with(cell, Pen{kRed, false, false, row == 2})) << "column " << column;
    }
  }
  expect_shown(screen(), 1, 60, "THAT'S A ZoPpA TOOL", kGreenPen);
  expect_shown(screen(), 2, 60, "CODE : ", kPlain);
  expect_shown(screen(), 2, 67, " ZEBRiNO Q. ", Pen{kDefault, false, false, true});
  expect_shown(screen(), 3, 60, "ANSi : ", kPlain);
  expect_shown(screen(), 3, 67, " GLiMMERFOX ", Pen{kDefault, false, false, true});
}

TEST_P(EveryBulletin, HeaderLabelsStandOverTheirColumns) {
  EXPECT_EQ(row_text(screen(), 4), laid_out({{1, "#"},
                                             {3, "TiME"},
                                             {9, "HANDLE"},
                                             {25, "CiTY/LOCATiON"},
                                             {46, "BAUD"},
                                             {52, "ACTiONS"},
                                             {61, "CPS"},
                                             {66, "MiN"},
                                             {70, "UPMB"},
                                             {75, "DNMB"}}));
  expect_shown(screen(), 4, 1, "#", kPlain);
  expect_shown(screen(), 4, 3, "TiME", kBold);
  expect_shown(screen(), 4, 9, "HANDLE", kYellowPen);
  expect_shown(screen(), 4, 25, "CiTY/LOCATiON", kGreenPen);
  expect_shown(screen(), 4, 46, "BAUD", kCyanPen);
  expect_shown(screen(), 4, 52, "ACTiONS", kYellowPen);
  expect_shown(screen(), 4, 61, "CPS", kMagentaPen);
  expect_shown(screen(), 4, 66, "MiN", kRedPen);
  expect_shown(screen(), 4, 70, "UPMB", kCyanPen);
  expect_shown(screen(), 4, 75, "DNMB", kGreenPen);
}

TEST_P(EveryBulletin, SeparatorsFrameTheCallerRows) {
  std::string line;
  for (int i = 0; i < 79; ++i) line += "─";
  for (int row : {5, 16}) {
    SCOPED_TRACE("separator row " + std::to_string(row));
    EXPECT_EQ(text_at(screen(), row, 1, 79), line);
    for (int column = 1; column <= 79; ++column) {
      EXPECT_TRUE(drawn_with(screen().at(row, column), kBluePen)) << "column " << column;
    }
  }
}

TEST_P(EveryBulletin, LegendExplainsTheEightMarks) {
  EXPECT_EQ(row_text(screen(), 17), laid_out({{3, "[U]PLOADED FiLE"},
                                              {24, "[W]ANTED TO CHAT"},
                                              {44, "[R]EAD MAiL"},
                                              {61, "[L]OST CARRIER"}}));
  EXPECT_EQ(row_text(screen(), 18), laid_out({{3, "[D]OWNLOADED FiLE"},
                                              {24, "[C]HATTED"},
                                              {44, "[P]OSTED MAiL"},
                                              {61, "[$]NEW USER"}}));
  struct Mark {
    int row;
    int column;
    char letter;
    std::string rest;
  };
  const Mark marks[] = {
      {17, 3, 'U', "PLOADED FiLE"}, {17, 24, 'W', "ANTED TO CHAT"}, {17, 44, 'R', "EAD MAiL"},
      {17, 61, 'L', "OST CARRIER"}, {18, 3, 'D', "OWNLOADED FiLE"}, {18, 24, 'C', "HATTED"},
      {18, 44, 'P', "OSTED MAiL"},  {18, 61, '$', "NEW USER"},
  };
  for (const Mark& mark : marks) {
    bool red = mark.letter == 'U' || mark.letter == '$';
    expect_shown(screen(), mark.row, mark.column, "[", kBluePen);
    expect_shown(screen(), mark.row, mark.column + 1, std::string(1, mark.letter),
                 red ? kRedPen : kBoldYellow);
    expect_shown(screen(), mark.row, mark.column + 2, "]", kBluePen);
    expect_shown(screen(), mark.row, mark.column + 3, mark.rest, kCyanPen);
  }
}

TEST_P(EveryBulletin, NothingReachesColumn80OrBelowRow21) {
  for (int row = 1; row <= kRows; ++row) {
    EXPECT_EQ(screen().at(row, kColumns).character, U' ') << "row " << row;
  }
  EXPECT_EQ(row_text(screen(), 19), std::string(kColumns, ' '));
  for (int row = 22; row <= kRows; ++row) {
    EXPECT_EQ(row_text(screen(), row), std::string(kColumns, ' ')) << "row " << row;
  }
}

// The last line, a byte 1 and a line end, leaves the cursor at the start of
// row 23.
TEST_P(EveryBulletin, CursorEndsAtTheStartOfRow23) {
  EXPECT_EQ(screen().cursor_row, 23);
  EXPECT_EQ(screen().cursor_column, 1);
}

// --- the rows and totals of each board --------------------------------------

TEST(PlaceholderBulletin, ShowsTenPlaceholderRowsAndZeroTotals) {
  BoardScreen board(Board::kEmpty);
  for (int row = 6; row <= 15; ++row) expect_caller_row(board.screen, row, kPlaceholderRow);
  expect_totals(board.screen, 20, {"  TODAY  :", "0", "0", "0", "0", "0"});
  expect_totals(board.screen, 21, kFirstRunYesterday);
}

// The ten latest calls of the sample board, newest on top (figures from the
// header of tools/make_sample_host.cpp).
TEST(SampleBulletin, ShowsTheTenLatestCallsNewestOnTop) {
  BoardScreen board(Board::kSample);
  const ShownRow rows[] = {
      {"2", "23:48", "Moon Unit      ", "Lakewood, WA        ", "33600", ".D..R.L.", "3012", "029",
       "----", "2.75"},
      {"1", "23:05", "Iron Mike      ", "Local Console       ", "LOCAL", "U...RP..", "1520", "026",
       "9", "----"},
      {"4", "22:38", "dEADbEEF       ", "Kent, WA            ", "16800", "UD..R...", "1597", "048",
       "2.5", "1.25"},
      {"1", "22:15", "Silver Surfer  ", "Silverdale, WA      ", " 2400", "..W.RP..", "----", "042",
       "----", "----"},
      {"3", "22:02", "Newbie Nick    ", "Gig Harbor, WA      ", "14400", ".D...P.$", "1544", "023",
       "----", "346K", true},
      {"2", "21:50", "Jenny Byte     ", "University Place, WA", "57600", ".DWCR...", "5376", "041",
       "----", "6.5"},
      {"4", "21:35", "Lord Vader     ", "Bremerton, WA       ", "09600", "....R.L.", "----", "006",
       "----", "----"},
      {"1", "21:20", "Dark Star      ", "Everett, WA         ", "14400", "UD..RP..", "1422", "032",
       "  1K", "1.51"},
      {"3", "21:12", "TheMidnightRamb", "Port Angeles, Washin", " 2400", "U...R...", " 228", "027",
       " 85K", "----"},
      {"2", "21:07", "Professor Frink", "Springfield, OR     ", "28800", ".D..RP..", "3287", "037",
       "----", "2.34"},
  };
  int row = 6;
  for (const ShownRow& shown : rows) expect_caller_row(board.screen, row++, shown);
  expect_totals(board.screen, 20, {"  TODAY  :", "25", "23466", "14159", "17", "8"});
  expect_totals(board.screen, 21, kFirstRunYesterday);
}

}  // namespace
