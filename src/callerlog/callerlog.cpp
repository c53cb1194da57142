// Reading the last ten 124-byte records of LASTCALL.DAT into the caller table.
#include "callerlog/callerlog.h"

#include <algorithm>
#include <optional>

#include "bulletin/bulletin.h"
#include "core/text.h"
#include "platform/platform.h"

namespace last10ca {
namespace {

constexpr std::size_t kNodeOffset = 0;
constexpr std::size_t kHandleLengthOffset = 1;
constexpr std::size_t kHandleOffset = 2;
constexpr std::size_t kHandleWidth = 15;
constexpr std::size_t kLocationLengthOffset = 32;
constexpr std::size_t kLocationOffset = 33;
constexpr std::size_t kLocationWidth = 20;
constexpr std::size_t kTimeOnOffset = 73;
constexpr std::size_t kTimeOffOffset = 82;
constexpr std::size_t kClockWidth = 5;
constexpr std::size_t kDownloadedOffset = 99;
constexpr std::size_t kUploadedOffset = 100;
constexpr std::size_t kPostedMailOffset = 101;
constexpr std::size_t kReadMailOffset = 102;
constexpr std::size_t kWantedToChatOffset = 103;
constexpr std::size_t kChattedOffset = 104;
constexpr std::size_t kLostCarrierOffset = 110;
constexpr std::size_t kBytesDownloadedOffset = 116;
constexpr std::size_t kBytesUploadedOffset = 120;

// The length byte may claim more than the field holds; only the shown
// columns' worth is taken, and that always lies inside the field.
std::string counted_text(const CallerRecord& record, std::size_t length_offset,
                         std::size_t text_offset, std::size_t width) {
  std::size_t taken = std::min<std::size_t>(record.bytes[length_offset], width);
  std::string text = record_text(record, text_offset, taken);
  text.resize(width, ' ');
  return text;
}

float byte_value(const CallerRecord& record, std::size_t offset) {
  return static_cast<float>(record.bytes[offset]);
}

std::uint32_t count_at(const CallerRecord& record, std::size_t offset) {
  return static_cast<std::uint32_t>(record.bytes[offset]) |
         static_cast<std::uint32_t>(record.bytes[offset + 1]) << 8 |
         static_cast<std::uint32_t>(record.bytes[offset + 2]) << 16 |
         static_cast<std::uint32_t>(record.bytes[offset + 3]) << 24;
}

void advance_slot(WorkingState& state) {
  ++state.current_slot;
  if (state.current_slot == kBulletinRows + 1) state.current_slot = 1;
}

void fill_current_slot(const CallerRecord& record, WorkingState& state) {
  CallerRow& row = state.callers[static_cast<std::size_t>(state.current_slot)];
  decode_record(record, row);
  derive_call_figures(record, row);
  compose_row(row, bytes_uploaded(record), bytes_downloaded(record));
}

}  // namespace

std::uint64_t window_start(std::uint64_t log_length) {
  return log_length >= kWindowSize ? log_length - kWindowSize : 0;
}

std::string record_text(const CallerRecord& record, std::size_t offset, std::size_t width) {
  const char* first = reinterpret_cast<const char*>(record.bytes) + offset;
  return blank_control_bytes(std::string_view(first, width));
}

void decode_record(const CallerRecord& record, CallerRow& row) {
  row.node = number_digits(byte_value(record, kNodeOffset));
  row.handle = counted_text(record, kHandleLengthOffset, kHandleOffset, kHandleWidth);
  row.location = counted_text(record, kLocationLengthOffset, kLocationOffset, kLocationWidth);
  row.time_on = record_text(record, kTimeOnOffset, kClockWidth);
  row.time_off = record_text(record, kTimeOffOffset, kClockWidth);
  row.downloaded = byte_value(record, kDownloadedOffset);
  row.uploaded = byte_value(record, kUploadedOffset);
  row.posted_mail = byte_value(record, kPostedMailOffset);
  row.read_mail = byte_value(record, kReadMailOffset);
  row.wanted_to_chat = byte_value(record, kWantedToChatOffset);
  row.chatted = byte_value(record, kChattedOffset);
  row.lost_carrier = byte_value(record, kLostCarrierOffset);
}

std::uint32_t bytes_downloaded(const CallerRecord& record) {
  return count_at(record, kBytesDownloadedOffset);
}

std::uint32_t bytes_uploaded(const CallerRecord& record) {
  return count_at(record, kBytesUploadedOffset);
}

// The length is taken once: records the board appends while the scan runs
// wait for the next run instead of wrapping the slots out of order.
CallerLogRead scan_caller_log(WorkingState& state, platform::MissingFile missing) {
  std::optional<platform::BinaryFile> log =
      platform::open_binary(state.names, state.home_directory + kCallerLogName, missing);
  CallerLogRead found;
  if (!log) return found;
  found.present = true;
  found.length = platform::file_length(*log);
  found.window_from = window_start(found.length);
  // A record counts once its node and handle length bytes are in the file;
  // the rest of a cut-off record reads as zeros.
  for (std::uint64_t offset = found.window_from; offset + 1 < found.length; offset += kRecordSize) {
    CallerRecord record;
    platform::read_at(*log, offset, record.bytes, kRecordSize);
    fill_current_slot(record, state);
    advance_slot(state);
    ++found.records;
  }
  platform::close_binary(*log);
  return found;
}

}  // namespace last10ca
