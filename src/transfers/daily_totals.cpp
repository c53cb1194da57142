// Today's totals from the board's BBS.DAT: three two-byte counts and two
// four-byte byte counts, all least significant byte first.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "transfers/transfers.h"

namespace last10ca {

namespace {

// The fields lie between offsets 17 and 34; one block read covers them all.
constexpr std::uint64_t kFieldsOffset = kDailyTotalsFields.first;
constexpr std::size_t kFieldsLength = kDailyTotalsFields.last + 1 - kFieldsOffset;

constexpr std::size_t kCallsOffset = 17;
constexpr std::size_t kDownloadsOffset = 23;
constexpr std::size_t kUploadsOffset = 25;
constexpr std::size_t kDownloadBytesOffset = 27;
constexpr std::size_t kUploadBytesOffset = 31;

using FieldBytes = std::array<std::uint8_t, kFieldsLength>;

std::uint32_t little_endian_value(const FieldBytes& bytes, std::size_t file_offset,
                                  std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = width; i > 0; --i) {
    value = value * 256 + bytes[file_offset - kFieldsOffset + i - 1];
  }
  return value;
}

float count_at(const FieldBytes& bytes, std::size_t file_offset) {
  return static_cast<float>(little_endian_value(bytes, file_offset, 2));
}

std::string kilobytes_at(const FieldBytes& bytes, std::size_t file_offset) {
  return kilobytes_text(little_endian_value(bytes, file_offset, 4));
}

FieldBytes field_bytes(const platform::BinaryFile& file) {
  FieldBytes bytes{};
  platform::read_at(file, kFieldsOffset, bytes.data(), bytes.size());
  return bytes;
}

void set_todays_totals(WorkingState& state, const FieldBytes& bytes) {
  DailyTotals& today = state.todays_totals;
  today.calls = count_at(bytes, kCallsOffset);
  today.downloads = count_at(bytes, kDownloadsOffset);
  today.uploads = count_at(bytes, kUploadsOffset);
  today.download_kb = kilobytes_at(bytes, kDownloadBytesOffset);
  today.upload_kb = kilobytes_at(bytes, kUploadBytesOffset);
}

}  // namespace

// Integer arithmetic throughout: a busy day's byte count above 16 MiB has
// more significant bits than a single-precision value keeps, and those low
// bits can decide the rounding.
std::string kilobytes_text(std::uint32_t bytes) {
  std::uint32_t whole = bytes / 1024;
  const std::uint32_t rest = bytes % 1024;
  if (rest > 512 || (rest == 512 && whole % 2 == 1)) ++whole;
  return std::to_string(whole);
}

DailyTotalsRead read_daily_totals(WorkingState& state, platform::MissingFile missing) {
  std::optional<platform::BinaryFile> file =
      platform::open_binary(state.names, state.home_directory + kDailyStatisticsName, missing);
  DailyTotalsRead found;
  // An empty file reads as zeros.
  FieldBytes bytes{};
  if (file) {
    found.present = true;
    found.length = platform::file_length(*file);
    bytes = field_bytes(*file);
    platform::close_binary(*file);
  }
  set_todays_totals(state, bytes);
  return found;
}

}  // namespace last10ca
