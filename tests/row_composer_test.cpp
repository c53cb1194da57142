// The row composer: action marks, the new user's handle and the upload and
// download amount texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bulletin/bulletin.h"

namespace last10ca {
namespace {

// Blinking red for the mark, then back to yellow for the marks after it. The dollar sign is the
// last mark, so its text ends without a colour change.
const std::string kU = "\x1b[0;5;31mU\x1b[0;0;33m";
const std::string kDollar = "\x1b[0;31m$";

// The fields stand in the order of the marks, U D W C R P L $, which the case written as eight
// plain values relies on. They are 0 unless named.
struct Flags {
  float uploaded = 0;
  float downloaded = 0;
  float wanted_to_chat = 0;
  float chatted = 0;
  float read_mail = 0;
  float posted_mail = 0;
  float lost_carrier = 0;
  float new_user = 0;
};

// Builds a row with a handle padded to 15 characters and eight dots for its actions, leaving the
// remaining fields at their defaults.
CallerRow row_with(const Flags& flags) {
  CallerRow row;
  row.handle = "ZOPPA          ";
  row.actions = "........";
  row.uploaded = flags.uploaded;
  row.downloaded = flags.downloaded;
  row.wanted_to_chat = flags.wanted_to_chat;
  row.chatted = flags.chatted;
  row.read_mail = flags.read_mail;
  row.posted_mail = flags.posted_mail;
  row.lost_carrier = flags.lost_carrier;
  row.new_user = flags.new_user;
  return row;
}

TEST(ActionsColumn, EightMarksInTheirOrder) {
  struct ActionsCase {
    const char* name;
    Flags flags;
    std::string expected;
  };
  // A flag counts only when it is exactly 1; 2 and 255 leave the dot in place.
  const std::vector<ActionsCase> cases = {
      {"none", {}, "........"},
      {"upload and new user", {.uploaded = 1, .new_user = 1}, kU + "......" + kDollar},
      {"download and lost carrier", {.downloaded = 1, .lost_carrier = 1}, ".D....L."},
      {"wanted to chat", {.wanted_to_chat = 1}, "..W....."},
      {"chatted", {.chatted = 1}, "...C...."},
      {"read mail", {.read_mail = 1}, "....R..."},
      {"posted mail", {.posted_mail = 1}, ".....P.."},
      {"all", {1, 1, 1, 1, 1, 1, 1, 1}, kU + "DWCRPL" + kDollar},
      {"2 and 255 are no", {2, 255, 2, 255, 2, 255, 2, 255}, "........"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(actions_column(row_with(c.flags)), c.expected) << c.name;
  }
}

TEST(ComposeRow, NewUserHandleGetsTheBlinkingRedPrefix) {
  CallerRow new_user = row_with({.uploaded = 1, .new_user = 1});
  compose_row(new_user, 0, 0);
  EXPECT_EQ(new_user.handle, "\x1b[0;5;31mZOPPA          ");
  // The colour sequence adds 9 bytes to the 15 of the handle.
  EXPECT_EQ(new_user.handle.size(), 24u);
  // Eight visible marks take 33 bytes: 19 for the coloured U, 6 dots, and 8 for the coloured
  // dollar sign.
  EXPECT_EQ(new_user.actions.size(), 33u);

  CallerRow known = row_with({.downloaded = 1});
  compose_row(known, 0, 0);
  EXPECT_EQ(known.handle, "ZOPPA          ");
  EXPECT_EQ(known.actions, ".D......");
}

TEST(ComposeRow, UploadAndDownloadGoToTheirOwnColumns) {
  CallerRow row = row_with({});
  // Stale texts in both columns show that compose_row overwrites them even when the amount is 0.
  row.upload_mb = "old";
  row.download_mb = "old";
  compose_row(row, 512, 0);
  EXPECT_EQ(row.upload_mb, "  1K");
  EXPECT_EQ(row.download_mb, "----");
  compose_row(row, 0, 1048576);
  EXPECT_EQ(row.upload_mb, "----");
  EXPECT_EQ(row.download_mb, "1");
  // Equal byte counts tell the directions apart: half a kilobyte is 1K uploaded but 0K downloaded.
  compose_row(row, 512, 512);
  EXPECT_EQ(row.upload_mb, "  1K");
  EXPECT_EQ(row.download_mb, "  0K");
}

// The upload weights sit a hair above the exact powers of two, so exact half
// kilobytes round up there and to the even number in downloads.
TEST(AmountText, ByteCountsOfBothDirections) {
  struct AmountCase {
    std::uint32_t bytes;
    std::string upload;
    std::string download;
  };
  // Below 999.5 KB the amount is whole kilobytes, right-aligned in three places before the K. From
  // there on rounding would need four digits, so the text turns to megabytes: 1023488 / 1048576 is
  // .97607, cut to .976. Megabyte texts are cut to four characters after the number is put into
  // seven digits, which is why 16777215 bytes, 15.99999905 MB, show as 16 and not 15.9. At 2560
  // bytes, 2.5 KB, uploads give 3K and downloads 2K.
  const std::vector<AmountCase> cases = {
      {0, "----", "----"},
      {1, "  0K", "  0K"},
      {511, "  0K", "  0K"},
      {512, "  1K", "  0K"},
      {1536, "  2K", "  2K"},
      {2560, "  3K", "  2K"},
      {10240, " 10K", " 10K"},
      {100 * 1024, "100K", "100K"},
      {1023487, "999K", "999K"},  // one byte under 999.5 KB
      {1023488, ".976", ".976"},  // 999.5 KB
      {1000 * 1024, ".976", ".976"},
      {1048575, ".999", ".999"},
      {1048576, "1", "1"},
      {1310720, "1.25", "1.25"},
      {1572864, "1.5", "1.5"},
      {1100000, "1.04", "1.04"},    // 1.049042: cut, not rounded
      {12945373, "12.3", "12.3"},   // 12.34567
      {129453733, "123.", "123."},  // 123.4567
      {1000u * 1048576u, "1000", "1000"},
      {16777215, "16", "16"},
      {4294967295u, "4096", "4096"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(amount_text(upload_megabytes(c.bytes)), c.upload) << c.bytes << " uploaded";
    EXPECT_EQ(amount_text(download_megabytes(c.bytes)), c.download) << c.bytes << " downloaded";
  }
}

TEST(AmountText, MegabyteFigures) {
  struct FigureCase {
    float megabytes;
    std::string expected;
  };
  // These figures go in directly, without the weights of either direction. 0.0068359375 * 1024 is
  // 7, shown as kilobytes, while 0.9765625 * 1024 is 1000, too wide for them, and stays in
  // megabytes. A cut may leave a bare point at the end, as in "123.".
  const std::vector<FigureCase> cases = {
      {0, "----"},
      {1, "1"},
      {2, "2"},
      {10, "10"},
      {1.5f, "1.5"},
      {1.049042f, "1.04"},
      {12.34567f, "12.3"},
      {123.4567f, "123."},
      {1000, "1000"},
      {4096, "4096"},
      {0.5f, "512K"},
      {0.0068359375f, "  7K"},
      {0.9765625f, ".976"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(amount_text(c.megabytes), c.expected) << c.megabytes;
  }
}

}  // namespace
}  // namespace last10ca
