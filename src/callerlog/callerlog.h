// The board's caller log LASTCALL.DAT: fixed 124-byte records, the newest at
// the end. The last ten fill slots 1 to 10 of the caller table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/state.h"
#include "platform/platform.h"

namespace last10ca {

inline constexpr const char* kCallerLogName = "LASTCALL.DAT";
inline constexpr std::uint64_t kRecordSize = 124;
inline constexpr std::uint64_t kWindowSize = kRecordSize * kBulletinRows;

struct CallerRecord {
  std::uint8_t bytes[kRecordSize] = {};
};

// Offset of the first record the scan reads in a log of that length.
std::uint64_t window_start(std::uint64_t log_length);

// What the scan found.
struct CallerLogRead {
  bool present = false;  // false: missing, and left so (no records then)
  std::uint64_t length = 0;
  std::uint64_t window_from = 0;  // window_start(length)
  int records = 0;                // read into slots 1 on
};

// Decodes, figures and composes every record of the window into slots 1 on.
// A missing log is created empty, or left missing where `missing` says so.
CallerLogRead scan_caller_log(WorkingState& state,
                              platform::MissingFile missing = platform::MissingFile::create_empty);

// Node, handle, location, times and flags of one record into a row. The
// texts have their control bytes blanked, so no caller can send escape
// sequences to the terminals of other callers.
void decode_record(const CallerRecord& record, CallerRow& row);

// `width` bytes of the record from `offset` on, control bytes blanked.
std::string record_text(const CallerRecord& record, std::size_t offset, std::size_t width);

// Minutes online, the line speed text and the new user flag.
void derive_call_figures(const CallerRecord& record, CallerRow& row);
std::string minutes_online(std::string_view time_on, std::string_view time_off);
std::string line_speed(std::string_view raw);

std::uint32_t bytes_downloaded(const CallerRecord& record);
std::uint32_t bytes_uploaded(const CallerRecord& record);

}  // namespace last10ca
