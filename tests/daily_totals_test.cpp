// Today's totals taken from BBS.DAT in real files.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/state.h"
#include "support/temp_dir.h"
#include "transfers/transfers.h"

namespace {

using testing_support::read_bytes;
using testing_support::TempDir;
using testing_support::write_bytes;

struct Patch {
  std::size_t offset;
  std::vector<std::uint8_t> bytes;
};

// A BBS.DAT of `length` bytes of `fill`, with the patches written over it.
std::string bbs_dat(std::size_t length, std::vector<Patch> patches, char fill = '\0') {
  std::string bytes(length, fill);
  for (const Patch& patch : patches) {
    for (std::size_t i = 0; i < patch.bytes.size(); ++i) {
      bytes.at(patch.offset + i) = static_cast<char>(patch.bytes[i]);
    }
  }
  return bytes;
}

struct DailyCase {
  const char* name;
  std::optional<std::string> file;  // nothing: no BBS.DAT at all
  float calls;
  float downloads;
  float uploads;
  const char* download_kb;
  const char* upload_kb;
};

void PrintTo(const DailyCase& c, std::ostream* out) {
  *out << c.name;
}

class DailyTotalsFile : public testing::TestWithParam<DailyCase> {};

TEST_P(DailyTotalsFile, GivesTodaysTotals) {
  const DailyCase& c = GetParam();
  TempDir home;
  if (c.file) write_bytes(home / "BBS.DAT", *c.file);
  last10ca::WorkingState state;
  state.home_directory = home.home();

  last10ca::read_daily_totals(state);

  EXPECT_EQ(state.todays_totals.calls, c.calls);
  EXPECT_EQ(state.todays_totals.downloads, c.downloads);
  EXPECT_EQ(state.todays_totals.uploads, c.uploads);
  EXPECT_EQ(state.todays_totals.download_kb, c.download_kb);
  EXPECT_EQ(state.todays_totals.upload_kb, c.upload_kb);
  // The board's file is only read; a missing one is left behind empty.
  EXPECT_EQ(read_bytes(home / "BBS.DAT"), c.file.value_or(""));
}

INSTANTIATE_TEST_SUITE_P(
    Examples, DailyTotalsFile,
    testing::Values(
        DailyCase{"missing", std::nullopt, 0, 0, 0, "0", "0"},
        DailyCase{"empty", std::string(), 0, 0, 0, "0", "0"},
        DailyCase{"all_zero", bbs_dat(64, {}), 0, 0, 0, "0", "0"},
        DailyCase{"calls_2C_01", bbs_dat(64, {{17, {0x2C, 0x01}}}), 300, 0, 0, "0", "0"},
        DailyCase{"calls_FF_FF", bbs_dat(64, {{17, {0xFF, 0xFF}}}), 65535, 0, 0, "0", "0"},
        DailyCase{"downloads_and_uploads", bbs_dat(64, {{23, {0x01, 0x02}}, {25, {0x03, 0x04}}}), 0,
                  513, 1027, "0", "0"},
        DailyCase{"1024_bytes", bbs_dat(64, {{27, {0x00, 0x04, 0x00, 0x00}}}), 0, 0, 0, "1", "0"},
        DailyCase{"1536_bytes", bbs_dat(64, {{27, {0x00, 0x06, 0x00, 0x00}}}), 0, 0, 0, "2", "0"},
        DailyCase{"2560_bytes", bbs_dat(64, {{27, {0x00, 0x0A, 0x00, 0x00}}}), 0, 0, 0, "2", "0"},
        DailyCase{"1048576_bytes", bbs_dat(64, {{27, {0x00, 0x00, 0x10, 0x00}}}), 0, 0, 0, "1024",
                  "0"},
        // 16777729 bytes: 16384.5009... KB, whose last bit a single-precision
        // value drops, which would leave an exact half rounded down.
        DailyCase{"upload_above_16_MiB", bbs_dat(64, {{31, {0x01, 0x02, 0x00, 0x01}}}), 0, 0, 0,
                  "0", "16385"},
        DailyCase{"4294967295_bytes", bbs_dat(35, {{27, {0xFF, 0xFF, 0xFF, 0xFF}}}), 0, 0, 0,
                  "4194304", "0"},
        // Every byte outside the five fields set: none of them counts.
        DailyCase{
            "bytes_between_fields",
            bbs_dat(64, {{17, {0, 0}}, {23, {0, 0, 0, 0}}, {27, {0, 0, 0, 0, 0, 0, 0, 0}}}, '\xFF'),
            0, 0, 0, "0", "0"},
        // Offsets 27 to 29 come from the file (FF FF FF: 16777215 bytes),
        // offset 30 and the whole upload field lie past its end.
        DailyCase{"30_bytes", bbs_dat(30, {}, '\xFF'), 65535, 65535, 65535, "16384", "0"},
        // The calls field half inside a file of 18 bytes.
        DailyCase{"18_bytes", bbs_dat(18, {}, '\x07'), 7, 0, 0, "0", "0"}),
    [](const testing::TestParamInfo<DailyCase>& info) { return std::string(info.param.name); });

TEST(DailyTotals, ReadsTheFileInTheHomeDirectory) {
  TempDir home;
  write_bytes(home / "BBS.DAT", bbs_dat(40, {{17, {0x0F, 0x00}}}));
  last10ca::WorkingState state;
  state.home_directory = home.home();
  state.todays_totals.calls = 12;  // from an earlier day's history: replaced

  last10ca::read_daily_totals(state);

  EXPECT_EQ(state.todays_totals.calls, 15);
}

struct KilobyteCase {
  std::uint32_t bytes;
  const char* text;
};

TEST(KilobytesText, RoundsExactHalvesToEven) {
  const KilobyteCase cases[] = {
      {0, "0"},
      {511, "0"},
      {512, "0"},  // 0.5
      {513, "1"},
      {1024, "1"},
      {1535, "1"},
      {1536, "2"},                // 1.5
      {2560, "2"},                // 2.5
      {3584, "4"},                // 3.5
      {16777216 + 512, "16384"},  // 16384.5
      {16777216 + 513, "16385"},
      {16777216 + 1536, "16386"},  // 16385.5
      {33553920, "32768"},         // 32767.5: past a 16-bit figure
      {1024u * 1000000u, "1000000"},
      {4294966272u + 511, "4194303"},
      {4294966272u + 512, "4194304"},  // 4194303.5
      {4294967295u, "4194304"},
  };
  for (const KilobyteCase& c : cases) {
    EXPECT_EQ(last10ca::kilobytes_text(c.bytes), c.text) << c.bytes << " bytes";
  }
}

}  // namespace
