// Builds 124-byte records of the caller log LASTCALL.DAT for the tests, and
// writes them out as a log.
//
//   CallerFields fields;
//   fields.node = 3;
//   fields.handle = "ZOPPA";
//   write_caller_log(dir / "LASTCALL.DAT", {caller_record(fields)});
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "callerlog/callerlog.h"
#include "support/temp_dir.h"

namespace testing_support {

// One call as the board logs it. Texts are written into their fields as they
// are, cut to the field's room; a length byte left unset is the text's length.
struct CallerFields {
  std::uint8_t node = 1;
  std::string handle = "THE SYSOP";
  std::optional<std::uint8_t> handle_length;
  std::string location = "BERLIN";
  std::optional<std::uint8_t> location_length;
  std::string time_on = "10:00";
  std::string time_off = "10:45";
  std::string line_speed = "57600";
  std::uint8_t new_user = 2;  // 2 and up: a known caller
  std::uint8_t downloaded = 0;
  std::uint8_t uploaded = 0;
  std::uint8_t posted_mail = 0;
  std::uint8_t read_mail = 0;
  std::uint8_t wanted_to_chat = 0;
  std::uint8_t chatted = 0;
  std::uint8_t lost_carrier = 0;
  std::uint32_t bytes_downloaded = 0;
  std::uint32_t bytes_uploaded = 0;
};

inline void put_text(last10ca::CallerRecord& record, std::size_t offset, std::size_t room,
                     std::string_view text) {
  std::size_t count = std::min(room, text.size());
  for (std::size_t i = 0; i < count; ++i) {
    record.bytes[offset + i] = static_cast<std::uint8_t>(text[i]);
  }
}

inline void put_count(last10ca::CallerRecord& record, std::size_t offset, std::uint32_t count) {
  for (std::size_t i = 0; i < 4; ++i) {
    record.bytes[offset + i] = static_cast<std::uint8_t>(count >> (8 * i));
  }
}

inline std::uint8_t length_byte(const std::optional<std::uint8_t>& given, std::string_view text) {
  return given ? *given : static_cast<std::uint8_t>(text.size());
}

inline last10ca::CallerRecord caller_record(const CallerFields& fields) {
  last10ca::CallerRecord record;
  record.bytes[0] = fields.node;
  record.bytes[1] = length_byte(fields.handle_length, fields.handle);
  put_text(record, 2, 30, fields.handle);
  record.bytes[32] = length_byte(fields.location_length, fields.location);
  put_text(record, 33, 39, fields.location);
  put_text(record, 73, 5, fields.time_on);
  put_text(record, 82, 5, fields.time_off);
  put_text(record, 91, 5, fields.line_speed);
  record.bytes[97] = fields.new_user;
  record.bytes[99] = fields.downloaded;
  record.bytes[100] = fields.uploaded;
  record.bytes[101] = fields.posted_mail;
  record.bytes[102] = fields.read_mail;
  record.bytes[103] = fields.wanted_to_chat;
  record.bytes[104] = fields.chatted;
  record.bytes[110] = fields.lost_carrier;
  put_count(record, 116, fields.bytes_downloaded);
  put_count(record, 120, fields.bytes_uploaded);
  return record;
}

inline std::string record_bytes(const last10ca::CallerRecord& record) {
  return std::string(reinterpret_cast<const char*>(record.bytes), sizeof record.bytes);
}

inline std::string caller_log_bytes(const std::vector<last10ca::CallerRecord>& records) {
  std::string bytes;
  for (const auto& record : records) bytes += record_bytes(record);
  return bytes;
}

// Caller number i (from 1) on node i % 256 with the handle "CALLER i", so a
// row tells which record it came from.
inline last10ca::CallerRecord numbered_caller(int i) {
  CallerFields fields;
  fields.node = static_cast<std::uint8_t>(i % 256);
  fields.handle = "CALLER " + std::to_string(i);
  return caller_record(fields);
}

inline std::vector<last10ca::CallerRecord> numbered_callers(int count) {
  std::vector<last10ca::CallerRecord> records;
  for (int i = 1; i <= count; ++i) records.push_back(numbered_caller(i));
  return records;
}

inline void write_caller_log(const std::filesystem::path& file,
                             const std::vector<last10ca::CallerRecord>& records) {
  write_bytes(file, caller_log_bytes(records));
}

}  // namespace testing_support
